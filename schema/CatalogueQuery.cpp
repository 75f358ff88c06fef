#include "schema/CatalogueQuery.h"

#include "db/Blob.h"
#include "db/Database.h"
#include "db/SqlDescriptor.h"
#include "db/Statement.h"

#include <QRegularExpression>
#include <QStringDecoder>

#include <cstring>

CatalogueRow::CatalogueRow(Database& database, Transaction& transaction,
                           const SqlDescriptor& columns, std::vector<int> longBlobs)
    : database_(database), transaction_(transaction), columns_(columns),
      longBlobs_(std::move(longBlobs)) {}

int CatalogueRow::longBlobOf(int index) const {
    return index < static_cast<int>(longBlobs_.size()) ? longBlobs_[static_cast<std::size_t>(index)]
                                                       : -1;
}

QString CatalogueRow::decode(int index, QByteArrayView bytes) const {
    const XSQLVAR& column = columns_[index];
    const int type = column.sqltype & ~1;
    // The catalogue's text is read as its bytes (see forEachCatalogueRow), and columns of
    // character set NONE (an exception's message, a file's or entry point's name on Firebird 3
    // and 4) arrive as stored anyway, whatever the connection's character set: in UTF-8, as the
    // server stores all of its catalogue's text.
    const int characterSet = column.sqlsubtype & 0xFF;
    const bool stored =
        ((type == SQL_TEXT || type == SQL_VARYING) && (characterSet == 0 || characterSet == 1)) ||
        (type == SQL_BLOB && column.sqlsubtype == 0);
    if (stored ||
        database_.characterSet().compare(QLatin1String("NONE"), Qt::CaseInsensitive) == 0) {
        QStringDecoder utf8(QStringDecoder::Utf8);
        const QString text = utf8.decode(bytes);
        if (!utf8.hasError()) {
            return text;
        }
    }
    return database_.codec().decode(bytes);
}

bool CatalogueRow::isNull(int index) const {
    const int longBlob = longBlobOf(index);
    return columns_.isNull(index) && (longBlob < 0 || columns_.isNull(longBlob));
}

QString CatalogueRow::text(int index) const {
    if (columns_.isNull(index)) {
        const int longBlob = longBlobOf(index);
        return longBlob < 0 || columns_.isNull(longBlob) ? QString() : text(longBlob);
    }
    const XSQLVAR& column = columns_[index];
    if ((column.sqltype & ~1) == SQL_BLOB) {
        ISC_QUAD id;
        const QByteArrayView raw = columns_.value(index);
        std::memcpy(&id, raw.data(), sizeof id);
        return decode(index, readBlob(database_, transaction_, id));
    }
    return decode(index, columns_.value(index));
}

QString CatalogueRow::name(int index) const {
    QString value = text(index);
    qsizetype end = value.size();
    while (end > 0 && value.at(end - 1) == QLatin1Char(' ')) {
        --end;
    }
    value.truncate(end);
    return value;
}

qint64 CatalogueRow::integer(int index, qint64 whenNull) const {
    return columns_.isNull(index) ? whenNull : columns_.integer(index);
}

std::optional<int> CatalogueRow::optionalInteger(int index) const {
    if (columns_.isNull(index)) {
        return std::nullopt;
    }
    return static_cast<int>(columns_.integer(index));
}

namespace {

// The top-level items of a select list: commas inside parentheses or quotes separate nothing.
std::pair<qsizetype, QStringList> selectListOf(const QString& sql) {
    static const QRegularExpression start(QStringLiteral("^\\s*SELECT\\s+(DISTINCT\\s+)?"),
                                          QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = start.match(sql);
    if (!match.hasMatch()) {
        return {-1, {}};
    }
    QStringList items;
    int depth = 0;
    bool quoted = false;
    qsizetype from = match.capturedEnd();
    for (qsizetype at = from; at < sql.size(); ++at) {
        const QChar c = sql.at(at);
        if (c == QLatin1Char('\'')) {
            quoted = !quoted;
        } else if (quoted) {
            continue;
        } else if (c == QLatin1Char('(')) {
            ++depth;
        } else if (c == QLatin1Char(')')) {
            --depth;
        } else if (depth == 0 && c == QLatin1Char(',')) {
            items << sql.mid(from, at - from);
            from = at + 1;
        } else if (depth == 0 &&
                   sql.mid(at, 6).compare(QLatin1String(" FROM "), Qt::CaseInsensitive) == 0) {
            items << sql.mid(from, at - from);
            return {match.capturedEnd(), items};
        }
    }
    return {-1, {}};
}

// The catalogue keeps its names and sources in UTF-8; read through a connection of another
// character set, one character it lacks (an arrow in a comment, a Cyrillic name) would make
// the server refuse the whole read. So its text is read as bytes (OCTETS), which need no
// conversion: names and short texts in place; a source or description (a text blob) as a
// string of its bytes when it has up to `inlineBytes` of them, which also spares the reads of a
// blob, with the blob itself in a column after the others for a longer one.
// Not larger: the rows of the server's sorts grow with it.
constexpr int inlineBytes = 4000;

struct BytesQuery {
    QString sql;
    // For each column of the select list: the column that holds its longer blob, or -1.
    std::vector<int> longBlobs;
};

BytesQuery asBytes(const QString& sql) {
    static const QRegularExpression name(QStringLiteral(
        "^\\s*(\\w+\\.)?RDB\\$\\w*(NAME|NAME_UQ|RULE|USER|GRANTOR|PRIVILEGE|FIELD_SOURCE|"
        "USING)\\s*$"));
    static const QRegularExpression longText(QStringLiteral(
        "^\\s*(\\w+\\.)?RDB\\$(\\w*FILE|ENTRYPOINT|MESSAGE|MAP_PLUGIN|MAP_DB|MAP_FROM|MAP_TO|"
        "MODULE_NAME)\\s*$"));
    static const QRegularExpression blob(QStringLiteral(
        "RDB\\$(DEFAULT|VALIDATION|COMPUTED|VIEW|EXPRESSION|CONDITION|TRIGGER|PROCEDURE|"
        "FUNCTION|PACKAGE_HEADER|PACKAGE_BODY)_SOURCE\\b|RDB\\$DESCRIPTION\\b|"
        "RDB\\$SPECIFIC_ATTRIBUTES\\b"));
    const auto [start, items] = selectListOf(sql);
    if (start < 0) {
        return {sql, {}};
    }
    QStringList rewritten;
    QStringList longer;
    std::vector<int> longBlobs(static_cast<std::size_t>(items.size()), -1);
    qsizetype length = 0;
    for (qsizetype i = 0; i < items.size(); ++i) {
        const QString item = items[i].trimmed();
        length += items[i].size() + 1;
        if (blob.match(item).hasMatch()) {
            rewritten << QStringLiteral("CAST(IIF(OCTET_LENGTH(%1) <= %2, %1, NULL) AS "
                                        "VARCHAR(%2) CHARACTER SET OCTETS)")
                             .arg(item)
                             .arg(inlineBytes);
            longBlobs[static_cast<std::size_t>(i)] = static_cast<int>(items.size() + longer.size());
            longer << QStringLiteral("IIF(OCTET_LENGTH(%1) > %2, %1, NULL)")
                          .arg(item)
                          .arg(inlineBytes);
        } else if (longText.match(item).hasMatch()) {
            rewritten << QStringLiteral("CAST(%1 AS VARCHAR(4096) CHARACTER SET OCTETS)").arg(item);
        } else if (name.match(item).hasMatch()) {
            // A name of up to 63 characters of up to four bytes each.
            rewritten << QStringLiteral("CAST(%1 AS VARCHAR(252) CHARACTER SET OCTETS)").arg(item);
        } else {
            rewritten << item;
        }
    }
    rewritten << longer;
    return {sql.left(start) + rewritten.join(QStringLiteral(", ")) + sql.mid(start + length - 1),
            std::move(longBlobs)};
}

} // namespace

void forEachCatalogueRow(Database& database, Transaction& transaction, const QString& sql,
                         const std::function<void(const CatalogueRow&)>& row) {
    Statement statement(database, transaction);
    BytesQuery query = asBytes(sql);
    statement.prepare(query.sql);
    statement.execute();
    const CatalogueRow current(database, transaction, statement.columns(),
                               std::move(query.longBlobs));
    while (statement.fetch()) {
        row(current);
    }
}
