#pragma once

#include "db/DatabaseError.h"
#include "db/Dataset.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>

#include <deque>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

class Database;
class Transaction;

// The transaction ended or rewound as asked, but a dataset could not run its select again on the
// next one (its table was dropped, its query no longer fits the table): the work is done, and the
// error says why that dataset is empty.
class ReopenFailure : public DatabaseError {
public:
    explicit ReopenFailure(const DatabaseError& error) : DatabaseError(error) {}
};

// The one owner of the shared transaction's life while the connection stays open: commit, roll
// back, undo to a savepoint, and a COMMIT or ROLLBACK statement. Each of them ends or rewinds the
// transaction under every dataset bound to the connection; every open dataset keeps its views on
// hold meanwhile, then runs its select again on the transaction that follows and returns to its
// row (by row identifier in a table, by position in a query), so that a grid keeps its columns,
// its widths and its current row. Windows only ask for these and show the outcome.
//
// It also keeps the changes waiting in the transaction: every post, delete and executed statement
// that changed data is one change, and each can be taken back, the latest first, through the
// savepoint set before it. Code that writes marks each write with a Step.
//
// Errors are DatabaseError with the server's text; none of these ever shows a dialog.
class TransactionControl : public QObject {
    Q_OBJECT

public:
    // One change waiting in the transaction.
    struct Change {
        enum class Kind { RowPosted, RowDeleted, Statement, Import };
        Kind kind = Kind::Statement;
        QString tableName;
        // The rows an import wrote.
        qint64 rows = 0;

        // How the user sees the change: "Zmiana wiersza w EMPLOYEE", "Usunięcie wiersza z
        // COUNTRY", "Polecenie SQL", "Import 1000 wierszy do EMPLOYEE".
        QString description() const;
    };

    // Undo keeps at least this many of the latest changes; older ones can no longer be taken back
    // one by one (they stay in the transaction).
    static constexpr int undoDepth = 100;

    explicit TransactionControl(Database& database);
    ~TransactionControl() override;
    TransactionControl(const TransactionControl&) = delete;
    TransactionControl& operator=(const TransactionControl&) = delete;

    // Posts every row being edited or inserted in any dataset, as leaving the row would (a failed
    // post stops here: nothing is committed and the post's error is passed on), then commits the
    // shared transaction and starts the next one; every open dataset reopens on it at its row. A
    // commit the server refuses is passed on with the transaction and every change still in
    // place and every dataset back at its row; the caller may try again or roll back.
    void commit();
    // The first step of commit(): text still in a cell editor goes to its row, then every row
    // being edited or inserted is posted, or cancelled when unchanged; the first failure is
    // passed on.
    void postEditingRows();
    // postEditingRows() for the end of the session, when nobody can put a row right: a row that
    // cannot be posted is cancelled and handed to `dropped` with its error, so that it alone is
    // lost and every other change can still be committed.
    void postEditingRowsOrDrop(const std::function<void(const DatabaseError&)>& dropped);
    // Cancels every row being edited or inserted, rolls the shared transaction back and starts the
    // next one; every open dataset reopens on it at its row (a row inserted in the transaction
    // is gone, and the row at its position becomes current).
    void rollback();
    // Whether a statement of this type (Statement::type()) ends or restarts the shared
    // transaction: COMMIT and ROLLBACK (with or without WORK or RETAIN) and SET TRANSACTION.
    // Such a statement is never sent as it stands; runTransactionStatement() carries it out.
    static bool isTransactionStatement(int statementType);
    // isTransactionStatement(), and also a savepoint statement (`sql`) that rewinds or releases
    // savepoints the undo steps may rest on: ROLLBACK TO SAVEPOINT and RELEASE SAVEPOINT.
    static bool isOwnedStatement(int statementType, const QString& sql);
    // A typed transaction statement, carried out as the controls do: COMMIT as commit() and
    // ROLLBACK as rollback(), RETAIN or not (the datasets reopen at their rows either way);
    // SET TRANSACTION commits as commit() does, then starts the next transaction with the
    // statement's own options (`sql`). Any other type does nothing.
    // A ROLLBACK TO SAVEPOINT runs with every dataset reopening at its row afterwards, as undo
    // does; it and a RELEASE SAVEPOINT leave no undo step, since the savepoints behind them may
    // be gone.
    void runTransactionStatement(int statementType, const QString& sql);

    // Takes back the latest change: rolls back to the savepoint set before it and releases that
    // savepoint; every open dataset rereads its rows and returns to its row, and a row being
    // edited or inserted stays so, with its changes. Refused with "Nothing to undo" when no
    // change can be taken back.
    void undo();
    bool canUndo() const { return !steps_.empty(); }
    // The change undo() takes back; empty when there is none.
    QString undoDescription() const;

    // Runs the reopening of the datasets after the transaction ended or rewound as long work the
    // user sees: `reopen` is given the progress callback every dataset without one of its own
    // reports the rows it reads again to, and a stop (WorkCancelled) leaves each where it got
    // to. Without it the datasets reopen unseen.
    using ReopenWork =
        std::function<void(const std::function<void(const ProgressCallback& progress)>& reopen)>;
    void setReopenWork(ReopenWork work) { reopenWork_ = std::move(work); }

    // Changes waiting in the transaction since it started, and when the first of them was made
    // (invalid when none waits).
    int pendingChanges() const { return pending_; }
    const QDateTime& pendingSince() const { return since_; }
    // The clock that dates the first change; the system's by default.
    void setClock(std::function<QDateTime()> clock) { clock_ = std::move(clock); }

    // Marks one write to the shared transaction. Construction sets a savepoint (the write is not
    // made when that fails); done() after the write succeeded records the change as the next
    // undo step, or, with `changedData` false, forgets the savepoint without counting a change.
    // A step that ends without done() (the write failed) releases its savepoint. The write runs
    // between the two, on whichever thread the caller uses; nothing else may use the connection
    // meanwhile.
    class Step {
    public:
        Step(TransactionControl& control, Change change);
        ~Step();
        Step(const Step&) = delete;
        Step& operator=(const Step&) = delete;
        void done(bool changedData = true);
        // Takes back what was written since the step began, as a failed write would have left
        // it: for work of many statements that failed or was stopped part way.
        void takeBack();
        Change& change() { return change_; }

    private:
        TransactionControl& control_;
        Change change_;
        QString savepoint_;
        bool open_ = true;
    };

    // A statement executed by other means than those above may have ended the shared transaction
    // behind the datasets' backs (their cursors went with it): starts the transaction when it is
    // inactive and reopens at its row every open dataset whose select ran in a transaction that
    // has ended since. Does nothing when the connection is closed or no dataset needs it. Call it
    // before using a dataset after such a statement.
    void restartIfEnded();

    // After a disconnect whose commit failed, when the user keeps the connection, and after the
    // connection opened again following a disconnect or its loss: the datasets the closing
    // connection closed open again, each at the row it had. A result that would run its
    // statement a second time is not reopened. The first failure is passed on after the others
    // were tried.
    void reopenClosedByDisconnect();
    // A dataset closed by the connection that is to stay closed (closed again by its owner,
    // given another statement) is not reopened.
    void forgetClosed(const Dataset* dataset);

signals:
    // The waiting changes, the undo step or the transaction changed.
    void changed();

private:
    friend class Database;

    // A dataset whose views wait while its transaction ends or rewinds.
    struct Held {
        Dataset* dataset;
        std::unique_ptr<Dataset::ViewsOnHold> hold;
        Dataset::Standing standing;
    };
    struct UndoStep {
        QString savepoint;
        Change change;
    };

    Transaction& sharedTransaction() const;
    std::vector<Dataset*> openDatasets() const;
    // Suspends `datasets`, runs `work` on the transaction, then reopens each dataset at its row
    // whether the work succeeded or not. The work's error comes first, then the first error of a
    // reopening (a ReopenFailure when the work was done).
    void acrossTransactionChange(const std::vector<Dataset*>& datasets,
                                 const std::function<void()>& work);
    // Reopens one held dataset at its row, reporting to `progress` unless it has a progress
    // callback of its own; its failure becomes `failure` when that is still empty.
    void reopenAt(Held& each, const ProgressCallback& progress, bool workDone,
                  std::exception_ptr& failure);
    void sharedTransactionEnded();
    void executeOnShared(const QString& sql);
    void startAs(const QString& setTransaction);
    void runSavepointStatement(const QString& sql);
    void recordChange(Change change, QString savepoint);
    void releaseSavepoint(const QString& savepoint);
    // The transaction ended: no change waits and none can be undone.
    void forgetChanges();

    // For a closing connection: where each open dataset stood before it closes them.
    void rememberBeforeDisconnect();
    QStringList connectionIdentity() const;
    // Where a dataset is to return when the connection opens again.
    void keepStanding(Dataset* dataset, Dataset::Standing standing);
    void disconnected();

    Database& database_;
    std::function<QDateTime()> clock_;
    ReopenWork reopenWork_;
    std::deque<UndoStep> steps_;
    int pending_ = 0;
    QDateTime since_;
    quint64 savepointSerial_ = 0;
    std::vector<std::pair<QPointer<Dataset>, Dataset::Standing>> closedByDisconnect_;
    // The database and user they were closed on: another connection does not revive them.
    QStringList closedOn_;
};
