/*
 * Carries the open datasets over each end or rewind of the shared transaction. Commit, rollback,
 * undo and typed transaction statements hand their work to acrossTransactionChange(), which notes
 * where each dataset stands, suspends it, does the work and reopens it there. Alongside, a Step
 * sets a savepoint before a write, and its done() queues the change in steps_, from which undo()
 * takes the newest. Datasets that failed to reopen, or that a disconnect closed, wait in
 * closedByDisconnect_ for reopenClosedByDisconnect().
 */
#include "db/TransactionControl.h"

#include "db/ConnectionParameters.h"
#include "db/Database.h"
#include "db/DatabaseError.h"
#include "db/Statement.h"
#include "db/Transaction.h"

#include <QRegularExpression>
#include <QScopeGuard>

#include <algorithm>

QString TransactionControl::Change::description() const {
    switch (kind) {
    case Kind::RowPosted:
        return QStringLiteral("Zmiana wiersza w %1").arg(tableName);
    case Kind::RowDeleted:
        return QStringLiteral("Usunięcie wiersza z %1").arg(tableName);
    case Kind::Import:
        // Polish needs another form for one row: 1 gives "Import 1 wiersza do EMPLOYEE", 1000
        // gives "Import 1000 wierszy do EMPLOYEE". The last two arguments go in together, so a
        // percent sign in the table name is not taken for a marker.
        return QStringLiteral("Import %1 %2 do %3")
            .arg(rows)
            .arg(rows == 1 ? QStringLiteral("wiersza") : QStringLiteral("wierszy"), tableName);
    case Kind::Statement:
        break;
    }
    return QStringLiteral("Polecenie SQL");
}

TransactionControl::TransactionControl(Database& database)
    : database_(database), clock_([] { return QDateTime::currentDateTime(); }) {}

TransactionControl::~TransactionControl() = default;

Transaction& TransactionControl::sharedTransaction() const {
    Transaction* transaction = database_.defaultTransaction();
    if (transaction == nullptr) {
        throw DatabaseError(QStringLiteral("Transaction not assigned"));
    }
    return *transaction;
}

std::vector<Dataset*> TransactionControl::openDatasets() const {
    // The result is a list of its own, so a caller that posts, cancels or reopens datasets while
    // looping does not depend on the connection's list staying unchanged.
    std::vector<Dataset*> open;
    for (Dataset* dataset : database_.datasets_) {
        if (dataset->isOpen()) {
            open.push_back(dataset);
        }
    }
    return open;
}

void TransactionControl::acrossTransactionChange(const std::vector<Dataset*>& datasets,
                                                 const std::function<void()>& work) {
    // The holds end, and the views catch up, when this list goes, on every path.
    std::vector<Held> held;
    for (Dataset* dataset : datasets) {
        // The braces evaluate left to right: the views go on hold before the standing is read, and
        // both are done for every dataset before the first one is suspended.
        held.push_back(
            {dataset, std::make_unique<Dataset::ViewsOnHold>(*dataset), dataset->standing()});
    }
    std::exception_ptr failure;
    // A failing dataset does not stop the loop; the others are suspended too, and the first error
    // is the one kept.
    for (Held& each : held) {
        try {
            each.dataset->suspend();
        } catch (...) {
            if (!failure) {
                failure = std::current_exception();
            }
        }
    }
    // One failed suspend is enough to skip the work: the transaction is left alone and the
    // datasets only reopen.
    if (!failure) {
        try {
            work();
        } catch (...) {
            failure = std::current_exception();
        }
    }
    // Fixed before the reopening starts, because reopenAt() may set `failure` itself and must
    // still know whether the transaction work succeeded.
    const bool workDone = !failure;
    const auto reopen = [&](const ProgressCallback& progress) {
        for (Held& each : held) {
            reopenAt(each, progress, workDone, failure);
        }
    };
    if (reopenWork_) {
        // The callback refers to `held` and `failure` on this stack, so reopenWork_ has to be
        // finished with it when it returns.
        reopenWork_(reopen);
    } else {
        reopen({});
    }
    // Sent before the error is passed on, so listeners refresh after a failure as well.
    emit changed();
    if (failure) {
        std::rethrow_exception(failure);
    }
}

void TransactionControl::reopenAt(Held& each, const ProgressCallback& progress, bool workDone,
                                  std::exception_ptr& failure) {
    Dataset& dataset = *each.dataset;
    // A dataset with a progress callback of its own keeps it; one without borrows this one just
    // for the reopening, and the guard below takes it back on every path.
    const bool lent = !dataset.progress_ && progress;
    if (lent) {
        dataset.setProgress(progress);
    }
    const auto giveBack = qScopeGuard([&] {
        if (lent) {
            dataset.setProgress({});
        }
    });
    try {
        dataset.resume(each.standing);
        forgetClosed(&dataset);
    } catch (const WorkCancelled&) {
        // Stopped by the user: the rows read so far stay, as resume() leaves them.
        forgetClosed(&dataset);
    } catch (const DatabaseError& error) {
        // Remembering the standing lets reopenClosedByDisconnect() try this dataset again at the
        // same row.
        keepStanding(&dataset, each.standing);
        if (!failure) {
            // With the work done, say a commit after which a dropped table cannot be selected, the
            // error becomes a ReopenFailure, so the caller can tell it from a refused commit.
            failure =
                workDone ? std::make_exception_ptr(ReopenFailure(error)) : std::current_exception();
        }
    } catch (...) {
        keepStanding(&dataset, each.standing);
        if (!failure) {
            failure = std::current_exception();
        }
    }
}

void TransactionControl::commit() {
    Transaction& transaction = sharedTransaction();
    // Comes before posting, so that rows are posted from datasets whose select belongs to the
    // current transaction.
    restartIfEnded();
    postEditingRows();
    // Possible when the connection is closed, since restartIfEnded() then returns without starting
    // anything.
    if (!transaction.isActive()) {
        forgetChanges();
        return;
    }
    acrossTransactionChange(openDatasets(), [&] {
        // A refused commit throws here and skips the start, so the datasets reopen on the
        // transaction that is still active.
        transaction.commit();
        transaction.start();
    });
}

// Text still in a view's cell editor goes to its row, and a row left in editing is posted as
// leaving it would post it; the first that fails stops the commit before anything has ended.
void TransactionControl::postEditingRows() {
    for (Dataset* dataset : openDatasets()) {
        dataset->leaveEditing();
    }
}

void TransactionControl::postEditingRowsOrDrop(
    const std::function<void(const DatabaseError&)>& dropped) {
    for (Dataset* dataset : openDatasets()) {
        try {
            dataset->leaveEditing();
        } catch (const DatabaseError& error) {
            // The row is cancelled before the caller hears of it, and the loop goes on to the next
            // dataset. Errors other than DatabaseError are not caught and end the loop.
            dataset->cancel();
            dropped(error);
        }
    }
}

void TransactionControl::rollback() {
    Transaction& transaction = sharedTransaction();
    restartIfEnded();
    // Without this the rows in editing would be carried over to the next transaction, as undo()
    // does on purpose.
    for (Dataset* dataset : openDatasets()) {
        dataset->cancel();
    }
    if (!transaction.isActive()) {
        forgetChanges();
        return;
    }
    acrossTransactionChange(openDatasets(), [&] {
        // The server ends the transaction even when the rollback reports an error.
        try {
            transaction.rollback();
        } catch (...) {
            // Zeroes the handle, without which a later start() would refuse with "Transaction is
            // active". The rethrow skips the start below.
            transaction.markEnded();
            throw;
        }
        transaction.start();
    });
}

bool TransactionControl::isTransactionStatement(int statementType) {
    return statementType == Statement::Commit || statementType == Statement::Rollback ||
           statementType == Statement::StartTransaction;
}

bool TransactionControl::isOwnedStatement(int statementType, const QString& sql) {
    static const QRegularExpression rewinding(
        QStringLiteral("^(?:\\s|--[^\\n]*(?:\\n|$)|/\\*.*?\\*/)*(?:ROLLBACK|RELEASE)\\b"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    return isTransactionStatement(statementType) ||
           (statementType == isc_info_sql_stmt_savepoint && rewinding.match(sql).hasMatch());
}

void TransactionControl::runTransactionStatement(int statementType, const QString& sql) {
    // The type alone decides here; telling a plain SAVEPOINT from one that rewinds is the job of
    // isOwnedStatement(), to be asked beforehand.
    if (statementType == isc_info_sql_stmt_savepoint) {
        runSavepointStatement(sql);
    } else if (statementType == Statement::Commit) {
        commit();
    } else if (statementType == Statement::Rollback) {
        rollback();
    } else if (statementType == Statement::StartTransaction) {
        startAs(sql);
    }
}

void TransactionControl::runSavepointStatement(const QString& sql) {
    // Checked first, so that no dataset is suspended when there is no transaction to rewind.
    sharedTransaction().requireActive();
    for (Dataset* dataset : openDatasets()) {
        dataset->takePendingInput();
    }
    acrossTransactionChange(openDatasets(), [&] {
        executeOnShared(sql);
        // Reached after the server accepted the statement. The count of pending changes stays,
        // because changes may still wait in the transaction.
        steps_.clear();
    });
}

// The work waiting in the transaction is committed first, so that nothing is lost; a statement
// the server refuses leaves the shared transaction started with its own options.
void TransactionControl::startAs(const QString& setTransaction) {
    Transaction& transaction = sharedTransaction();
    restartIfEnded();
    postEditingRows();
    acrossTransactionChange(openDatasets(), [&] {
        if (transaction.isActive()) {
            // If this commit fails, the typed statement is never sent and the old transaction goes
            // on.
            transaction.commit();
        }
        try {
            transaction.startWithStatement(setTransaction);
        } catch (const DatabaseError&) {
            // The commit has already ended the old transaction, so one is started from the
            // parameter block for the datasets to reopen on before the error is passed on.
            transaction.start();
            throw;
        }
    });
}

QString TransactionControl::undoDescription() const {
    return steps_.empty() ? QString() : steps_.back().change.description();
}

void TransactionControl::undo() {
    if (steps_.empty()) {
        throw DatabaseError(QStringLiteral("Nothing to undo"));
    }
    sharedTransaction().requireActive();
    // Text still typed in a cell or memo editor belongs to its row, which stays in editing
    // across the undo.
    for (Dataset* dataset : openDatasets()) {
        dataset->takePendingInput();
    }
    // A copy, because the step that holds the name is removed before the name is used for the last
    // time.
    const QString savepoint = steps_.back().savepoint;
    acrossTransactionChange(openDatasets(), [&] {
        executeOnShared(QStringLiteral("ROLLBACK TO SAVEPOINT ") + savepoint);
        // Follows the rollback, so a refused one leaves the step in place for another try.
        steps_.pop_back();
        // The count can exceed the steps: after 101 changes 100 steps remain, and undoing them all
        // leaves 1 pending with its date.
        if (--pending_ == 0) {
            since_ = QDateTime();
        }
        // Rolling back to a savepoint keeps the savepoint itself, so it has to be released
        // separately.
        releaseSavepoint(savepoint);
    });
}

void TransactionControl::executeOnShared(const QString& sql) {
    Transaction& transaction = sharedTransaction();
    const QByteArray text = database_.codec().encode(sql);
    ISC_STATUS_ARRAY status;
    // The length 0 makes the client library read the text up to its terminating zero.
    database_.library().isc_dsql_execute_immediate(status, database_.handle(), transaction.handle(),
                                                   0, text.constData(), database_.sqlDialect(),
                                                   nullptr);
    database_.check(status);
}

void TransactionControl::releaseSavepoint(const QString& savepoint) {
    // Without ONLY the server would also release every savepoint set after this one, and those are
    // what the newer undo steps rest on.
    executeOnShared(QStringLiteral("RELEASE SAVEPOINT ") + savepoint + QStringLiteral(" ONLY"));
}

void TransactionControl::recordChange(Change change, QString savepoint) {
    // The first waiting change sets the date; later ones leave it alone.
    if (pending_++ == 0) {
        since_ = clock_();
    }
    steps_.push_back({std::move(savepoint), std::move(change)});
    // The oldest step beyond the depth merges into the transaction: its changes stay, it can no
    // longer be taken back by itself.
    if (steps_.size() > static_cast<size_t>(undoDepth)) {
        const QString oldest = steps_.front().savepoint;
        steps_.pop_front();
        releaseSavepoint(oldest);
    }
    emit changed();
}

// The savepoint serial is not reset here, so names are not reused within this object's life.
void TransactionControl::forgetChanges() {
    steps_.clear();
    pending_ = 0;
    since_ = QDateTime();
}

TransactionControl::Step::Step(TransactionControl& control, Change change)
    : control_(control), change_(std::move(change)),
      savepoint_(QStringLiteral("LUMBRA_UNDO_%1").arg(++control.savepointSerial_)) {
    // If this throws, the object was never constructed and its destructor does not run, so nothing
    // tries to release a savepoint that was not set.
    control_.executeOnShared(QStringLiteral("SAVEPOINT ") + savepoint_);
}

TransactionControl::Step::~Step() {
    // Still open means that neither done() nor takeBack() was called. Releasing undoes nothing
    // that was written; for that the caller needs takeBack().
    if (open_) {
        try {
            control_.releaseSavepoint(savepoint_);
        } catch (const DatabaseError&) {
            // The write failed; a savepoint the server no longer has needs no release.
        }
    }
}

void TransactionControl::Step::done(bool changedData) {
    // Cleared first, so that an error below does not make the destructor release the savepoint
    // again.
    open_ = false;
    if (changedData) {
        // The change is moved out, so change() must be filled in before done() and not read after
        // it.
        control_.recordChange(std::move(change_), savepoint_);
    } else {
        control_.releaseSavepoint(savepoint_);
    }
}

void TransactionControl::Step::takeBack() {
    open_ = false;
    control_.executeOnShared(QStringLiteral("ROLLBACK TO SAVEPOINT ") + savepoint_);
    control_.releaseSavepoint(savepoint_);
}

void TransactionControl::restartIfEnded() {
    Transaction* transaction = database_.defaultTransaction();
    if (transaction == nullptr || !database_.isConnected()) {
        return;
    }
    std::vector<Dataset*> stale;
    for (Dataset* dataset : openDatasets()) {
        // An inactive transaction makes every open dataset stale; an active one only those
        // selected in another start, such as generation 3 when the transaction is now at 4.
        if (!transaction->isActive() || dataset->selectGeneration_ != transaction->generation()) {
            stale.push_back(dataset);
        }
    }
    // An inactive transaction goes on even with no stale dataset, so that it is started.
    if (transaction->isActive() && stale.empty()) {
        return;
    }
    acrossTransactionChange(stale, [&] { transaction->startIfInactive(); });
}

void TransactionControl::sharedTransactionEnded() {
    forgetChanges();
    emit changed();
}

QStringList TransactionControl::connectionIdentity() const {
    return {
        database_.databaseName(),
        parameterValue(database_.parameters(), QStringLiteral("user_name")).value_or(QString())};
}

void TransactionControl::rememberBeforeDisconnect() {
    for (Dataset* dataset : openDatasets()) {
        // One that could not run its select again stands where it stood before that.
        const bool kept = std::ranges::any_of(
            closedByDisconnect_, [dataset](const auto& each) { return each.first == dataset; });
        if (dataset->canRunAgain() && !kept) {
            keepStanding(dataset, dataset->standing());
        }
    }
}

// A row still in editing when the connection closes cannot be posted any more; the row it stood
// on is the one to return to.
void TransactionControl::keepStanding(Dataset* dataset, Dataset::Standing standing) {
    // Standings noted on another database or user are dropped before the first one of this
    // connection is added.
    if (closedOn_ != connectionIdentity()) {
        closedByDisconnect_.clear();
        closedOn_ = connectionIdentity();
    }
    // Keeps at most one entry for a dataset, the latest.
    forgetClosed(dataset);
    standing.state = Dataset::State::Browse;
    closedByDisconnect_.emplace_back(dataset, std::move(standing));
}

void TransactionControl::disconnected() {
    forgetChanges();
    emit changed();
}

void TransactionControl::forgetClosed(const Dataset* dataset) {
    std::erase_if(closedByDisconnect_,
                  [dataset](const auto& each) { return each.first == dataset; });
}

void TransactionControl::reopenClosedByDisconnect() {
    std::exception_ptr failure;
    // Emptied up front: forgetClosed() and keepStanding() can then change the member without
    // disturbing this loop. The entries are given up even when the identity below differs.
    const auto closed = std::exchange(closedByDisconnect_, {});
    if (closedOn_ != connectionIdentity()) {
        return;
    }
    for (const auto& [dataset, standing] : closed) {
        // The pointer is null once the dataset has been destroyed; one already open again is left
        // where it is.
        if (dataset.isNull() || dataset->isOpen()) {
            continue;
        }
        try {
            // Covers both the open and the return to the row, so the views catch up once at the
            // end.
            const Dataset::ViewsOnHold hold(*dataset);
            dataset->open();
            // Rows of the same columns go on from the row's key, as after a commit.
            if (standing.orderKey && standing.columns == dataset->columnsSignature()) {
                dataset->resume(standing);
            } else {
                // Without an order key, or with other columns than before, the key cannot place
                // the row, so the freshly opened dataset is sent back by its standing instead.
                dataset->returnTo(standing);
            }
        } catch (...) {
            if (!failure) {
                failure = std::current_exception();
            }
        }
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
}
