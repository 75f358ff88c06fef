#pragma once

#include <ibase.h>

#include <QByteArray>

#include <functional>

class Database;

// A transaction of one connection with its parameter block. It does not end by itself; the
// connection ends it when it closes.
class Transaction {
public:
    // The shared transaction's block: version 3, read_committed, rec_version, nowait.
    static QByteArray sharedParameterBlock();

    Transaction(Database& database, QByteArray parameterBlock);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    Database& database() const { return database_; }
    const QByteArray& parameterBlock() const { return parameterBlock_; }
    bool isActive() const { return handle_ != 0; }
    isc_tr_handle* handle() { return &handle_; }

    // Starts on the open connection; fails when the connection is closed or it is active.
    void start();
    void startIfInactive();
    // Starts on the open connection with the options of a SET TRANSACTION statement instead of
    // the parameter block; the next start() uses the block again.
    void startWithStatement(const QString& setTransaction);
    void commit();
    void rollback();
    // Fails with "Transaction is not active" when it is not.
    void requireActive() const;
    // The transaction was ended behind this object's back: by a COMMIT or ROLLBACK statement
    // (the client library zeroes the handle) or by the connection closing.
    void markEnded();

    // Counts the starts: what ran in an earlier one ran in a transaction that has ended.
    quint64 generation() const { return generation_; }
    // Told each time the transaction ends, by whatever means.
    void setEndListener(std::function<void()> listener) { endListener_ = std::move(listener); }

private:
    void ended();

    Database& database_;
    QByteArray parameterBlock_;
    isc_tr_handle handle_ = 0;
    quint64 generation_ = 0;
    std::function<void()> endListener_;
};
