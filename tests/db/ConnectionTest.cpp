/*
 * Connects to real test databases, both embedded and through a server, and checks the connection's
 * state, its error texts and the encoding of names, passwords and data. The fixture holds one
 * connection with its default transaction; a test sets the parameters and the database name,
 * connects, and reads table names or runs statements. Parameters and name can be set only while
 * the connection is closed, so loops disconnect before the next case. Tests that create a server
 * user drop it again at the end.
 */
#include "db/Database.h"
#include "db/DatabaseError.h"
#include "db/Metadata.h"
#include "db/Statement.h"
#include "db/Transaction.h"
#include "text/SystemCodePage.h"

#include "../support/TestDatabase.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>
#include <vector>

namespace {

class Connection : public testing::Test {
protected:
    // The transaction is built from the database, so it can be made the default only after both
    // members exist.
    Connection() { database.setDefaultTransaction(&shared); }

    void open(const TestDatabase& db, const QString& characterSet = QStringLiteral("WIN1250")) {
        database.setParameters(db.parameters(characterSet));
        database.setDatabaseName(db.name());
        database.connect();
    }

    Database database{testLibrary(), systemCodec(QLocale(QLocale::Polish))};
    // Has to stay below the database: members are built in order of declaration and destroyed in
    // reverse, so the transaction is gone before the connection it refers to.
    Transaction shared{database, Transaction::sharedParameterBlock()};
};

// Names in quotes keep their letter case, blanks and Polish letters, while the others are stored
// in capitals. The view is there to be left out of the list of tables.
const QStringList shopTables{
    "CREATE TABLE KLIENCI (ID INTEGER NOT NULL PRIMARY KEY, NAZWA VARCHAR(40), MIASTO VARCHAR(30))",
    "CREATE TABLE ADRESY (ID INTEGER)",
    "CREATE TABLE \"Zamówienia 2024\" (ID INTEGER)",
    "CREATE TABLE \"mała\" (ID INTEGER)",
    "CREATE VIEW V_KLIENCI AS SELECT ID, NAZWA FROM KLIENCI",
    "INSERT INTO KLIENCI VALUES (1, 'Łukasz Żółć', 'Kraków')",
};

} // namespace

TEST_F(Connection, ListsUserTablesSortedByTheServerWithoutViewsOrSystemTables) {
    TestDatabase db(shopTables);
    open(db);
    // Sorted by character code and not by the Polish alphabet: the capital Z comes before the
    // small m, so "mała" is last.
    EXPECT_EQ(readTableNames(database),
              QStringList({"ADRESY", "KLIENCI", "Zamówienia 2024", "mała"}));
    // Reading the list ran in the metadata transaction, which is committed again.
    EXPECT_FALSE(shared.isActive());
    EXPECT_FALSE(database.metadataTransaction().isActive());
    database.disconnect();
    EXPECT_FALSE(database.isConnected());
}

TEST_F(Connection, DatabaseWithoutUserTablesListsNothing) {
    TestDatabase db;
    open(db);
    EXPECT_TRUE(readTableNames(database).isEmpty());
}

TEST_F(Connection, MetadataReadConnectsAClosedConnection) {
    TestDatabase db(shopTables);
    database.setParameters(db.parameters());
    database.setDatabaseName(db.name());
    // Nothing has called connect yet; reading the list has to do it. Four tables are expected, as
    // the view does not count.
    EXPECT_EQ(readTableNames(database).size(), 4);
    EXPECT_TRUE(database.isConnected());
}

TEST_F(Connection, StatementDialectIsThreeOrTheDatabasesLower) {
    for (unsigned short dialect : {1, 3}) {
        // The database is created anew for each dialect and destroyed at the end of the pass, so
        // the connection has to be closed before that.
        TestDatabase db({}, {.characterSet = "WIN1250", .dialect = dialect});
        open(db);
        EXPECT_EQ(database.sqlDialect(), dialect);
        database.disconnect();
    }
}

TEST_F(Connection, CharacterSetDecidesTheCodePageOfAllText) {
    TestDatabase db(shopTables);
    struct Case {
        QString characterSet;
        QString connectionSet;
        QString codePage;
    };
    // Under NONE the server hands over the column's WIN1250 bytes, which the system code page
    // (Polish here) reads the same.
    const Case cases[] = {{"WIN1250", "WIN1250", "WINDOWS-1250"},
                          {"DOS852", "DOS852", "CP852"},
                          {"None", "None", "WINDOWS-1250"},
                          {"", "NONE", "WINDOWS-1250"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.characterSet.toStdString());
        open(db, c.characterSet);
        EXPECT_EQ(database.characterSet(), c.connectionSet);
        EXPECT_EQ(database.codec().name(), c.codePage);
        database.prepareForWork();
        Statement statement(database, shared);
        // Both columns go through the server's concatenation, so the text has to survive the
        // conversion to the connection's character set and back. The letters Ł, Ż, ó, ł and ć have
        // different bytes in WIN1250 and DOS852, so reading with the wrong code page would show.
        statement.prepare("SELECT NAZWA || ' / ' || MIASTO FROM KLIENCI");
        statement.execute();
        ASSERT_TRUE(statement.fetch());
        EXPECT_EQ(cellText(database, statement.columns(), 0), "Łukasz Żółć / Kraków");
        database.disconnect();
    }
}

TEST_F(Connection, FixedErrorsLeaveTheConnectionAsItWas) {
    TestDatabase db(shopTables);
    // No name has been set on this connection yet, so the error comes from the program's own check
    // and not from the server.
    EXPECT_EQ(errorOf([&] { database.connect(); }), "Database name is missing");
    EXPECT_FALSE(database.isConnected());

    open(db);
    const QStringList parameters = database.parameters();
    EXPECT_EQ(errorOf([&] { database.setParameters({}); }),
              "Cannot perform operation -- DB is currently open");
    EXPECT_EQ(errorOf([&] { database.setDatabaseName("other.fdb"); }),
              "Cannot perform operation -- DB is currently open");
    // The refused calls must not have changed anything, not even in part.
    EXPECT_EQ(database.parameters(), parameters);
    EXPECT_EQ(database.databaseName(), db.name());
    // Unlike the parameters and the name, the login prompt can be switched while the connection is
    // open.
    database.setLoginPrompt(true);
    EXPECT_TRUE(database.loginPrompt());
    database.connect(); // already open: nothing happens, no login dialog
    database.disconnect();
    database.disconnect(); // already closed: nothing happens
}

TEST_F(Connection, MissingDatabaseFileGivesTheServersText) {
    database.setParameters({"user_name=SYSDBA", "password=x"});
    // The second path has Polish letters, so it has to be encoded correctly on its way to the
    // client library and decoded correctly in the error text that quotes it.
    for (const QString path : {"/nonexistent/folder/db.fdb", "/nonexistent/Łódź/Kraków.fdb"}) {
        database.setDatabaseName(path);
        const QString error = errorOf([&] { database.connect(); });
        EXPECT_TRUE(
            error.startsWith("I/O error during \"open\" operation for file \"" + path + "\""))
            << error.toStdString();
        EXPECT_FALSE(database.isConnected());
    }
}

TEST_F(Connection, ServerTextsStoredInTheConnectionsCodePageAreReadInIt) {
    TestDatabase db(shopTables);
    open(db);
    database.prepareForWork();
    database.execute("CREATE EXCEPTION E_MIASTO 'Nie ma drogi do Łodzi'");
    // The new exception has to be committed before a later statement can raise it.
    shared.commit();
    // Only the start of the text is compared, as the server may add where in the block the
    // exception was raised. Number 1 is the first exception created in this new database.
    EXPECT_TRUE(errorOf([&] {
                    database.execute("EXECUTE BLOCK AS BEGIN EXCEPTION E_MIASTO; END");
                }).startsWith("exception 1\nE_MIASTO\nNie ma drogi do Łodzi\n"));
}

TEST_F(Connection, PolishUserPasswordAndPathConnectEmbeddedAndThroughTheServer) {
    const QStringList tables{"CREATE TABLE \"Miasta\" (ID INTEGER)"};
    TestDatabase embedded(tables, {.fileName = "Kraków żółć.fdb"});
    open(embedded);
    EXPECT_EQ(readTableNames(database), QStringList{"Miasta"});
    database.disconnect();

    TestDatabase remote(tables, {.onServer = true, .fileName = "Łódź gęś.fdb"});
    // The user is made through a UTF8 connection, so its password is stored from UTF-8.
    Database admin(testLibrary(), systemCodec(QLocale(QLocale::Polish)));
    // The administrator's connection has its own transaction, so creating and dropping the user
    // does not mix with the work of the connection under test.
    Transaction adminWork(admin, Transaction::sharedParameterBlock());
    admin.setDefaultTransaction(&adminWork);
    admin.setParameters(remote.parameters("UTF8"));
    admin.setDatabaseName(remote.name());
    // CREATE OR ALTER also succeeds if the user is left over from a run that was broken off before
    // its DROP USER.
    admin.execute("CREATE OR ALTER USER \"Łucja Żak\" PASSWORD 'żółw hasło' USING PLUGIN Srp");
    // The user has to be committed before another connection can log in with it.
    adminWork.commit();
    database.setParameters({"user_name=Łucja Żak", "password=żółw hasło", "lc_ctype=WIN1250"});
    database.setDatabaseName(remote.name());
    // The error is caught and compared rather than thrown, so that the test goes on to drop the
    // user even when connecting fails.
    const QString error = errorOf([&] { database.connect(); });
    EXPECT_EQ(error, "<no error>");
    if (database.isConnected()) {
        EXPECT_EQ(readTableNames(database), QStringList{"Miasta"});
        database.disconnect();
    }
    admin.execute("DROP USER \"Łucja Żak\" USING PLUGIN Srp");
    adminWork.commit();
}

// Programs started by a desktop session or a service often run in the C locale, and so does one
// whose environment names a locale that is not installed.
TEST(ConnectionInLocales, PolishUserPasswordAndPathConnectWhateverTheLocale) {
    const QStringList tables{"CREATE TABLE \"Miasta\" (ID INTEGER)"};
    TestDatabase embedded(tables, {.fileName = "Kraków żółć.fdb"});
    TestDatabase remote(tables, {.onServer = true, .fileName = "Łódź gęś.fdb"});
    {
        // This block ends the administrator's connection before the locale is changed, so the user
        // is created under the locale the tests were started with.
        Database admin(testLibrary(), systemCodec(QLocale(QLocale::Polish)));
        Transaction adminWork(admin, Transaction::sharedParameterBlock());
        admin.setDefaultTransaction(&adminWork);
        admin.setParameters(remote.parameters("UTF8"));
        admin.setDatabaseName(remote.name());
        admin.execute("CREATE OR ALTER USER \"Ewa Łęcka\" PASSWORD 'gęś hasło' USING PLUGIN Srp");
        adminWork.commit();
        admin.disconnect();
    }
    // Copied at once, because later calls of setlocale may overwrite the text the pointer leads
    // to.
    const std::string before = std::setlocale(LC_ALL, nullptr);
    // The locale names tried in turn; the one in force is the last that could be set.
    const std::pair<const char*, std::vector<const char*>> cases[] = {
        {"C.UTF-8", {"C.UTF-8"}},
        {"C", {"C"}},
        {"POSIX", {"POSIX"}},
        {"pl_PL.UTF-8 not installed", {"C", "pl_PL.UTF-8"}},
    };
    for (const auto& [name, locales] : cases) {
        SCOPED_TRACE(name);
        for (const char* locale : locales) {
            // A locale that is not installed makes setlocale return null and leave things as they
            // are. In the last case "C" is set first, so "C" stays in force, as in a program whose
            // environment names such a locale.
            std::setlocale(LC_ALL, locale);
        }
        // Made anew for each case and after the locale is set, so that whatever the connection
        // takes from the locale is taken from this one. The C locale's codec shows that user name
        // and path do not depend on a Polish system.
        Database database(testLibrary(), systemCodec(QLocale::c()));
        Transaction shared(database, Transaction::sharedParameterBlock());
        database.setDefaultTransaction(&shared);
        const std::pair<const TestDatabase*, QStringList> attachments[] = {
            {&embedded, embedded.parameters()},
            {&remote, {"user_name=Ewa Łęcka", "password=gęś hasło", "lc_ctype=WIN1250"}},
        };
        for (const auto& [db, parameters] : attachments) {
            database.setParameters(parameters);
            database.setDatabaseName(db->name());
            EXPECT_EQ(errorOf([&] { database.connect(); }), "<no error>")
                << db->name().toStdString();
            // A failed connection skips the reading but not the rest of the loop, so the other
            // cases still run and the user is dropped at the end.
            if (database.isConnected()) {
                EXPECT_EQ(readTableNames(database), QStringList{"Miasta"});
                database.disconnect();
            }
        }
    }
    // Restored before the clean-up, as the locale belongs to the whole process and would otherwise
    // carry over into later tests.
    std::setlocale(LC_ALL, before.c_str());
    Database admin(testLibrary(), systemCodec(QLocale(QLocale::Polish)));
    Transaction adminWork(admin, Transaction::sharedParameterBlock());
    admin.setDefaultTransaction(&adminWork);
    admin.setParameters(remote.parameters("UTF8"));
    admin.setDatabaseName(remote.name());
    admin.execute("DROP USER \"Ewa Łęcka\" USING PLUGIN Srp");
    adminWork.commit();
}

TEST_F(Connection, WrongPasswordOnTheServerGivesTheServersTextAndStaysClosed) {
    // Goes through the server, so that the password is really checked.
    TestDatabase db(shopTables, {.onServer = true});
    database.setParameters({"user_name=SYSDBA", "password=wrong", "lc_ctype=WIN1250"});
    database.setDatabaseName(db.name());
    EXPECT_EQ(errorOf([&] { database.connect(); }),
              "Your user name and password are not defined. Ask your database administrator to "
              "set up a Firebird login.");
    EXPECT_FALSE(database.isConnected());
    // The rejected values stay in the list as they were given.
    EXPECT_EQ(database.parameters(),
              QStringList({"user_name=SYSDBA", "password=wrong", "lc_ctype=WIN1250"}));
}

TEST_F(Connection, LoginPromptCredentialsTakeThePlaceOfTheList) {
    TestDatabase db(shopTables, {.onServer = true});
    QStringList asked;
    // The handler gets the database name and the user name from the list, as written there in
    // small letters. What it returns is used instead of the list, so connecting succeeds although
    // the list has a wrong password.
    database.setLoginHandler([&](const QString& name, const QString& user) {
        asked << name << user;
        return std::optional<LoginCredentials>({"SYSDBA", db.password()});
    });
    database.setLoginPrompt(true);
    database.setParameters({"user_name=sysdba", "password=wrong", "lc_ctype=WIN1250"});
    database.setDatabaseName(db.name());
    database.connect();
    EXPECT_TRUE(database.isConnected());
    EXPECT_EQ(asked, QStringList({db.name(), "sysdba"}));
    EXPECT_EQ(readTableNames(database).size(), 4);
}

TEST_F(Connection, CancelledLoginPromptLeavesTheConnectionClosed) {
    TestDatabase db(shopTables);
    // No value means that the user cancelled. The parameters alone would be enough to connect, so
    // the error can come only from the cancelled prompt.
    database.setLoginHandler([](const QString&, const QString&) { return std::nullopt; });
    database.setLoginPrompt(true);
    database.setParameters(db.parameters());
    database.setDatabaseName(db.name());
    EXPECT_EQ(errorOf([&] { database.connect(); }), "Operation cancelled at user's request");
    EXPECT_FALSE(database.isConnected());
}

TEST_F(Connection, RemoteStatementLeftOpenIsReleasedBeforeTheDisconnect) {
    TestDatabase db(shopTables, {.onServer = true});
    open(db);
    database.prepareForWork();
    Statement statement(database, shared);
    statement.prepare("SELECT ID FROM KLIENCI");
    statement.execute();
    // One fetched row leaves the cursor open on the server, which is the state in which the
    // disconnect has to cope with the statement.
    ASSERT_TRUE(statement.fetch());
    database.disconnect();
    // The Statement object outlives the connection here, so it must no longer count as prepared;
    // its destructor runs later, when there is no connection left to release it through.
    EXPECT_FALSE(statement.isPrepared());
}
