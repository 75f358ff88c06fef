#include "db/Database.h"

#include "db/CharacterSet.h"
#include "db/DatabaseError.h"
#include "db/Dataset.h"
#include "db/InformationAnswer.h"
#include "db/ServerVersion.h"
#include "db/Statement.h"
#include "db/Transaction.h"
#include "db/TransactionControl.h"

namespace {

const QString dbIsOpen = QStringLiteral("Cannot perform operation -- DB is currently open");

} // namespace

Database::Database(ClientLibrary& library, TextCodec systemCodec, QObject* parent)
    : QObject(parent), library_(library), systemCodec_(systemCodec), codec_(systemCodec),
      clientUtf8_(::clientReadsUtf8()),
      metadataTransaction_(std::make_unique<Transaction>(*this, QByteArray())),
      transactionControl_(std::make_unique<TransactionControl>(*this)) {}

Database::~Database() {
    // Nobody is told of a connection that goes with its object.
    transactionControl_->blockSignals(true);
    blockSignals(true);
    if (isConnected()) {
        dropConnection();
    }
}

void Database::setDefaultTransaction(Transaction* transaction) {
    if (defaultTransaction_ != nullptr) {
        defaultTransaction_->setEndListener({});
    }
    defaultTransaction_ = transaction;
    if (transaction != nullptr) {
        transaction->setEndListener([this] { transactionControl_->sharedTransactionEnded(); });
    }
}

void Database::setParameters(const QStringList& parameters) {
    if (isConnected()) {
        throw DatabaseError(dbIsOpen);
    }
    parameters_ = parameters;
}

void Database::setDatabaseName(const QString& name) {
    if (isConnected()) {
        throw DatabaseError(dbIsOpen);
    }
    databaseName_ = name;
}

void Database::check(const ISC_STATUS* status) const {
    checkStatus(library_, status, codec_, clientUtf8_);
}

Database::BusyMark::BusyMark(Database& database) : database_(database) {
    ++database_.busy_;
}

Database::BusyMark::~BusyMark() {
    if (--database_.busy_ == 0) {
        emit database_.becameIdle();
    }
}

bool Database::cancelOperation() {
    if (library_.fb_cancel_operation == nullptr || handle_ == 0) {
        return false;
    }
    ISC_STATUS_ARRAY status;
    library_.fb_cancel_operation(status, &handle_, fb_cancel_raise);
    return status[1] == 0;
}

void Database::connect() {
    if (isConnected()) {
        return;
    }
    if (databaseName_.isEmpty()) {
        throw DatabaseError(QStringLiteral("Database name is missing"));
    }
    std::optional<LoginCredentials> login;
    if (loginPrompt_) {
        const QString userName =
            parameterValue(parameters_, QStringLiteral("user_name")).value_or(QString());
        login = loginHandler_ ? loginHandler_(databaseName_, userName) : std::nullopt;
        if (!login) {
            throw DatabaseError(QStringLiteral("Operation cancelled at user's request"));
        }
    }
    // The strings and the path go in the encoding the client library reads.
    const TextCodec strings = clientUtf8_ ? TextCodec::utf8() : systemCodec_;
    QByteArray block = connectionParameterBlock(parameters_, strings, login) + newTypesAsTextItem();
    if (wireCompression_) {
        const QByteArray setting("WireCompression=true");
        block += static_cast<char>(isc_dpb_config);
        block += static_cast<char>(setting.size());
        block += setting;
    }
    const QString characterSet = characterSetOf(parameters_);
    const TextCodec codec = codecForCharacterSet(characterSet, systemCodec_);

    const QByteArray name = strings.encode(databaseName_);
    ISC_STATUS_ARRAY status;
    library_.isc_attach_database(status, static_cast<short>(name.size()), name.constData(),
                                 &handle_, static_cast<short>(block.size()), block.constData());
    checkStatus(library_, status, systemCodec_, clientUtf8_);
    characterSet_ = characterSet;
    codec_ = codec;
    try {
        readDatabaseInfo();
    } catch (...) {
        dropConnection();
        throw;
    }
    emit connectedChanged(true);
}

// The dialect and the server's version in one question: one round trip to the server.
void Database::readDatabaseInfo() {
    const char items[] = {isc_info_db_sql_dialect, isc_info_firebird_version};
    char buffer[512];
    ISC_STATUS_ARRAY status;
    library_.isc_database_info(status, &handle_, sizeof items, items, sizeof buffer, buffer);
    check(status);
    const InformationAnswer answer(QByteArrayView(buffer, sizeof buffer));
    const std::optional<InformationAnswer::Item> dialect = answer.find(isc_info_db_sql_dialect);
    sqlDialect_ =
        static_cast<unsigned short>(std::clamp<qint64>(dialect ? dialect->integer() : 1, 1, 3));
    serverMajorVersion_ = 0;
    if (const std::optional<InformationAnswer::Item> version =
            answer.find(isc_info_firebird_version)) {
        // The item as the server sent it: its code, a two-byte length and its value.
        QByteArray item(1, isc_info_firebird_version);
        item.append(static_cast<char>(version->value.size() & 0xFF));
        item.append(static_cast<char>((version->value.size() >> 8) & 0xFF));
        item.append(version->value);
        serverMajorVersion_ = majorVersionOf(item);
    }
}

void Database::disconnect() {
    if (!isConnected()) {
        return;
    }
    const std::exception_ptr closing = closeDatasets();
    commitTransactions();
    transactionControl_->disconnected();
    detachOrDrop();
    if (closing) {
        std::rethrow_exception(closing);
    }
}

void Database::discard() {
    if (!isConnected()) {
        return;
    }
    closeDatasets();
    rollBackTransactions();
    transactionControl_->disconnected();
    detachOrDrop();
}

// The transactions have ended: the statements go, then the attachment; a failed detach still
// leaves the connection closed.
void Database::detachOrDrop() {
    releaseStatements();
    try {
        detach();
    } catch (...) {
        dropConnection();
        throw;
    }
}

// Ends what is left silently: for a connection that goes whatever happens (a failed detach, a
// failed start, the end of this object).
void Database::dropConnection() {
    closeDatasets();
    for (Transaction* transaction : transactions_) {
        if (transaction->isActive()) {
            ISC_STATUS_ARRAY status;
            if (library_.isc_commit_transaction(status, transaction->handle()) != 0) {
                library_.isc_rollback_transaction(status, transaction->handle());
            }
            transaction->markEnded();
        }
    }
    transactionControl_->disconnected();
    releaseStatements();
    ISC_STATUS_ARRAY status;
    library_.isc_detach_database(status, &handle_);
    handle_ = 0;
    emit connectedChanged(false);
}

// Every dataset is closed; the first error is handed back for the caller to pass on.
std::exception_ptr Database::closeDatasets() {
    transactionControl_->rememberBeforeDisconnect();
    std::exception_ptr first;
    // A dataset may go away while another closes, so work on a copy and check each one.
    const std::vector<Dataset*> datasets = datasets_;
    for (Dataset* dataset : datasets) {
        // A closed one is left alone: closing it again would tell it to stay closed.
        if (std::find(datasets_.begin(), datasets_.end(), dataset) == datasets_.end() ||
            !dataset->isOpen()) {
            continue;
        }
        try {
            dataset->close();
        } catch (...) {
            if (!first) {
                first = std::current_exception();
            }
        }
    }
    return first;
}

// Stops at the first commit that fails; that transaction and those after it stay active.
void Database::commitTransactions() {
    for (Transaction* transaction : transactions_) {
        if (transaction->isActive()) {
            transaction->commit();
        }
    }
}

// A rollback that fails leaves nothing to keep: the server ends the transaction when the
// connection goes.
void Database::rollBackTransactions() {
    for (Transaction* transaction : transactions_) {
        if (transaction->isActive()) {
            ISC_STATUS_ARRAY status;
            library_.isc_rollback_transaction(status, transaction->handle());
            transaction->markEnded();
        }
    }
}

void Database::releaseStatements() {
    // A statement still allocated when the connection detaches makes the client library crash
    // in its own shutdown, so every handle goes first.
    for (Statement* statement : statements_) {
        statement->release();
    }
}

void Database::detach() {
    ISC_STATUS_ARRAY status;
    library_.isc_detach_database(status, &handle_);
    check(status);
    emit connectedChanged(false);
}

void Database::prepareForWork() {
    connect();
    if (defaultTransaction_ == nullptr) {
        throw DatabaseError(QStringLiteral("Transaction not assigned"));
    }
    defaultTransaction_->startIfInactive();
}

void Database::execute(const QString& sql) {
    prepareForWork();
    Statement statement(*this, *defaultTransaction_);
    statement.prepare(sql);
    statement.execute();
}

Statement& Database::keptStatement(Transaction& transaction, const QString& sql) {
    std::unique_ptr<Statement>& kept = keptStatements_[{&transaction, sql}];
    if (!kept) {
        kept = std::make_unique<Statement>(*this, transaction);
    }
    if (!kept->isPrepared()) {
        kept->prepare(sql);
    }
    return *kept;
}

void Database::readMetadata(const std::function<void(Transaction&)>& read) {
    connect();
    Transaction& transaction = *metadataTransaction_;
    transaction.startIfInactive();
    try {
        read(transaction);
    } catch (...) {
        ISC_STATUS_ARRAY status;
        library_.isc_rollback_transaction(status, transaction.handle());
        transaction.markEnded();
        throw;
    }
    transaction.commit();
}
