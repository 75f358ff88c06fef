#pragma once

#include "db/ClientLibrary.h"
#include "db/Database.h"
#include "db/Transaction.h"

#include <QStringList>
#include <QTemporaryDir>

#include <functional>

// The client library, loaded once for all tests of a program.
ClientLibrary& testLibrary();

// The private test server that scripts/test starts: "127.0.0.1/<port>" and its SYSDBA password.
// Throws when scripts/test did not announce one, so that a case needing it fails.
QString testServer();
QString testServerPassword();
// The private Firebird 4.0 server (scripts/firebird4-server), likewise; its databases live in
// its own root folder, which tests reach as testServer4Root().
QString testServer4();
QString testServer4Password();
QString testServer4Root();
// The private Firebird 5.0 server (../shared/firebird5/server, which scripts/test starts when that
// folder is there), likewise; its databases go into its data folder, testServer5Data().
// testServer5Present() tells whether scripts/test announced it, so that its cases can skip.
bool testServer5Present();
QString testServer5();
QString testServer5Password();
QString testServer5Data();

// A fresh database in a temporary folder, made from SQL statements (each committed on its own),
// removed again with this object. Embedded unless it is created on the test server.
struct TestDatabaseOptions {
    QString characterSet = QStringLiteral("WIN1250");
    unsigned short dialect = 3;
    bool onServer = false;
    bool onServer4 = false;
    bool onServer5 = false;
    QString fileName = QStringLiteral("test.fdb");
};

class TestDatabase {
public:
    using Options = TestDatabaseOptions;

    explicit TestDatabase(const QStringList& statements = {}, const Options& options = {});
    ~TestDatabase();

    // The database name to connect to: a local path, or the server, a colon and the path.
    QString name() const { return name_; }
    // The password that opens it (embedded access does not check passwords).
    QString password() const { return password_; }
    // A parameter list as the main window builds it; an empty character set leaves it out.
    QStringList parameters(const QString& characterSet = QStringLiteral("WIN1250")) const;

private:
    QTemporaryDir folder_;
    // The folder in the Firebird 4.0 server's root, seen from outside it, or in the Firebird 5.0
    // server's data folder; removed also when making the database fails.
    struct RemovedFolder {
        QString path;
        ~RemovedFolder();
    } serverFolder_;
    QString name_;
    QString password_;
};

// A second attachment to a test database with its own read-committed, no-wait transaction: what
// another user of the database sees.
class SecondConnection {
public:
    explicit SecondConnection(const TestDatabase& database,
                              const QString& characterSet = QStringLiteral("WIN1250"));

    // The first column of every row, as text.
    QStringList column(const QString& sql);
    void execute(const QString& sql);
    void commit();
    Database& database() { return database_; }

private:
    Database database_;
    Transaction transaction_;
};

// The message of the data-layer error that `action` throws, or "<no error>".
QString errorOf(const std::function<void()>& action);

// The text of a column of the current row of a statement (integers and text only).
class SqlDescriptor;
QString cellText(const Database& database, const SqlDescriptor& columns, int index);
