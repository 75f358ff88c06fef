/*
 * Drives one transaction through the client library; a nonzero handle is what makes it active.
 * start() and startWithStatement() fill the handle and advance the generation, while commit(),
 * rollback() and markEnded() finish in ended(), which tells the listener. Each object is
 * registered with its Database while it lives, so the Database has to outlive it.
 */
#include "db/Transaction.h"

#include "db/Database.h"
#include "db/DatabaseError.h"
#include "db/Statement.h"

#include <algorithm>

namespace {

// The argument of isc_start_multiple for one database; ibase.h does not declare it.
struct TransactionElement {
    // The client library reads this as raw memory, so the order and types of the fields must stay
    // as they are.
    isc_db_handle* database;
    long parameterBlockLength;
    const char* parameterBlock;
};

} // namespace

QByteArray Transaction::sharedParameterBlock() {
    const char block[] = {isc_tpb_version3, isc_tpb_read_committed, isc_tpb_rec_version,
                          isc_tpb_nowait};
    // The size is given because the block is raw bytes with no terminating zero.
    return QByteArray(block, sizeof block);
}

Transaction::Transaction(Database& database, QByteArray parameterBlock)
    : database_(database), parameterBlock_(std::move(parameterBlock)) {
    database_.transactions_.push_back(this);
}

Transaction::~Transaction() {
    if (isActive()) {
        ISC_STATUS_ARRAY status;
        database_.library().isc_rollback_transaction(status, &handle_);
    }
    auto& list = database_.transactions_;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
    // The kept statements are keyed by this object's address, which a later Transaction could be
    // given again.
    std::erase_if(database_.keptStatements_,
                  [this](const auto& kept) { return kept.first.first == this; });
}

void Transaction::start() {
    if (!database_.isConnected()) {
        throw DatabaseError(QStringLiteral("Database not connected"));
    }
    if (isActive()) {
        throw DatabaseError(QStringLiteral("Transaction is active"));
    }
    TransactionElement element{database_.handle(), static_cast<long>(parameterBlock_.size()),
                               parameterBlock_.constData()};
    ISC_STATUS_ARRAY status;
    database_.library().isc_start_multiple(status, &handle_, 1, &element);
    database_.check(status);
    // Counted after the check, so a refused start leaves the generation as it was.
    ++generation_;
}

void Transaction::startWithStatement(const QString& setTransaction) {
    if (!database_.isConnected()) {
        throw DatabaseError(QStringLiteral("Database not connected"));
    }
    if (isActive()) {
        throw DatabaseError(QStringLiteral("Transaction is active"));
    }
    const QByteArray text = database_.codec().encode(setTransaction);
    ISC_STATUS_ARRAY status;
    // Executed without a transaction, the statement starts one into the handle.
    database_.library().isc_dsql_execute_immediate(
        status, database_.handle(), &handle_, 0, text.constData(), database_.sqlDialect(), nullptr);
    database_.check(status);
    ++generation_;
}

void Transaction::startIfInactive() {
    if (!isActive()) {
        start();
    }
}

void Transaction::commit() {
    requireActive();
    ISC_STATUS_ARRAY status;
    database_.library().isc_commit_transaction(status, &handle_);
    database_.check(status);
    // The client library has zeroed the handle by now, so the listener finds the transaction
    // inactive and may start the next one.
    ended();
}

void Transaction::rollback() {
    requireActive();
    ISC_STATUS_ARRAY status;
    database_.library().isc_rollback_transaction(status, &handle_);
    database_.check(status);
    ended();
}

void Transaction::markEnded() {
    handle_ = 0;
    ended();
}

void Transaction::ended() {
    if (endListener_) {
        endListener_();
    }
}

void Transaction::requireActive() const {
    if (!isActive()) {
        throw DatabaseError(QStringLiteral("Transaction is not active"));
    }
}
