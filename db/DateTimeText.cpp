/*
 * Turns dates and times into text by a pattern, parsing each pattern once per thread rather than
 * for every value. dateText and timeText ask compiled for the pattern's tokens, and format walks
 * them to build the string. Patterns that compile declines yield a null pointer, and the value
 * then goes to Qt's own toString.
 */
#include "db/DateTimeText.h"

#include <QHash>

#include <memory>
#include <vector>

namespace {

enum class Part { Literal, Day, Month, Year2, Year4, Hour, Minute, Second, Millisecond };

struct Token {
    Part part;
    int width; // digits: 1 means as many as needed
    QString literal;
};

// A pattern compiled to tokens; empty when Qt has to do it.
using Compiled = std::shared_ptr<const std::vector<Token>>;

// Reads the pattern as runs of one repeated character: "dd.MM.yyyy" becomes Day 2, ".", Month 2,
// ".", Year4, so 7 March 2024 gives "07.03.2024". Returning nullptr hands over the whole pattern,
// not just the part at hand.
Compiled compile(const QString& pattern) {
    auto tokens = std::make_shared<std::vector<Token>>();
    for (qsizetype i = 0; i < pattern.size();) {
        const QChar c = pattern.at(i);
        qsizetype run = 1;
        while (i + run < pattern.size() && pattern.at(i + run) == c) {
            ++run;
        }
        if (c == QLatin1Char('\'')) {
            const qsizetype end = pattern.indexOf(QLatin1Char('\''), i + 1);
            if (end < 0) {
                return nullptr;
            }
            tokens->push_back(
                {Part::Literal, 0,
                 end == i + 1 ? QStringLiteral("'") : pattern.mid(i + 1, end - i - 1)});
            // The run counted above plays no part for a quote: reading resumes after the closing
            // one.
            i = end + 1;
            continue;
        }
        const int width = run >= 2 ? 2 : 1;
        switch (c.unicode()) {
        case 'd':
            // Three or more letters ask for day names, which the tokens cannot express; the same
            // holds for months.
            if (run > 2) {
                return nullptr;
            }
            tokens->push_back({Part::Day, width, {}});
            break;
        case 'M':
            if (run > 2) {
                return nullptr;
            }
            tokens->push_back({Part::Month, width, {}});
            break;
        case 'y':
            if (run != 2 && run != 4) {
                return nullptr;
            }
            tokens->push_back({run == 2 ? Part::Year2 : Part::Year4, static_cast<int>(run), {}});
            break;
        case 'h':
        case 'H':
            // With an AM/PM marker the hour depends on a 12-hour clock, while Part::Hour prints 0
            // to 23. The search covers quoted text too, which at worst sends a pattern to Qt
            // needlessly.
            if (run > 2 || pattern.contains(QLatin1String("AP"), Qt::CaseInsensitive)) {
                return nullptr;
            }
            tokens->push_back({Part::Hour, width, {}});
            break;
        case 'm':
            tokens->push_back({Part::Minute, width, {}});
            break;
        case 's':
            tokens->push_back({Part::Second, width, {}});
            break;
        case 'z':
            tokens->push_back({Part::Millisecond, run >= 3 ? 3 : 1, {}});
            break;
        default:
            if (c.isLetter()) {
                return nullptr;
            }
            tokens->push_back({Part::Literal, 0, pattern.mid(i, run)});
            break;
        }
        i += run;
    }
    return tokens;
}

// Each thread keeps its own compiled patterns, so a cell's text takes no lock.
Compiled compiled(const QString& pattern) {
    thread_local QHash<QString, Compiled> cache;
    auto it = cache.find(pattern);
    if (it == cache.end()) {
        // A declined pattern is stored as null as well, so it is not parsed again for the next
        // value.
        it = cache.insert(pattern, compile(pattern));
    }
    return *it;
}

// Pads with zeros but never cuts: 7 at width 2 gives "07", 12 at width 1 stays "12".
void appendNumber(QString& out, int value, int width) {
    const QString digits = QString::number(value);
    for (qsizetype pad = width - digits.size(); pad > 0; --pad) {
        out += QLatin1Char('0');
    }
    out += digits;
}

QString format(const std::vector<Token>& tokens, QDate date, QTime time) {
    QString out;
    out.reserve(24);
    for (const Token& token : tokens) {
        switch (token.part) {
        case Part::Literal:
            out += token.literal;
            break;
        case Part::Day:
            appendNumber(out, date.day(), token.width);
            break;
        case Part::Month:
            appendNumber(out, date.month(), token.width);
            break;
        case Part::Year2:
            // 2005 % 100 is 5, padded to "05".
            appendNumber(out, date.year() % 100, 2);
            break;
        case Part::Year4:
            appendNumber(out, date.year(), 4);
            break;
        case Part::Hour:
            appendNumber(out, time.hour(), token.width);
            break;
        case Part::Minute:
            appendNumber(out, time.minute(), token.width);
            break;
        case Part::Second:
            appendNumber(out, time.second(), token.width);
            break;
        case Part::Millisecond:
            appendNumber(out, time.msec(), token.width);
            break;
        }
    }
    return out;
}

} // namespace

QString dateText(QDate date, const QString& pattern) {
    const Compiled tokens = compiled(pattern);
    // An invalid date has year 0, so it goes to Qt, which returns an empty string; years before 1
    // go there too, keeping negative numbers out of the padding.
    return tokens && date.year() > 0 ? format(*tokens, date, QTime()) : date.toString(pattern);
}

// "hh:mm" is built from tokens, while "h:mm AP" has none and goes to QTime::toString.
QString timeText(QTime time, const QString& pattern) {
    const Compiled tokens = compiled(pattern);
    return tokens ? format(*tokens, QDate(), time) : time.toString(pattern);
}
