#include "db/Statement.h"

#include "db/Database.h"
#include "db/DatabaseError.h"
#include "db/Transaction.h"

#include <algorithm>

Statement::Statement(Database& database, Transaction& transaction)
    : database_(database), transaction_(transaction) {
    database_.statements_.push_back(this);
}

Statement::~Statement() {
    release();
    auto& list = database_.statements_;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

void Statement::prepare(const QString& sql) {
    transaction_.requireActive();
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
    if (status[0] == 1 && status[1] != 0) {
        const DatabaseError error =
            DatabaseError::fromStatus(lib, status, database_.codec(), database_.clientReadsUtf8());
        release();
        throw error;
    }
    type_ = readType();
    origins_.reset();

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
    columns_.allocateBuffer();
}

QString Statement::columnName(int index) {
    const XSQLVAR& var = columns_[index];
    // The descriptor's buffer holds a name and its terminating zero; the length the library
    // reports is the name's whole length, which may be more.
    constexpr qsizetype room = sizeof var.aliasname - 1;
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

// Asks the server one item of information about the statement into `buffer`; false when the
// answer holds another item.
bool Statement::readInfo(char item, char* buffer, short size) {
    ISC_STATUS_ARRAY status;
    database_.library().isc_dsql_sql_info(status, &handle_, 1, &item, size, buffer);
    database_.check(status);
    return buffer[0] == item;
}

int Statement::readType() {
    ClientLibrary& lib = database_.library();
    char buffer[16];
    if (!readInfo(isc_info_sql_stmt_type, buffer, sizeof buffer)) {
        return 0;
    }
    const auto length = static_cast<short>(lib.isc_vax_integer(buffer + 1, 2));
    return static_cast<int>(lib.isc_vax_integer(buffer + 3, length));
}

void Statement::execute() {
    if (!isPrepared()) {
        throw DatabaseError(QStringLiteral("Statement not prepared"));
    }
    if (type_ == StartTransaction) {
        throw DatabaseError(QStringLiteral("Not permitted"));
    }
    transaction_.requireActive();
    closeCursor();
    ClientLibrary& lib = database_.library();
    ISC_STATUS_ARRAY status;
    XSQLDA* input = parameters_.count() > 0 ? parameters_.get() : nullptr;
    if (isQuery() || columns_.count() == 0) {
        lib.isc_dsql_execute(status, transaction_.handle(), &handle_, SQLDA_VERSION1, input);
    } else {
        // A statement with output but no cursor (RETURNING, EXECUTE PROCEDURE) answers at once.
        lib.isc_dsql_execute2(status, transaction_.handle(), &handle_, SQLDA_VERSION1, input,
                              columns_.get());
    }
    database_.check(status);
    if (type_ == Commit || type_ == Rollback) {
        transaction_.markEnded();
    }
    cursorOpen_ = isQuery();
    cursorGeneration_ = transaction_.generation();
}

qint64 Statement::affectedRows() {
    ClientLibrary& lib = database_.library();
    char buffer[64];
    if (!readInfo(isc_info_sql_records, buffer, sizeof buffer)) {
        return 0;
    }
    // A list of counters, one per kind of change; this statement made one kind.
    qint64 count = 0;
    const char* entry = buffer + 3;
    const char* const end = buffer + sizeof buffer;
    while (entry + 3 <= end && *entry != isc_info_end) {
        const auto length = static_cast<short>(lib.isc_vax_integer(entry + 1, 2));
        if (entry + 3 + length > end) {
            break;
        }
        const char kind = *entry;
        if (kind == isc_info_req_insert_count || kind == isc_info_req_update_count ||
            kind == isc_info_req_delete_count) {
            count += lib.isc_vax_integer(entry + 3, length);
        }
        entry += 3 + length;
    }
    return count;
}

QString Statement::plan() {
    // A long plan does not fit a small buffer; the server then answers "truncated".
    for (short size = 1024; size > 0; size = size < 16384 ? static_cast<short>(size * 2) : 0) {
        QByteArray buffer(size, '\0');
        if (readInfo(isc_info_sql_get_plan, buffer.data(), size)) {
            const auto length = static_cast<unsigned short>(
                database_.library().isc_vax_integer(buffer.constData() + 1, 2));
            return database_.codec()
                .decode(QByteArrayView(buffer.constData() + 3, std::min<int>(length, size - 3)))
                .trimmed();
        }
        if (buffer[0] != isc_info_truncated) {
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
    if (result == 100) {
        return false;
    }
    database_.check(status);
    return true;
}

bool Statement::cursorOutlivedItsTransaction() const {
    return !transaction_.isActive() || transaction_.generation() != cursorGeneration_;
}

void Statement::closeCursor() {
    if (!cursorOpen_) {
        return;
    }
    cursorOpen_ = false;
    // The server closed it with the transaction (a commit, a COMMIT statement, a rollback).
    if (cursorOutlivedItsTransaction()) {
        return;
    }
    ISC_STATUS_ARRAY status;
    database_.library().isc_dsql_free_statement(status, &handle_, DSQL_close);
    database_.check(status);
}

void Statement::release() {
    cursorOpen_ = false;
    if (handle_ == 0) {
        return;
    }
    ISC_STATUS_ARRAY status;
    database_.library().isc_dsql_free_statement(status, &handle_, DSQL_drop);
    handle_ = 0;
}
