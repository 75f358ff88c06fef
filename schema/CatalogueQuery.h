#pragma once

#include <QString>

#include <functional>
#include <optional>
#include <vector>

class Database;
class SqlDescriptor;
class Transaction;

// One row of a query of the system tables. The catalogue's text arrives as its own UTF-8 bytes
// (forEachCatalogueRow reads it as OCTETS), as does text of character set NONE and all text on
// a connection without a character set; anything else is read in the connection's.
class CatalogueRow {
public:
    // `longBlobs` names for a column the column that holds its value when it is too long to
    // come as a string (-1: none).
    CatalogueRow(Database& database, Transaction& transaction, const SqlDescriptor& columns,
                 std::vector<int> longBlobs = {});

    // Text without trailing blanks; empty for NULL.
    QString name(int index) const;
    // Text of a CHAR/VARCHAR column or a text blob, exactly as stored; empty for NULL.
    QString text(int index) const;
    bool isNull(int index) const;
    qint64 integer(int index, qint64 whenNull = 0) const;
    std::optional<int> optionalInteger(int index) const;

private:
    QString decode(int index, QByteArrayView bytes) const;
    int longBlobOf(int index) const;

    Database& database_;
    Transaction& transaction_;
    const SqlDescriptor& columns_;
    std::vector<int> longBlobs_;
};

// Runs `sql` in the read transaction and hands every row to `row`.
void forEachCatalogueRow(Database& database, Transaction& transaction, const QString& sql,
                         const std::function<void(const CatalogueRow&)>& row);
