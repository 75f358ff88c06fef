#pragma once

#include "db/ColumnOrigin.h"
#include "db/InformationAnswer.h"
#include "db/SqlDescriptor.h"

#include <ibase.h>

#include <QString>

#include <optional>
#include <vector>

class Database;
class Transaction;

// One prepared statement on a connection, run in one transaction. It owns its handle and its
// descriptors; the connection releases the handle before it detaches.
class Statement {
public:
    // Statement types as the server reports them.
    enum Type {
        Select = isc_info_sql_stmt_select,
        Insert = isc_info_sql_stmt_insert,
        Update = isc_info_sql_stmt_update,
        Delete = isc_info_sql_stmt_delete,
        Ddl = isc_info_sql_stmt_ddl,
        ExecProcedure = isc_info_sql_stmt_exec_procedure,
        StartTransaction = isc_info_sql_stmt_start_trans,
        Commit = isc_info_sql_stmt_commit,
        Rollback = isc_info_sql_stmt_rollback,
        SelectForUpdate = isc_info_sql_stmt_select_for_upd,
    };

    Statement(Database& database, Transaction& transaction);
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    // Prepares `sql`, encoded in the connection's code page, in the connection's dialect, and
    // describes its result columns and parameters. The transaction must be active.
    void prepare(const QString& sql);
    bool isPrepared() const { return handle_ != 0; }
    // Prepares `sql` unless the statement is prepared with that text already: a statement run
    // again (a select after its transaction ended) then costs no second prepare.
    void prepareUnlessPrepared(const QString& sql) {
        if (!isPrepared() || sql_ != sql) {
            prepare(sql);
        }
    }
    int type() const { return type_; }
    bool isQuery() const { return type_ == Select || type_ == SelectForUpdate; }
    // A query that changes data: Firebird 5 describes INSERT … SELECT, UPDATE, DELETE, MERGE and
    // UPDATE OR INSERT with RETURNING as queries, since they may return many rows (earlier
    // servers describe them as procedure calls).
    bool isChangingQuery() const { return isQuery() && changesData_; }

    Database& database() { return database_; }
    SqlDescriptor& columns() { return columns_; }
    // A result column's name (its alias) whole, also where the descriptor holds only its start.
    QString columnName(int index);
    // Every result column's whole names, read from the server once.
    const std::vector<ColumnOrigin>& columnOrigins();
    SqlDescriptor& parameters() { return parameters_; }

    // Runs the prepared statement: opens the cursor of a query, or executes anything else.
    // SET TRANSACTION is refused with "Not permitted" before it reaches the server; a COMMIT
    // or ROLLBACK ends the transaction, which then knows it is no longer active.
    void execute();
    // Fetches the next row into columns(); false after the last one.
    bool fetch();
    // Rows the last execute of an INSERT, UPDATE or DELETE changed; asked of the server once
    // per execute.
    qint64 affectedRows();
    // The server's access plan of the prepared statement ("PLAN (T NATURAL)"), empty when it
    // has none.
    QString plan();
    // Closes an open cursor; the statement stays prepared.
    void closeCursor();
    // Frees the server's statement handle. Errors are ignored: the handle is gone either way.
    void release();

    // Asks the server the information `items` name about the statement into `buffer`.
    void readInfo(const char* items, short itemsLength, char* buffer, short size);

private:
    friend class Database;

    // Asks the server one item of information about the statement, in an answer of `size` bytes.
    InformationAnswer information(char item, short size);
    int readType();
    qint64 readAffectedRows();
    // The cursor ended with its transaction when that transaction ended since it was opened.
    bool cursorOutlivedItsTransaction() const;

    Database& database_;
    Transaction& transaction_;
    isc_stmt_handle handle_ = 0;
    // The text last prepared.
    QString sql_;
    int type_ = 0;
    bool changesData_ = false;
    bool cursorOpen_ = false;
    std::optional<qint64> affectedRows_;
    quint64 cursorGeneration_ = 0;
    SqlDescriptor columns_;
    // Read from the server when a name does not fit the descriptor.
    std::optional<std::vector<ColumnOrigin>> origins_;
    SqlDescriptor parameters_;
};
