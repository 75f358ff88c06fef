/*
 * Cuts a script into statements and finds the one a cursor stands in. split() decides what starts
 * at the current character; begin() fixes a statement's start, markEnd() extends it past comments
 * and content, and finish() either stores it or applies it as a SET TERM. Movement through the
 * text goes through advance(), which keeps the line and column right.
 */
#include "sql/ScriptSplitter.h"

#include "db/SqlCharacters.h"

#include <QRegularExpression>

namespace {

// Walks a script once, character by character, keeping its line and column.
class Splitter {
public:
    explicit Splitter(const QString& script)
        : script_(script), data_(script.constData()), length_(int(script.size())) {}

    std::vector<ScriptStatement> split() {
        while (i_ < length_) {
            const QChar c = at(i_);
            const QChar next = at(i_ + 1);
            if (c == QLatin1Char('-') && next == QLatin1Char('-')) {
                // The line break is left for the blank branch. A comment inside a begun statement
                // stays in its text; before one, markEnd() does nothing and the comment is
                // dropped.
                skipTo(QStringLiteral("\n"), 0);
                markEnd();
            } else if (c == QLatin1Char('/') && next == QLatin1Char('*')) {
                advance(2);
                skipTo(QStringLiteral("*/"), 2);
                markEnd();
            } else if (startsWithTerminator()) {
                advance(int(terminator_.size()));
                // The text ends at the last markEnd(), before the terminator, while the extent
                // reaches past it.
                finish(i_);
            } else if (c.isSpace()) {
                advance(1);
            } else {
                begin();
                if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
                    skipQuoted(c);
                } else if ((c == QLatin1Char('q') || c == QLatin1Char('Q')) &&
                           next == QLatin1Char('\'') && i_ + 2 < length_ &&
                           (i_ == 0 || !isNameCharacter(at(i_ - 1)))) {
                    // In q'{it's;}' the search is for }' from the fourth character on, so neither
                    // the inner quote nor the semicolon ends anything.
                    const QChar closing = qStringClosing(at(i_ + 2));
                    advance(3);
                    skipTo(QString(closing) + QLatin1Char('\''), 2);
                } else {
                    // Going one character at a time lets a terminator be seen directly after a
                    // word.
                    advance(1);
                }
                markEnd();
            }
        }
        // Stores a last statement that has no terminator; nothing happens when none has begun.
        finish(length_);
        return std::move(statements_);
    }

private:
    // Past the end this gives a null character, so looking ahead needs no bounds check.
    QChar at(int index) const { return index < length_ ? data_[index] : QChar(); }

    void advance(int count) {
        // The stop is clamped to the script's end, so callers may ask for more than is left.
        for (const int stop = std::min(i_ + count, length_); i_ < stop; ++i_) {
            if (data_[i_] == QLatin1Char('\n')) {
                ++line_;
                lineStart_ = i_ + 1;
            }
        }
    }

    // Moves to the start of `end`, then past its last `past` characters; to the script's end
    // when `end` does not follow.
    void skipTo(const QString& end, int past) {
        const qsizetype found = script_.indexOf(end, i_);
        advance(found < 0 ? length_ - i_ : int(found) - i_ + past);
    }

    // A string or quoted name; a doubled quote stands for one and ends nothing.
    void skipQuoted(QChar quote) {
        advance(1);
        while (i_ < length_) {
            if (at(i_) == quote) {
                if (at(i_ + 1) != quote) {
                    advance(1);
                    return;
                }
                advance(1);
            }
            advance(1);
        }
    }

    // Most characters differ from the terminator's first one; only the rest are compared whole.
    bool startsWithTerminator() const {
        // Reads without a bounds check: the caller must keep i_ below length_.
        const char16_t c = data_[i_].unicode();
        return (c == terminatorFirst_[0] || c == terminatorFirst_[1]) &&
               QStringView(data_ + i_, length_ - i_).startsWith(terminator_, Qt::CaseInsensitive);
    }

    void setTerminator(const QString& terminator) {
        terminator_ = terminator;
        // The terminator must not be empty; the \S+ in finish() sees to that. Both cases are kept
        // because the full comparison ignores case.
        terminatorFirst_[0] = terminator.front().toLower().unicode();
        terminatorFirst_[1] = terminator.front().toUpper().unicode();
    }

    void begin() {
        if (start_ < 0) {
            start_ = i_;
            startLine_ = line_;
            startColumn_ = i_ - lineStart_;
        }
    }

    // Comments and text up to here belong to the statement begun, if any.
    void markEnd() {
        if (start_ >= 0) {
            end_ = i_;
        }
    }

    void finish(int extent) {
        if (start_ < 0) {
            return;
        }
        QString text = script_.sliced(start_, end_ - start_);
        // A line comment at the statement's end can bring trailing blanks with it.
        while (!text.isEmpty() && text.back().isSpace()) {
            text.chop(1);
        }
        static const QRegularExpression setTerm(QStringLiteral("^SET\\s+TERM\\s+(\\S+)$"),
                                                QRegularExpression::CaseInsensitiveOption);
        // With ";" in force, "SET TERM ^ ;" arrives here as "SET TERM ^" and makes "^" the
        // terminator; "SET TERM ; ^" later arrives as "SET TERM ;" and restores it.
        const QRegularExpressionMatch match = setTerm.match(text);
        if (match.hasMatch()) {
            setTerminator(match.captured(1));
        } else {
            statements_.push_back({std::move(text), start_, startLine_, startColumn_, extent});
        }
        // Reset on both paths, so the next content begins a new statement.
        start_ = -1;
    }

    const QString& script_;
    const QChar* const data_;
    const int length_;
    int i_ = 0;
    int line_ = 0;
    int lineStart_ = 0;
    QString terminator_ = QStringLiteral(";");
    char16_t terminatorFirst_[2] = {u';', u';'};
    // Below zero while no statement has begun.
    int start_ = -1;
    int startLine_ = 0;
    int startColumn_ = 0;
    int end_ = 0;
    std::vector<ScriptStatement> statements_;
};

} // namespace

std::vector<ScriptStatement> splitScript(const QString& script) {
    return Splitter(script).split();
}

// For "a; b" the extents are 2 and 4: position 2, just after the semicolon, gives statement 0, and
// position 3 gives statement 1.
int statementAt(const std::vector<ScriptStatement>& statements, int position) {
    for (size_t i = 0; i < statements.size(); ++i) {
        if (statements[i].extent >= position) {
            return int(i);
        }
    }
    return int(statements.size()) - 1;
}
