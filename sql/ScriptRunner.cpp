#include "sql/ScriptRunner.h"

#include "db/Database.h"
#include "db/Progress.h"
#include "db/Query.h"
#include "db/RepresentableText.h"
#include "db/Statement.h"
#include "db/TransactionControl.h"
#include "ui/ServerWait.h"

#include <QLocale>

#include <utility>

ScriptRunner::ScriptRunner(Database& database) : database_(database) {}

ScriptRunner::Outcome ScriptRunner::run(const std::vector<ScriptStatement>& statements) {
    Outcome outcome;
    const int count = static_cast<int>(statements.size());
    ServerWork work(database_, QStringLiteral("Wykonywanie skryptu"), [count](qint64 index) {
        const QLocale locale;
        return QStringLiteral("Polecenie %1 z %2")
            .arg(locale.toString(index + 1), locale.toString(count));
    });
    int next = 0;
    try {
        // The text is checked against the code page of the connection it will run on, which
        // the first statement would otherwise only open: a code page still unknown, or the one
        // of an earlier connection, would let statements run before one of them is refused.
        database_.connect();
        for (; next < count; ++next) {
            requireRepresentableStatement(database_, statements[next].text);
        }
        next = 0;
        while (next < count && !outcome.finalQuery) {
            if (const int ending = runStretch(statements, next, work, outcome)) {
                database_.transactionControl().runTransactionStatement(
                    ending, Query::withParameterMarks(statements[next].text));
                ++outcome.executed;
                ++next;
            }
        }
    } catch (const DatabaseError& error) {
        outcome.failure = error;
        outcome.failedAt = next;
        outcome.stopped = work.stopRequested() || error.hasEngineCode(isc_cancelled);
    }
    return outcome;
}

int ScriptRunner::runStretch(const std::vector<ScriptStatement>& statements, int& next,
                             ServerWork& work, Outcome& outcome) {
    if (work.stopRequested()) {
        throw WorkCancelled();
    }
    database_.prepareForWork();
    TransactionControl::Step step(database_.transactionControl(),
                                  {TransactionControl::Change::Kind::Statement, {}});
    bool changed = false;
    bool ran = false;
    int ending = 0;
    try {
        work.run([&] {
            Statement statement(database_, *database_.defaultTransaction());
            while (next < static_cast<int>(statements.size())) {
                if (work.stopRequested()) {
                    throw WorkCancelled();
                }
                work.report(next);
                statement.prepare(Query::withParameterMarks(statements[next].text));
                if (TransactionControl::isOwnedStatement(statement.type(), statements[next].text)) {
                    ending = statement.type();
                    return;
                }
                if (next == static_cast<int>(statements.size()) - 1 && statement.isQuery() &&
                    !statement.isChangingQuery()) {
                    outcome.finalQuery = true;
                    return;
                }
                execute(statement);
                ran = true;
                ++outcome.executed;
                ++next;
                // A change until its row count says otherwise: asking for that count can meet
                // a stop.
                const bool before = std::exchange(changed, true);
                changed = changes(statement, outcome) || before;
            }
        });
    } catch (const DatabaseError&) {
        // What ran before the failure stays, and can be taken back as one change.
        if (ran) {
            step.done(changed);
        }
        throw;
    }
    if (ran) {
        step.done(changed);
    }
    return ending;
}

void ScriptRunner::execute(Statement& statement) {
    for (int i = 0; i < statement.parameters().count(); ++i) {
        statement.parameters().bindNull(i);
    }
    statement.execute();
    if (statement.isQuery()) {
        // Read to its end before its cursor closes: the server makes a query's changes, and
        // finds its errors (a division by zero, a bad conversion), only as its rows are fetched.
        while (statement.fetch()) {
        }
        statement.closeCursor();
    }
}

bool ScriptRunner::changes(Statement& statement, Outcome& outcome) {
    if (statement.isQuery() && !statement.isChangingQuery()) {
        return false;
    }
    const int type = statement.type();
    if (type == Statement::Insert || type == Statement::Update || type == Statement::Delete ||
        statement.isChangingQuery()) {
        const qint64 rows = statement.affectedRows();
        outcome.affectedRows += rows;
        return rows > 0;
    }
    // A DDL statement, a procedure or a block may change anything.
    return true;
}

bool ScriptRunner::returnsRows(Database& database, const QString& sql) {
    database.prepareForWork();
    bool rows = false;
    waitForServer(database, QStringLiteral("Serwer wykonuje polecenie"), [&] {
        Statement statement(database, *database.defaultTransaction());
        try {
            statement.prepare(Query::withParameterMarks(sql));
        } catch (const DatabaseError&) {
            return;
        }
        rows = statement.isQuery();
    });
    return rows;
}
