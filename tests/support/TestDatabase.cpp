#include "TestDatabase.h"

#include "db/DatabaseError.h"
#include "db/Statement.h"
#include "text/SystemCodePage.h"

#include <stdexcept>

ClientLibrary& testLibrary() {
    static ClientLibrary library;
    return library;
}

QString testServer() {
    const QString server = qEnvironmentVariable("LUMBRA_TEST_SERVER");
    if (server.isEmpty()) {
        throw std::runtime_error("no test server: run the tests through scripts/test");
    }
    return server;
}

QString testServerPassword() {
    return qEnvironmentVariable("LUMBRA_TEST_PASSWORD");
}

TestDatabase::TestDatabase(const QStringList& statements, const Options& options) {
    const QString path = folder_.filePath(options.fileName);
    name_ = options.onServer ? testServer() + QLatin1Char(':') + path : path;
    password_ = options.onServer ? testServerPassword() : QStringLiteral("masterkey");

    ClientLibrary& lib = testLibrary();
    const QByteArray create =
        QStringLiteral("CREATE DATABASE '%1' USER 'SYSDBA' PASSWORD '%2' PAGE_SIZE 8192 "
                       "DEFAULT CHARACTER SET %3")
            .arg(name_, password_, options.characterSet)
            .toUtf8();
    ISC_STATUS_ARRAY status;
    isc_db_handle handle = 0;
    isc_tr_handle transaction = 0;
    lib.isc_dsql_execute_immediate(status, &handle, &transaction, 0, create.constData(),
                                   options.dialect, nullptr);
    checkStatus(lib, status, TextCodec::utf8());
    lib.isc_detach_database(status, &handle);
    checkStatus(lib, status, TextCodec::utf8());

    // The statements are UTF-8, so they run through a UTF8 connection.
    Database database(lib, TextCodec::utf8());
    Transaction work(database, Transaction::sharedParameterBlock());
    database.setDefaultTransaction(&work);
    database.setParameters({QStringLiteral("user_name=SYSDBA"),
                            QStringLiteral("password=") + password_,
                            QStringLiteral("lc_ctype=UTF8")});
    database.setDatabaseName(name_);
    for (const QString& statement : statements) {
        database.execute(statement);
        work.commit();
    }
    database.disconnect();
}

TestDatabase::~TestDatabase() = default;

QStringList TestDatabase::parameters(const QString& characterSet) const {
    QStringList list{QStringLiteral("user_name=SYSDBA"), QStringLiteral("password=") + password_};
    if (!characterSet.isEmpty()) {
        list << QStringLiteral("lc_ctype=") + characterSet;
    }
    return list;
}

SecondConnection::SecondConnection(const TestDatabase& database, const QString& characterSet)
    : database_(testLibrary(), systemCodec(QLocale(QLocale::Polish))),
      transaction_(database_, Transaction::sharedParameterBlock()) {
    database_.setDefaultTransaction(&transaction_);
    database_.setParameters(database.parameters(characterSet));
    database_.setDatabaseName(database.name());
    database_.connect();
}

QStringList SecondConnection::column(const QString& sql) {
    database_.prepareForWork();
    Statement statement(database_, transaction_);
    statement.prepare(sql);
    statement.execute();
    QStringList values;
    while (statement.fetch()) {
        values << cellText(database_, statement.columns(), 0);
    }
    return values;
}

void SecondConnection::execute(const QString& sql) {
    database_.execute(sql);
}

void SecondConnection::commit() {
    transaction_.commit();
}

QString cellText(const Database& database, const SqlDescriptor& columns, int index) {
    if (columns.isNull(index)) {
        return QStringLiteral("<null>");
    }
    switch (columns[index].sqltype & ~1) {
    case SQL_SHORT:
    case SQL_LONG:
    case SQL_INT64:
        return QString::number(columns.integer(index));
    default:
        return database.codec().decode(columns.value(index));
    }
}

QString errorOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const DatabaseError& error) {
        return error.message();
    }
    return QStringLiteral("<no error>");
}
