/*
 * Checks how a Database treats its shared default transaction: a statement that needs it starts
 * it, it carries changes unseen by others, and disconnect() commits it. The fixture works on the
 * connection under test, while a second connection reads or locks the same two accounts. The tests
 * also follow what fails on the way: a lock conflict, a refused SET TRANSACTION, a dataset that
 * reports a failed close and a commit stopped by a trigger, each with its own outcome for the
 * connection and the transaction.
 */
#include "db/Transaction.h"
#include "db/Database.h"
#include "db/DatabaseError.h"
#include "db/Metadata.h"
#include "db/Statement.h"
#include "db/Table.h"
#include "text/SystemCodePage.h"

#include "../support/TestDatabase.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

const QStringList accounts{
    "CREATE TABLE KONTA (ID INTEGER NOT NULL PRIMARY KEY, SALDO INTEGER)",
    "INSERT INTO KONTA VALUES (1, 100)",
    "INSERT INTO KONTA VALUES (2, 200)",
};

class SharedTransaction : public testing::Test {
protected:
    SharedTransaction() {
        database.setDefaultTransaction(&shared);
        database.setParameters(db.parameters());
        database.setDatabaseName(db.name());
        database.connect();
    }

    // Reads through the shared transaction, so the connection's own uncommitted changes show. An
    // ID without a row gives a null string, which differs from any balance.
    QString balanceHere(int id) {
        database.prepareForWork();
        Statement statement(database, shared);
        statement.prepare(QStringLiteral("SELECT SALDO FROM KONTA WHERE ID = %1").arg(id));
        statement.execute();
        return statement.fetch() ? cellText(database, statement.columns(), 0) : QString();
    }

    TestDatabase db{accounts};
    Database database{testLibrary(), systemCodec(QLocale(QLocale::Polish))};
    Transaction shared{database, Transaction::sharedParameterBlock()};
};

// A live table whose close fails, to make a disconnect fail.
class UnclosableTable : public Table {
public:
    using Table::Table;
    // The table is really closed before the throw, so a test can tell a reported failure from a
    // table left open.
    void close() override {
        Table::close();
        throw DatabaseError("close failed");
    }
};

} // namespace

TEST_F(SharedTransaction, ChangesBecomeVisibleToOthersOnlyAtDisconnect) {
    SecondConnection other(db);
    database.execute("UPDATE KONTA SET SALDO = 150 WHERE ID = 1");
    EXPECT_TRUE(shared.isActive());
    EXPECT_EQ(balanceHere(1), "150");
    EXPECT_EQ(other.column("SELECT SALDO FROM KONTA WHERE ID = 1"), QStringList{"100"});
    database.disconnect();
    EXPECT_FALSE(shared.isActive());
    EXPECT_EQ(other.column("SELECT SALDO FROM KONTA WHERE ID = 1"), QStringList{"150"});
}

TEST_F(SharedTransaction, ListingTablesStartsNoTransaction) {
    readTableNames(database);
    EXPECT_FALSE(shared.isActive());
    database.disconnect();
    EXPECT_FALSE(database.isConnected());
}

TEST_F(SharedTransaction, LockConflictFailsAtOnceAndReadsGiveTheCommittedVersion) {
    SecondConnection other(db);
    // Leaves the row locked by an uncommitted change. Both connections run in this one thread, so
    // a transaction that waited for the lock instead of failing would hang the test.
    other.execute("UPDATE KONTA SET SALDO = 999 WHERE ID = 2");
    try {
        database.execute("UPDATE KONTA SET SALDO = 250 WHERE ID = 2");
        FAIL() << "no lock conflict";
    } catch (const DatabaseError& error) {
        EXPECT_TRUE(error.message().startsWith(
            "deadlock\nupdate conflicts with concurrent update\nconcurrent transaction number is "))
            << error.message().toStdString();
        EXPECT_TRUE(error.hasEngineCode(isc_deadlock));
        EXPECT_EQ(error.sqlCode(), -913);
    }
    EXPECT_TRUE(shared.isActive());
    EXPECT_EQ(balanceHere(2), "200");
    // The transaction goes on: other rows can still be written.
    database.execute("UPDATE KONTA SET SALDO = 50 WHERE ID = 1");
    EXPECT_EQ(balanceHere(1), "50");
}

TEST_F(SharedTransaction, CommitOrRollbackStatementEndsTheSharedTransaction) {
    for (const char* ending : {"COMMIT", "ROLLBACK"}) {
        SCOPED_TRACE(ending);
        database.execute("UPDATE KONTA SET SALDO = SALDO + 1 WHERE ID = 1");
        Statement earlier(database, shared);
        // Prepared but not run before the transaction ends. It belongs to the old transaction, so
        // executing it later must fail rather than quietly join a new one.
        earlier.prepare("UPDATE KONTA SET SALDO = 0 WHERE ID = 2");

        database.execute(ending);
        EXPECT_FALSE(shared.isActive());
        EXPECT_EQ(errorOf([&] { earlier.execute(); }), "Transaction is not active");

        // The next statement starts a new transaction.
        database.execute("UPDATE KONTA SET SALDO = SALDO WHERE ID = 1");
        EXPECT_TRUE(shared.isActive());
    }
    SecondConnection other(db);
    // The COMMIT round makes 100 into 101; the ROLLBACK round makes 102 and takes it back, which
    // leaves 101.
    EXPECT_EQ(other.column("SELECT SALDO FROM KONTA WHERE ID = 1"), QStringList{"101"});
}

TEST_F(SharedTransaction, SetTransactionIsNotPermitted) {
    database.execute("UPDATE KONTA SET SALDO = 1 WHERE ID = 1");
    // The same handle afterwards, together with the uncommitted balance of 1, shows that the
    // statement was refused without ending the running transaction.
    const isc_tr_handle before = *shared.handle();
    EXPECT_EQ(errorOf([&] { database.execute("SET TRANSACTION READ ONLY"); }), "Not permitted");
    EXPECT_EQ(*shared.handle(), before);
    EXPECT_EQ(balanceHere(1), "1");
}

TEST_F(SharedTransaction, DisconnectClosesDatasetsBeforeEndingTheTransaction) {
    Table table(database);
    table.setTableName("KONTA");
    table.open();
    // Starts false, so the final check fails both when the transaction ended first and when no
    // close was announced.
    bool activeAtClose = false;
    QObject::connect(&table, &Dataset::stateChanged, [&] {
        if (!table.isOpen()) {
            activeAtClose = shared.isActive();
        }
    });
    database.execute("UPDATE KONTA SET SALDO = 7 WHERE ID = 1");
    database.disconnect();
    EXPECT_FALSE(table.isOpen());
    EXPECT_TRUE(activeAtClose);
    SecondConnection other(db);
    EXPECT_EQ(other.column("SELECT SALDO FROM KONTA WHERE ID = 1"), QStringList{"7"});
}

TEST_F(SharedTransaction, FailingDisconnectDropsTheConnectionAndPassesTheFirstError) {
    UnclosableTable table(database);
    table.setTableName("KONTA");
    table.open();
    database.execute("UPDATE KONTA SET SALDO = 8 WHERE ID = 1");
    // A dataset that fails to close doesn't stop disconnect(): the transaction is still committed
    // and the connection dropped, and the caller gets this error. A failing commit is treated
    // differently and keeps the connection, as the FailedCommit test shows.
    EXPECT_EQ(errorOf([&] { database.disconnect(); }), "close failed");
    EXPECT_FALSE(database.isConnected());
    EXPECT_FALSE(shared.isActive());
    EXPECT_FALSE(table.isOpen());
    // The other datasets are closed and the transaction committed all the same.
    SecondConnection other(db);
    EXPECT_EQ(other.column("SELECT SALDO FROM KONTA WHERE ID = 1"), QStringList{"8"});
    // A closed connection disconnects without a word.
    EXPECT_NO_THROW(database.disconnect());
}

TEST(FailedCommit, KeepsTheConnectionAndTheChangesUntilTriedAgainOrDiscarded) {
    // A commit-time trigger refuses every commit while BLOKADA holds a row.
    const QStringList guarded =
        accounts + QStringList{
                       "CREATE TABLE BLOKADA (ID INTEGER)",
                       "CREATE EXCEPTION E_BLOKADA 'Zatwierdzenie zabronione: blokada księgowań'",
                       "CREATE TRIGGER STRAZNIK ON TRANSACTION COMMIT AS BEGIN "
                       "IF (EXISTS (SELECT * FROM BLOKADA)) THEN EXCEPTION E_BLOKADA; END",
                   };
    // Each round needs a database of its own, as the first one commits its balance and would spoil
    // the 100 that the second expects to find.
    for (const bool tryAgain : {true, false}) {
        SCOPED_TRACE(tryAgain ? "try again" : "discard");
        TestDatabase db(guarded);
        Database database(testLibrary(), systemCodec(QLocale(QLocale::Polish)));
        Transaction shared(database, Transaction::sharedParameterBlock());
        database.setDefaultTransaction(&shared);
        database.setParameters(db.parameters());
        database.setDatabaseName(db.name());
        // No connect() was called; the first statement connects and starts the transaction.
        database.execute("UPDATE KONTA SET SALDO = 9 WHERE ID = 1");
        database.execute("INSERT INTO BLOKADA VALUES (1)");

        const QString error = errorOf([&] { database.disconnect(); });
        EXPECT_TRUE(error.startsWith("exception 1\nE_BLOKADA\nZatwierdzenie zabronione: blokada "
                                     "księgowań\n"))
            << error.toStdString();
        EXPECT_TRUE(database.isConnected());
        EXPECT_TRUE(shared.isActive());
        SecondConnection other(db);
        EXPECT_EQ(other.column("SELECT SALDO FROM KONTA WHERE ID = 1"), QStringList{"100"});

        if (tryAgain) {
            // Runs in the transaction that survived the failed commit, so the trigger finds no row
            // and the earlier SALDO = 9 is committed with it.
            database.execute("DELETE FROM BLOKADA");
            database.disconnect();
            EXPECT_EQ(other.column("SELECT SALDO FROM KONTA WHERE ID = 1"), QStringList{"9"});
        } else {
            // Gives up both pending changes. That is why BLOKADA is empty for the others as well:
            // its row was never committed.
            database.discard();
            EXPECT_EQ(other.column("SELECT SALDO FROM KONTA WHERE ID = 1"), QStringList{"100"});
            EXPECT_EQ(other.column("SELECT COUNT(*) FROM BLOKADA"), QStringList{"0"});
        }
        EXPECT_FALSE(database.isConnected());
        EXPECT_FALSE(shared.isActive());
    }
}

TEST_F(SharedTransaction, StatementsConnectAClosedConnectionAgain) {
    database.disconnect();
    // execute() does what the fixture did by hand: it connects with the parameters already set and
    // starts the shared transaction.
    database.execute("UPDATE KONTA SET SALDO = 3 WHERE ID = 2");
    EXPECT_TRUE(database.isConnected());
    EXPECT_TRUE(shared.isActive());
}
