#pragma once

#include "db/DatabaseError.h"
#include "sql/ScriptSplitter.h"

#include <optional>
#include <vector>

class Database;
class ServerWork;
class Statement;

// Runs a script's statements one after another in the shared transaction, as "SQL - Execute"
// runs one (parameters go as NULL), on a worker thread with one progress window for the whole
// script ("Polecenie i z n", "Przerwij"). A COMMIT, ROLLBACK or SET TRANSACTION in the script is
// not sent: it ends the shared transaction as the transaction controls do, so that every open
// dataset carries on in the next one. A query is read to its end, so that its errors stop the
// script and a selectable procedure does all its work; a query that ends the script is left to
// the caller to open as a result (finalQuery). The run stops at the first failure; the
// statements before it stay done in the transaction. Each stretch of statements between the
// transaction's own statements is one change that undo takes back. Text the connection's code
// page cannot hold stops the script before any statement runs.
class ScriptRunner {
public:
    struct Outcome {
        // Statements that ran to their end.
        int executed = 0;
        // Rows the INSERT, UPDATE and DELETE statements changed, together.
        qint64 affectedRows = 0;
        // Why the run stopped before the end, and at which statement (the script's size when
        // the last one ran and what came after it failed); a stop by "Przerwij" is a failure
        // too.
        std::optional<DatabaseError> failure;
        int failedAt = -1;
        bool stopped = false;
        // The script's last statement is a query, prepared but not run.
        bool finalQuery = false;
    };

    explicit ScriptRunner(Database& database);

    Outcome run(const std::vector<ScriptStatement>& statements);

    // Whether `sql` is a query that returns rows, as the server classes it when preparing it;
    // false for a statement the server refuses to prepare.
    static bool returnsRows(Database& database, const QString& sql);

private:
    // Runs statements from `next` on until one ends the transaction, the script ends or one
    // fails; `next` is left at the statement not run. Returns the type of the COMMIT or
    // ROLLBACK met, or 0.
    int runStretch(const std::vector<ScriptStatement>& statements, int& next, ServerWork& work,
                   Outcome& outcome);
    // Runs one prepared statement with its parameters NULL; a query is read to its end.
    static void execute(Statement& statement);
    // Whether the statement that ran may have changed data; counts the rows it changed.
    static bool changes(Statement& statement, Outcome& outcome);

    Database& database_;
};
