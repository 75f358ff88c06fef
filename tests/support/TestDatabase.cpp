/*
 * Creates throwaway databases for tests, embedded or on a server announced through environment
 * variables, and reads them back as text. TestDatabase picks a path and password from its options,
 * creates the file through the raw client API, detaches, then runs the given statements over a new
 * UTF-8 connection. SecondConnection attaches to the finished database by its name and parameters,
 * so it must be made after it and should go before it. Both use the one library object from
 * testLibrary().
 */
#include "TestDatabase.h"

#include "db/DatabaseError.h"
#include "db/Statement.h"
#include "text/SystemCodePage.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <stdexcept>
#include <string>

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
    // Unlike testServer() this does not throw when the variable is missing. TestDatabase asks for
    // the server first, so a missing one has already thrown there.
    return qEnvironmentVariable("LUMBRA_TEST_PASSWORD");
}

namespace {

QString requiredVariable(const char* name, const char* server = "Firebird 4.0") {
    const QString value = qEnvironmentVariable(name);
    // Unset and empty count alike as missing.
    if (value.isEmpty()) {
        throw std::runtime_error(std::string("no ") + server + " test server (" + name +
                                 "): run the tests through scripts/test");
    }
    return value;
}

} // namespace

QString testServer4() {
    return requiredVariable("LUMBRA_TEST_SERVER4");
}

QString testServer4Password() {
    return requiredVariable("LUMBRA_TEST_PASSWORD4");
}

QString testServer4Root() {
    return requiredVariable("LUMBRA_TEST_ROOT4");
}

bool testServer5Present() {
    return !qEnvironmentVariable("FB5_SERVER").isEmpty();
}

QString testServer5() {
    return requiredVariable("FB5_SERVER", "Firebird 5.0");
}

QString testServer5Password() {
    return requiredVariable("FB5_PASSWORD", "Firebird 5.0");
}

QString testServer5Data() {
    return requiredVariable("FB5_DATA", "Firebird 5.0");
}

TestDatabase::TestDatabase(const QStringList& statements, const Options& options) {
    QString path = folder_.filePath(options.fileName);
    if (options.onServer4) {
        // The server sees only its root: the database goes into a folder of the root's own
        // temporary folder that its server may write.
        const QString inRoot = QStringLiteral("/tmp/") + QFileInfo(folder_.path()).fileName();
        // One folder has two paths. With the root /srv/fb4 and a temporary folder named t-Ab12,
        // the test makes /srv/fb4/tmp/t-Ab12, while the server is told /tmp/t-Ab12/test.fdb.
        serverFolder_.path = testServer4Root() + inRoot;
        QDir().mkpath(serverFolder_.path);
        // Set explicitly because the umask narrows what mkpath() creates, which could keep a
        // server running as another user from writing here.
        QFile(serverFolder_.path)
            .setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                            QFileDevice::ExeOwner | QFileDevice::ReadOther |
                            QFileDevice::WriteOther | QFileDevice::ExeOther);
        path = inRoot + QLatin1Char('/') + options.fileName;
    } else if (options.onServer5) {
        // Where the server's own script keeps its databases, in a folder of this database's own.
        serverFolder_.path =
            testServer5Data() + QLatin1Char('/') + QFileInfo(folder_.path()).fileName();
        QDir().mkpath(serverFolder_.path);
        path = serverFolder_.path + QLatin1Char('/') + options.fileName;
    }
    // At most one of the flags should be set: here onServer wins, but the path above was chosen
    // from onServer4 and onServer5 alone. The server is looked up before its password.
    name_ = options.onServer    ? testServer() + QLatin1Char(':') + path
            : options.onServer4 ? testServer4() + QLatin1Char(':') + path
            : options.onServer5 ? testServer5() + QLatin1Char(':') + path
                                : path;
    password_ = options.onServer    ? testServerPassword()
                : options.onServer4 ? testServer4Password()
                : options.onServer5 ? testServer5Password()
                                    : QStringLiteral("masterkey");

    ClientLibrary& lib = testLibrary();
    // Name and password go into the statement unescaped, so neither may hold a single quote.
    // Passing all three to one arg() call keeps a %2 or %3 inside a value from being replaced in
    // turn.
    const QByteArray create =
        QStringLiteral("CREATE DATABASE '%1' USER 'SYSDBA' PASSWORD '%2' PAGE_SIZE 8192 "
                       "DEFAULT CHARACTER SET %3")
            .arg(name_, password_, options.characterSet)
            .toUtf8();
    ISC_STATUS_ARRAY status;
    // Both handles must start at zero; the call fills in the first with an attachment to the new
    // database.
    isc_db_handle handle = 0;
    isc_tr_handle transaction = 0;
    lib.isc_dsql_execute_immediate(status, &handle, &transaction, 0, create.constData(),
                                   options.dialect, nullptr);
    checkStatus(lib, status, TextCodec::utf8());
    // That attachment is given up so that the statements can run through one opened with
    // lc_ctype=UTF8.
    lib.isc_detach_database(status, &handle);
    checkStatus(lib, status, TextCodec::utf8());

    // The statements are UTF-8, so they run through a UTF8 connection.
    Database database(lib, TextCodec::utf8());
    // Declared after the database it refers to, so it is destroyed first.
    Transaction work(database, Transaction::sharedParameterBlock());
    database.setDefaultTransaction(&work);
    database.setParameters({QStringLiteral("user_name=SYSDBA"),
                            QStringLiteral("password=") + password_,
                            QStringLiteral("lc_ctype=UTF8")});
    database.setDatabaseName(name_);
    for (const QString& statement : statements) {
        database.execute(statement);
        // A later statement may use a table made by an earlier one, and Firebird finishes creating
        // it only at the commit.
        work.commit();
    }
    database.disconnect();
}

TestDatabase::~TestDatabase() = default;

TestDatabase::RemovedFolder::~RemovedFolder() {
    // The path stays empty for embedded databases and those on the first server. QDir takes an
    // empty path as the current directory, so without this check the tests' working directory
    // would be deleted.
    if (!path.isEmpty()) {
        QDir(path).removeRecursively();
    }
}

QStringList TestDatabase::parameters(const QString& characterSet) const {
    QStringList list{QStringLiteral("user_name=SYSDBA"), QStringLiteral("password=") + password_};
    if (!characterSet.isEmpty()) {
        list << QStringLiteral("lc_ctype=") + characterSet;
    }
    return list;
}

// The codec comes from the Polish locale whatever characterSet says, so another character set
// changes what the server sends but not how it is decoded here.
SecondConnection::SecondConnection(const TestDatabase& database, const QString& characterSet)
    : database_(testLibrary(), systemCodec(QLocale(QLocale::Polish))),
      transaction_(database_, Transaction::sharedParameterBlock()) {
    database_.setDefaultTransaction(&transaction_);
    database_.setParameters(database.parameters(characterSet));
    database_.setDatabaseName(database.name());
    database_.connect();
}

// Nothing is committed here, so the transaction stays as the query left it until commit() is
// called.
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
    // The lowest bit of sqltype only says that the column may be NULL: a nullable SQL_LONG arrives
    // as 497, and clearing the bit gives 496, the constant itself.
    switch (columns[index].sqltype & ~1) {
    case SQL_SHORT:
    case SQL_LONG:
    case SQL_INT64:
        return QString::number(columns.integer(index));
    default:
        return database.codec().decode(columns.value(index));
    }
}

// Only a DatabaseError becomes text. Other exceptions, such as the std::runtime_error for a server
// that was not announced, pass through and fail the test.
QString errorOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const DatabaseError& error) {
        return error.message();
    }
    return QStringLiteral("<no error>");
}
