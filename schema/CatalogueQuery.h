#pragma once

#include <QString>

#include <functional>
#include <optional>

class Database;
class SqlDescriptor;
class Transaction;

// One row of a query of the system tables, read in the connection's character set; on a
// connection without one (NONE), and from columns of character set NONE, the catalogue's own
// UTF-8 bytes arrive unchanged and are read so.
class CatalogueRow {
public:
    CatalogueRow(Database& database, Transaction& transaction, const SqlDescriptor& columns);

    // Text without trailing blanks; empty for NULL.
    QString name(int index) const;
    // Text of a CHAR/VARCHAR column or a text blob, exactly as stored; empty for NULL.
    QString text(int index) const;
    bool isNull(int index) const;
    qint64 integer(int index, qint64 whenNull = 0) const;
    std::optional<int> optionalInteger(int index) const;

private:
    QString decode(int index, QByteArrayView bytes) const;

    Database& database_;
    Transaction& transaction_;
    const SqlDescriptor& columns_;
};

// Runs `sql` in the read transaction and hands every row to `row`.
void forEachCatalogueRow(Database& database, Transaction& transaction, const QString& sql,
                         const std::function<void(const CatalogueRow&)>& row);
