#pragma once

#include "db/Field.h"
#include "db/RowStore.h"

#include <QByteArray>
#include <QSet>
#include <QString>

#include <map>
#include <memory>
#include <vector>

class Database;
class Statement;

// Writes the rows of one table, each addressed by its row identifier (RDB$DB_KEY) and never by its
// values, in the shared transaction, each write one step that Cofnij can take back: for the live
// table of a table editor and for a query result edited in place. An update or delete that
// reaches no row is an error; every write returns the row as the server stored it.
class RowWriter {
public:
    struct Layout {
        // The table's stored name.
        QString table;
        // For each field of a row, the table's column it holds; empty for a field that no write
        // names (an expression, a column of another table).
        std::vector<QString> columns;
        // Where a row holds its row identifier.
        int keyColumn = 0;
        // A select of one row laid out as the dataset lays its rows out, whose one parameter is
        // the row identifier.
        QString reread;
        // The same columns as a RETURNING list, so that a write brings the row back as stored
        // in the same answer; empty where a write cannot return them (a view, whose triggers may
        // store something else, or columns of other tables) and the row is read back with
        // `reread`.
        QString returning;
    };

    RowWriter(Database& database, Layout layout);

    const Layout& layout() const { return layout_; }
    // Whether a field names a column that writes may set.
    bool writes(const std::vector<Field>& fields, int column) const;

    RowValues update(const std::vector<Field>& fields, const RowValues& stored,
                     const RowValues& edited, const std::vector<int>& assigned);
    // A column with a default that the new row never set is left out, so that the server's
    // default applies: naming it would store NULL in its place.
    RowValues insert(const std::vector<Field>& fields, const RowValues& values,
                     const std::vector<bool>& assigned);
    void remove(const RowValues& stored);
    // The row as stored now, read by its identifier; a row no longer there is an error.
    RowValues readStored(const QByteArray& identity);

    // Whether this writer posted the row since the rows were last read (an open cursor also
    // returns rows its own transaction inserted or moved after it was opened).
    bool posted(const QByteArray& identity) const { return posted_.contains(identity); }
    bool postedAny() const { return !posted_.isEmpty(); }
    void forgetPosted() { posted_.clear(); }

private:
    QString quoted(const QString& name) const;
    // The statement for this text, prepared on first use and kept for the writer's life: each
    // post then costs the server's answer to the write alone.
    Statement& prepared(const QString& sql);
    // Runs a write addressed by a row identifier; one that reached no row is an error. With
    // `returning`, the write returns the row identifier as its last column, and the row's values
    // are then in the statement's columns.
    void executeOnOneRow(Statement& statement, bool returning);
    RowValues returnedRow(Statement& statement) const;
    void bindValue(Statement& statement, int parameter, const Field& field,
                   const std::optional<QByteArray>& value) const;
    void bindKey(Statement& statement, int parameter, const RowValues& row) const;
    RowValues storedRow(RowValues written);
    std::optional<RowValues> fetchStored(const QByteArray& identity);

    Database& database_;
    Layout layout_;
    QSet<QByteArray> posted_;
    // Shared by the copies a dataset keeps while its select runs again.
    std::shared_ptr<std::map<QString, std::unique_ptr<Statement>>> prepared_;
};
