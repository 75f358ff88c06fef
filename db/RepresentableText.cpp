/*
 * Refuses text that the connection's character set cannot encode, be it a column value or a whole
 * statement, by throwing a DatabaseError that shows the first such character and its place.
 */
#include "db/RepresentableText.h"

#include "db/Database.h"
#include "db/DatabaseError.h"

#include <optional>

namespace {

std::optional<qsizetype> firstUnrepresentable(const Database& database, QStringView text) {
    // Under NONE the codec is not asked, so no text is refused.
    if (database.characterSet().compare(QLatin1String("NONE"), Qt::CaseInsensitive) == 0) {
        return std::nullopt;
    }
    return database.codec().firstUnencodable(text);
}

[[noreturn]] void refuse(const Database& database, QStringView text, qsizetype at,
                         const QString& where) {
    // A character above U+FFFF takes two QChars, reported as one; an unpaired surrogate is
    // reported by its own code.
    const bool pair =
        text.at(at).isHighSurrogate() && at + 1 < text.size() && text.at(at + 1).isLowSurrogate();
    const char32_t code =
        pair ? QChar::surrogateToUcs4(text.at(at), text.at(at + 1)) : text.at(at).unicode();
    // One arg() call fills the four markers together, so a column name containing "%1" stays as it
    // is.
    throw DatabaseError(
        QStringLiteral("Znak „%1” (U+%2) %3 nie istnieje w stronie kodowej %4.")
            .arg(text.mid(at, pair ? 2 : 1).toString(),
                 QString::number(static_cast<uint>(code), 16).toUpper().rightJustified(4, u'0'),
                 where, database.characterSet().toUpper()));
}

} // namespace

void requireRepresentableValue(const Database& database, QStringView text,
                               const QString& columnName) {
    if (const std::optional<qsizetype> at = firstUnrepresentable(database, text)) {
        refuse(database, text, *at, QStringLiteral("w kolumnie %1").arg(columnName));
    }
}

void requireRepresentableStatement(const Database& database, QStringView sql) {
    if (const std::optional<qsizetype> at = firstUnrepresentable(database, sql)) {
        const QStringView before = sql.first(*at);
        const qsizetype lineStart = before.lastIndexOf(u'\n') + 1;
        refuse(database, sql, *at,
               QStringLiteral("w poleceniu SQL (wiersz %1, pozycja %2)")
                   .arg(before.count(u'\n') + 1)
                   .arg(*at - lineStart + 1));
    }
}
