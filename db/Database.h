#pragma once

#include "db/ClientLibrary.h"
#include "db/ConnectionParameters.h"
#include "text/TextCodec.h"

#include <QObject>
#include <QStringList>

#include <atomic>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class Dataset;
class Statement;
class Transaction;
class TransactionControl;

// Asks the user for a user name and password before a connect; nothing means "cancelled".
using LoginPrompt = std::function<std::optional<LoginCredentials>(const QString& databaseName,
                                                                  const QString& userName)>;

// The database connection: parameter list, database name and login prompt flag, connect and
// disconnect, the statement dialect and the connection's code page. It knows the transactions,
// datasets and statements bound to it, so that a disconnect can close and end them first.
class Database : public QObject {
    Q_OBJECT

public:
    Database(ClientLibrary& library, TextCodec systemCodec, QObject* parent = nullptr);
    // Drops an open connection, ending its transactions without reporting errors.
    ~Database() override;

    const QStringList& parameters() const { return parameters_; }
    // Fails with "Cannot perform operation -- DB is currently open" while connected.
    void setParameters(const QStringList& parameters);
    const QString& databaseName() const { return databaseName_; }
    // Fails with "Cannot perform operation -- DB is currently open" while connected.
    void setDatabaseName(const QString& name);
    bool loginPrompt() const { return loginPrompt_; }
    void setLoginPrompt(bool on) { loginPrompt_ = on; }
    void setLoginHandler(LoginPrompt handler) { loginHandler_ = std::move(handler); }
    // Asks the client library to compress what travels to and from a server (Firebird's
    // WireCompression) for the next connection: fewer bytes at the same round trips, which
    // helps on a link of limited bandwidth and costs processor time on a fast one. An embedded
    // connection has no wire to compress.
    bool wireCompression() const { return wireCompression_; }
    void setWireCompression(bool on) { wireCompression_ = on; }

    // The transaction that datasets and executed statements use.
    void setDefaultTransaction(Transaction* transaction);
    Transaction* defaultTransaction() const { return defaultTransaction_; }
    // The connection's own transaction for reading the system tables.
    Transaction& metadataTransaction() { return *metadataTransaction_; }
    // Commit, rollback and undo of the default transaction while the connection stays open, and
    // the changes waiting in it.
    TransactionControl& transactionControl() { return *transactionControl_; }

    // Does nothing when open. Otherwise: database name check, login dialog, parameter block,
    // attach, dialect. On failure the connection stays closed.
    void connect();
    // Does nothing when closed. Closes every bound dataset, commits every active transaction and
    // detaches. A commit that fails is passed on with the connection still open and every
    // transaction that was not committed still active, so nothing is lost and the caller can
    // try again or discard(); transactionControl().reopenClosedByDisconnect() opens the
    // datasets again at their rows. Any other failure drops the connection all the same and the
    // first error is passed on.
    void disconnect();
    // Does nothing when closed. Closes every bound dataset, rolls back every active transaction
    // and detaches; the connection is closed afterwards whatever fails, and a failed detach is
    // passed on.
    void discard();
    bool isConnected() const { return handle_ != 0; }

    // Marks the connection busy while a call on it runs on another thread: nothing else may
    // call the client library on it meanwhile, so views defer their fetches. Marks nest;
    // becameIdle() comes when the last one ends.
    class BusyMark {
    public:
        explicit BusyMark(Database& database);
        ~BusyMark();
        BusyMark(const BusyMark&) = delete;
        BusyMark& operator=(const BusyMark&) = delete;

    private:
        Database& database_;
    };
    bool isBusy() const { return busy_ > 0; }

    // Statements run on the connection that may have written data (anything but a plain
    // select): a blob identifier read before the last of them may name a blob the connection
    // has freed since.
    quint64 writeCount() const { return writes_.load(); }
    void noteWrite() { ++writes_; }

    // What a dataset or statement needs before it works: connect when closed, then start the
    // default transaction when it is inactive.
    void prepareForWork();
    // Executes one statement in the default transaction, after prepareForWork().
    void execute(const QString& sql);

    // A statement of `transaction` prepared once per connection and kept: for a question the
    // program asks again and again in the user's transaction (a table's definition before its
    // select), so that only the first time costs a prepare. Prepared again after a reconnect.
    Statement& keptStatement(Transaction& transaction, const QString& sql);

    // Runs a read of the system tables in the metadata transaction, connecting first when closed,
    // and commits the transaction at once.
    void readMetadata(const std::function<void(Transaction&)>& read);

    // The dialect statements are prepared in: 3, or the database's own when that is lower.
    unsigned short sqlDialect() const { return sqlDialect_; }
    // The server's major version (3, 4, 5...), read at connect; 0 when it does not say.
    int serverMajorVersion() const { return serverMajorVersion_; }
    // The lc_ctype value of the connection (NONE when there was none), set by connect.
    const QString& characterSet() const { return characterSet_; }
    // The code page of all text that passes the connection.
    const TextCodec& codec() const { return codec_; }
    const TextCodec& systemCodec() const { return systemCodec_; }

    // Whether the client library reads the parameter block and the path in UTF-8 and writes its
    // messages so (decided by the locale, clientReadsUtf8()); else the system's 8-bit code page.
    bool clientReadsUtf8() const { return clientUtf8_; }

    ClientLibrary& library() const { return library_; }
    isc_db_handle* handle() { return &handle_; }
    // Asks the server to cancel the statement this connection is running; called from another
    // thread than the one waiting for it, which then fails with the server's error. Returns false
    // where the client library cannot cancel.
    bool cancelOperation();
    // Throws the error a failed client library call left in `status`.
    void check(const ISC_STATUS* status) const;

signals:
    void becameIdle();
    // The connection opened or closed, by whatever means and from whichever window.
    void connectedChanged(bool connected);

private:
    friend class Dataset;
    friend class Statement;
    friend class Transaction;
    friend class TransactionControl;

    std::exception_ptr closeDatasets();
    void commitTransactions();
    void rollBackTransactions();
    void detachOrDrop();
    void releaseStatements();
    void detach();
    void dropConnection();
    void readDatabaseInfo();

    ClientLibrary& library_;
    TextCodec systemCodec_;
    TextCodec codec_;
    QStringList parameters_;
    QString databaseName_;
    QString characterSet_ = QStringLiteral("NONE");
    bool clientUtf8_;
    bool loginPrompt_ = false;
    bool wireCompression_ = false;
    LoginPrompt loginHandler_;
    isc_db_handle handle_ = 0;
    unsigned short sqlDialect_ = 3;
    int busy_ = 0;
    // Counted also on the worker thread that runs a window's statement.
    std::atomic<quint64> writes_{0};
    int serverMajorVersion_ = 0;
    Transaction* defaultTransaction_ = nullptr;
    std::vector<Transaction*> transactions_;
    std::vector<Dataset*> datasets_;
    std::vector<Statement*> statements_;
    std::unique_ptr<Transaction> metadataTransaction_;
    std::unique_ptr<TransactionControl> transactionControl_;
    // Last, so that they go before what they use.
    std::map<std::pair<const Transaction*, QString>, std::unique_ptr<Statement>> keptStatements_;
};
