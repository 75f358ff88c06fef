/*
 * Takes one statement through the Firebird client library. prepare() obtains a handle, describes
 * columns and parameters and lays out the row buffer; after the parameters are bound, execute()
 * runs the statement, and fetch() overwrites that buffer with each row of a query. The type and
 * first keyword found by prepare() decide which library call execute() makes and whether it notes
 * a write. An open cursor is remembered with its transaction's generation, so that closeCursor()
 * can tell whether the server still has it.
 */
#include "db/Statement.h"

#include "db/Database.h"
#include "db/DatabaseError.h"
#include "db/RepresentableText.h"
#include "db/SqlCharacters.h"
#include "db/Transaction.h"

#include <algorithm>

Statement::Statement(Database& database, Transaction& transaction)
    : database_(database), transaction_(transaction) {
    // The connection keeps a bare pointer, so the destructor must take it out of the list again.
    database_.statements_.push_back(this);
}

Statement::~Statement() {
    release();
    auto& list = database_.statements_;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

// Both checks come before release(): when one throws, the statement prepared earlier stays usable.
void Statement::prepare(const QString& sql) {
    transaction_.requireActive();
    requireRepresentableStatement(database_, sql);
    release();
    ClientLibrary& lib = database_.library();
    ISC_STATUS_ARRAY status;
    lib.isc_dsql_allocate_statement(status, database_.handle(), &handle_);
    database_.check(status);

    // The length is an unsigned short; a longer text goes whole, as a null-terminated string
    // (length 0), and the server accepts or refuses it.
    const QByteArray text = database_.codec().encode(sql);
    const unsigned short length =
        text.size() <= 0xFFFF ? static_cast<unsigned short>(text.size()) : 0;
    lib.isc_dsql_prepare(status, transaction_.handle(), &handle_, length, text.constData(),
                         database_.sqlDialect(), nullptr);
    // The handle is already allocated here, and isPrepared() looks at nothing else. It is dropped
    // before the error is thrown, or a refused text would count as prepared.
    if (status[0] == 1 && status[1] != 0) {
        const DatabaseError error =
            DatabaseError::fromStatus(lib, status, database_.codec(), database_.clientReadsUtf8());
        release();
        throw error;
    }
    type_ = readType();
    // The type alone does not show a change: where UPDATE ... RETURNING is described as a query,
    // type_ is Select and only the first word tells.
    const QString keyword = leadingKeyword(sql);
    changesData_ = keyword == QLatin1String("INSERT") || keyword == QLatin1String("UPDATE") ||
                   keyword == QLatin1String("DELETE") || keyword == QLatin1String("MERGE");
    origins_.reset();
    // Stored only once the server has accepted the text, because prepareUnlessPrepared() compares
    // against it.
    sql_ = sql;

    // When there is too little room, the first call still reports how many variables there are.
    // With room for 1 and three columns, sqld is 3, resize() makes room for 3 and the second call
    // fills them in. The room is kept for later texts.
    const auto describe = [&](SqlDescriptor& descriptor, auto describeCall) {
        describeCall(status, &handle_, SQLDA_VERSION1, descriptor.get());
        database_.check(status);
        if (descriptor.needsResize()) {
            descriptor.resize();
            describeCall(status, &handle_, SQLDA_VERSION1, descriptor.get());
            database_.check(status);
        }
    };
    describe(columns_, lib.isc_dsql_describe);
    describe(parameters_, lib.isc_dsql_describe_bind);
    // Only the columns need this buffer; parameters get their memory as they are bound.
    columns_.allocateBuffer();
}

QString Statement::columnName(int index) {
    const XSQLVAR& var = columns_[index];
    // The descriptor's buffer holds a name and its terminating zero; the length the library
    // reports is the name's whole length, which may be more.
    constexpr qsizetype room = sizeof var.aliasname - 1;
    // With a 32-byte field the room is 31: a longer alias is looked up through columnOrigins(),
    // which asks the server once and keeps the answer until the next prepare.
    if (var.aliasname_length <= room) {
        return database_.codec().decode(QByteArrayView(var.aliasname, var.aliasname_length));
    }
    return columnOrigins().at(index).alias;
}

const std::vector<ColumnOrigin>& Statement::columnOrigins() {
    if (!origins_) {
        origins_ = readColumnOrigins(*this);
    }
    return *origins_;
}

void Statement::readInfo(const char* items, short itemsLength, char* buffer, short size) {
    ISC_STATUS_ARRAY status;
    database_.library().isc_dsql_sql_info(status, &handle_, itemsLength, items, size, buffer);
    database_.check(status);
}

InformationAnswer Statement::information(char item, short size) {
    QByteArray buffer(size, '\0');
    ISC_STATUS_ARRAY status;
    database_.library().isc_dsql_sql_info(status, &handle_, 1, &item, size, buffer.data());
    database_.check(status);
    return InformationAnswer(buffer);
}

// Gives 0, which is none of the Type values, when the server's answer lacks the item.
int Statement::readType() {
    const std::optional<InformationAnswer::Item> type =
        information(isc_info_sql_stmt_type, 16).find(isc_info_sql_stmt_type);
    return type ? static_cast<int>(type->integer()) : 0;
}

void Statement::execute() {
    if (!isPrepared()) {
        throw DatabaseError(QStringLiteral("Statement not prepared"));
    }
    // Refused before anything is touched, so a cursor that is open stays open.
    if (type_ == StartTransaction) {
        throw DatabaseError(QStringLiteral("Not permitted"));
    }
    transaction_.requireActive();
    // The server refuses to run a statement whose cursor is still open, so the previous run's
    // cursor goes first.
    closeCursor();
    affectedRows_.reset();
    ClientLibrary& lib = database_.library();
    ISC_STATUS_ARRAY status;
    XSQLDA* input = parameters_.count() > 0 ? parameters_.get() : nullptr;
    // An INSERT without RETURNING has no columns and takes the plain call; a query takes it too,
    // as its rows come through fetch(). In the other branch the single row is in columns() as soon
    // as the call returns.
    if (isQuery() || columns_.count() == 0) {
        lib.isc_dsql_execute(status, transaction_.handle(), &handle_, SQLDA_VERSION1, input);
    } else {
        // A statement with output but no cursor (RETURNING, EXECUTE PROCEDURE) answers at once.
        lib.isc_dsql_execute2(status, transaction_.handle(), &handle_, SQLDA_VERSION1, input,
                              columns_.get());
    }
    database_.check(status);
    // Only a Select that does not start with a changing keyword goes unreported; SELECT ... FOR
    // UPDATE and DDL count as writes too.
    if (type_ != Select || changesData_) {
        database_.noteWrite();
    }
    // Reached only when check() has not thrown, so a failed COMMIT does not mark the transaction
    // as ended.
    if (type_ == Commit || type_ == Rollback) {
        transaction_.markEnded();
    }
    cursorOpen_ = isQuery();
    cursorGeneration_ = transaction_.generation();
}

qint64 Statement::affectedRows() {
    if (!affectedRows_) {
        affectedRows_ = readAffectedRows();
    }
    return *affectedRows_;
}

// Adds up the insert, update and delete counters, so a MERGE that inserted 2 rows and updated 3
// gives 5. Other counters, such as rows read, are left out.
qint64 Statement::readAffectedRows() {
    const std::optional<InformationAnswer::Item> records =
        information(isc_info_sql_records, 64).find(isc_info_sql_records);
    if (!records) {
        return 0;
    }
    // A list of counters, one per kind of change; this statement made one kind.
    qint64 count = 0;
    const InformationAnswer counters = records->items();
    for (const InformationAnswer::Item& counter : counters.items()) {
        if (counter.code == isc_info_req_insert_count ||
            counter.code == isc_info_req_update_count ||
            counter.code == isc_info_req_delete_count) {
            count += counter.integer();
        }
    }
    return count;
}

QString Statement::plan() {
    // A long plan does not fit a small buffer; the server then answers "truncated".
    for (short size = 1024; size > 0; size = size < 16384 ? static_cast<short>(size * 2) : 0) {
        // Sizes run 1024, 2048, 4096, 8192, 16384 and then 0, which ends the loop; doubling 16384
        // would not fit a short. A plan too long for the last size comes back empty.
        const InformationAnswer answer = information(isc_info_sql_get_plan, size);
        if (const std::optional<InformationAnswer::Item> plan =
                answer.find(isc_info_sql_get_plan)) {
            return database_.codec().decode(plan->value).trimmed();
        }
        // A complete answer without a plan means there is none, so a larger buffer would not help.
        if (!answer.truncated()) {
            return {};
        }
    }
    return {};
}

bool Statement::fetch() {
    if (!cursorOpen_) {
        throw DatabaseError(QStringLiteral("Cursor is not open"));
    }
    ISC_STATUS_ARRAY status;
    const ISC_STATUS result =
        database_.library().isc_dsql_fetch(status, &handle_, SQLDA_VERSION1, columns_.get());
    // 100 is the library's code for "no more rows", not an error, so it is tested before check().
    // The cursor stays open until closeCursor(), execute() or release().
    if (result == 100) {
        return false;
    }
    database_.check(status);
    return true;
}

// Being active is not enough: a transaction that was committed and started again is active, but
// its generation differs from the one noted by execute().
bool Statement::cursorOutlivedItsTransaction() const {
    return !transaction_.isActive() || transaction_.generation() != cursorGeneration_;
}

void Statement::closeCursor() {
    if (!cursorOpen_) {
        return;
    }
    // Cleared before the server is asked, so that a failing close is not tried again.
    cursorOpen_ = false;
    // The server closed it with the transaction (a commit, a COMMIT statement, a rollback).
    if (cursorOutlivedItsTransaction()) {
        return;
    }
    ISC_STATUS_ARRAY status;
    database_.library().isc_dsql_free_statement(status, &handle_, DSQL_close);
    database_.check(status);
}

// A second call finds the handle 0 and does nothing. sql_ keeps its text, but isPrepared() is now
// false, so prepareUnlessPrepared() prepares it anew.
void Statement::release() {
    cursorOpen_ = false;
    if (handle_ == 0) {
        return;
    }
    ISC_STATUS_ARRAY status;
    database_.library().isc_dsql_free_statement(status, &handle_, DSQL_drop);
    handle_ = 0;
}
