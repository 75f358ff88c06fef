/*
 * Turns what a user types into a filter box into one SQL condition plus the values for its
 * markers, and checks a condition the user wrote whole. readFilterBox tests the forms in a fixed
 * order and the first match wins: the NULL words, backslash, ^, comparison operators, a..b, and
 * last the bare text. Its local `compare` builds the SQL of the forms that carry values, so
 * markers and values stay in step. Input that cannot be used surfaces as FilterError.
 */
#include "db/FilterCompiler.h"

#include "db/RowFilter.h"
#include "db/SqlCharacters.h"

#include <array>
#include <utility>

namespace {

// Decides both the operator for bare text and the cast of the markers; kinds the server merely
// sends as text, such as DecimalFloat, do not count as text here.
bool comparesAsText(Field::Kind kind) {
    return kind == Field::Kind::Text || kind == Field::Kind::TextBlob;
}

// A text value is cast to a string the server compares in the connection's character set,
// whatever it is compared with: a blob, a CHAR padded to its length, a number.
QString marker(bool asText) {
    return asText ? QStringLiteral("CAST(? AS VARCHAR(%1))").arg(longestFilterText)
                  : QStringLiteral("?");
}

} // namespace

BoxCondition readFilterBox(const QString& text, const QString& columnName,
                           const QString& quotedColumn, Field::Kind kind) {
    BoxCondition condition;
    const bool textColumn = comparesAsText(kind);
    const QString trimmed = text.trimmed();
    const auto compare = [&](const QString& op, QStringList values, bool asText) {
        condition.valuesAreText = asText;
        condition.sql = quotedColumn + QLatin1Char(' ') + op + QLatin1Char(' ') + marker(asText);
        if (values.size() == 2) {
            condition.sql += QStringLiteral(" AND ") + marker(asText);
        }
        condition.values = std::move(values);
    };

    // Stands before the binary blob check, since these two tests are all such a column accepts.
    // The whole text must match, so "NULLS" is ordinary text.
    if (trimmed.compare(QLatin1String("NULL"), Qt::CaseInsensitive) == 0 ||
        trimmed.compare(QLatin1String("!NULL"), Qt::CaseInsensitive) == 0) {
        condition.sql =
            quotedColumn + (trimmed.startsWith(QLatin1Char('!')) ? QStringLiteral(" IS NOT NULL")
                                                                 : QStringLiteral(" IS NULL"));
        return condition;
    }
    if (kind == Field::Kind::BinaryBlob) {
        throw FilterError(
            columnName,
            QStringLiteral("Kolumnę binarną można filtrować tylko przez NULL i !NULL."));
    }
    if (trimmed.startsWith(QLatin1Char('\\'))) {
        compare(textColumn ? QStringLiteral("CONTAINING") : QStringLiteral("="),
                {text.mid(text.indexOf(QLatin1Char('\\')) + 1)}, textColumn);
    } else if (trimmed.startsWith(QLatin1Char('^'))) {
        compare(QStringLiteral("STARTING WITH"), {trimmed.mid(1).trimmed()}, true);
    } else {
        // Longer operators first, so that "<=" is not read as "<" followed by "=x".
        static const std::array<QLatin1String, 6> operators = {
            QLatin1String("<="), QLatin1String(">="), QLatin1String("<>"),
            QLatin1String("="),  QLatin1String("<"),  QLatin1String(">")};
        for (const QLatin1String op : operators) {
            if (trimmed.startsWith(op)) {
                compare(op, {trimmed.mid(op.size()).trimmed()}, textColumn);
                return condition;
            }
        }
        const qsizetype range = trimmed.indexOf(QLatin1String(".."));
        const QString low = trimmed.left(range).trimmed();
        const QString high = trimmed.mid(range + 2).trimmed();
        // Both ends must be there: "1..5" gives BETWEEN with 1 and 5, while "..5" and "5.." are
        // each taken as one value.
        if (range > 0 && !low.isEmpty() && !high.isEmpty()) {
            compare(QStringLiteral("BETWEEN"), {low, high}, textColumn);
        } else {
            compare(textColumn ? QStringLiteral("CONTAINING") : QStringLiteral("="), {trimmed},
                    textColumn);
        }
    }
    if (condition.valuesAreText) {
        for (const QString& value : std::as_const(condition.values)) {
            if (value.size() > longestFilterText) {
                throw FilterError(columnName,
                                  QStringLiteral("Tekst filtra jest dłuższy niż %1 znaków.")
                                      .arg(longestFilterText));
            }
        }
    }
    return condition;
}

void requireSelfContainedCondition(const QString& condition) {
    int depth = 0;
    for (qsizetype i = 0; i < condition.size();) {
        if (const std::optional<LiteralEnd> literal = literalAt(condition, i)) {
            // Jumps past the literal, so a parenthesis or ? inside it does not count.
            i = literal->end;
            continue;
        }
        const QChar c = condition.at(i);
        if (c == QLatin1Char('?')) {
            throw FilterError(QString(),
                              QStringLiteral("Warunek nie może zawierać parametrów (?)."));
        }
        depth += c == QLatin1Char('(') ? 1 : c == QLatin1Char(')') ? -1 : 0;
        // Stops at the first surplus ")": "a) OR (b" balances by count, yet would close the
        // surrounding parentheses. The depth of -1 left behind makes the test below throw.
        if (depth < 0) {
            break;
        }
        ++i;
    }
    if (depth != 0) {
        throw FilterError(QString(), QStringLiteral("Nawiasy w warunku nie są domknięte."));
    }
}
