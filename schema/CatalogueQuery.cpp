#include "schema/CatalogueQuery.h"

#include "db/Blob.h"
#include "db/Database.h"
#include "db/SqlDescriptor.h"
#include "db/Statement.h"

#include <QStringDecoder>

#include <cstring>

CatalogueRow::CatalogueRow(Database& database, Transaction& transaction,
                           const SqlDescriptor& columns)
    : database_(database), transaction_(transaction), columns_(columns) {}

QString CatalogueRow::decode(int index, QByteArrayView bytes) const {
    const XSQLVAR& column = columns_[index];
    const int type = column.sqltype & ~1;
    // Columns of character set NONE (an exception's message, a file's or entry point's name on
    // Firebird 3 and 4) arrive as stored, whatever the connection's character set: in UTF-8,
    // as the server stores all of its catalogue's text.
    const bool stored =
        (type == SQL_TEXT || type == SQL_VARYING) && (column.sqlsubtype & 0xFF) == 0;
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
    return columns_.isNull(index);
}

QString CatalogueRow::text(int index) const {
    if (columns_.isNull(index)) {
        return {};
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

void forEachCatalogueRow(Database& database, Transaction& transaction, const QString& sql,
                         const std::function<void(const CatalogueRow&)>& row) {
    Statement statement(database, transaction);
    statement.prepare(sql);
    statement.execute();
    const CatalogueRow current(database, transaction, statement.columns());
    while (statement.fetch()) {
        row(current);
    }
}
