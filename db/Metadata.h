#pragma once

#include <QStringList>

#include <map>
#include <optional>
#include <utility>
#include <vector>

class Database;
class Transaction;

// The names of the database's user tables (no views, no system tables), sorted by the server,
// trailing blanks removed. A metadata read: it connects when the connection is closed.
QStringList readTableNames(Database& database);

// The column names of a table in column order, trailing blanks removed; the table is matched by
// its stored name (the caller upper-cases it in dialect 1). Empty for a name that names no table.
QStringList readColumnNames(Database& database, const QString& storedName);

// A column's type as RDB$FIELDS stores it.
struct CatalogueType {
    int fieldType = 0;
    int scale = 0;
    int precision = 0;
    int subType = 0;

    // CHAR, VARCHAR or CSTRING.
    bool isText() const { return fieldType == 14 || fieldType == 37 || fieldType == 40; }
    bool isBlob() const { return fieldType == 261; }
    bool isTextBlob() const { return isBlob() && subType == 1; }
};

// What the system tables say of one table's column.
struct ColumnDefinition {
    QString name;
    bool computed = false;
    bool hasDefault = false;
    bool notNull = false;
    bool isArray = false;
    CatalogueType type;
};

// What the system tables say of a table or view, looked up by its stored name.
struct TableDefinition {
    bool exists = false;
    int systemFlag = 0;
    int dbKeyLength = 0;
    bool isView = false;
    std::vector<ColumnDefinition> columns;
    QStringList primaryKey;

    // A user relation with a row identifier of 8 bytes: a table, or a view over one table.
    bool isModifiable() const { return exists && systemFlag == 0 && dbKeyLength == 8; }
};

// In `transaction` when it is given and active (the user's, whose select the definition is for:
// it then also sees the table the transaction itself made), with a statement the connection
// keeps prepared; else in the metadata transaction.
TableDefinition readTableDefinition(Database& database, const QString& storedName,
                                    Transaction* transaction = nullptr);

// Whether one of the stored names names a stored procedure, a PSQL function or a package: code
// that may change data while a query runs it.
bool namesRoutine(Database& database, const QStringList& candidates);

// The types of relations' columns, by their stored names (relation, column), all in one question
// or a few; names that name no column are left out. In `transaction` when it is given and active,
// else in the metadata transaction.
using ColumnName = std::pair<QString, QString>;
std::map<ColumnName, CatalogueType> readColumnTypes(Database& database,
                                                    std::vector<ColumnName> columns,
                                                    Transaction* transaction = nullptr);
