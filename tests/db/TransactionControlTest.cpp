/*
 * Checks, against a live test database, how the object behind transactionControl() commits, rolls
 * back, undoes and restarts the shared transaction while tables and a query are open on it. The
 * fixture connects but leaves the datasets closed; a test opens what it needs, makes changes
 * through a dataset or by plain SQL, and then calls the control. The results are read from the
 * datasets' rows, the control's count of pending changes and a second connection. That second view
 * separates work merely written in the transaction from work really committed.
 */
#include "db/TransactionControl.h"
#include "db/Database.h"
#include "db/DatabaseError.h"
#include "db/Query.h"
#include "db/Statement.h"
#include "db/Table.h"
#include "db/Transaction.h"
#include "text/SystemCodePage.h"

#include "../support/TestDatabase.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// The tests lean on these exact rows: ID 1 to 4 sit at indexes 0 to 3 of the table and at 3 to 0
// in the query, which sorts by ID descending. Adding or renumbering people shifts the indexes
// given to moveTo().
const QStringList people{
    "CREATE TABLE OSOBY (ID INTEGER NOT NULL PRIMARY KEY, NAZWA VARCHAR(20), MIASTO VARCHAR(20))",
    "INSERT INTO OSOBY VALUES (1, 'Anna', 'Kraków')",
    "INSERT INTO OSOBY VALUES (2, 'Bartek', 'Łódź')",
    "INSERT INTO OSOBY VALUES (3, 'Celina', 'Gdańsk')",
    "INSERT INTO OSOBY VALUES (4, 'Darek', 'Opole')",
    "CREATE TABLE KRAJE (KOD CHAR(2) NOT NULL PRIMARY KEY, NAZWA VARCHAR(20))",
    "INSERT INTO KRAJE VALUES ('PL', 'Polska')",
    "INSERT INTO KRAJE VALUES ('CZ', 'Czechy')",
    // A commit-time trigger refuses every commit while BLOKADA holds a row.
    "CREATE TABLE BLOKADA (ID INTEGER)",
    "CREATE EXCEPTION E_BLOKADA 'Zatwierdzenie zabronione'",
    "CREATE TRIGGER STRAZNIK ON TRANSACTION COMMIT AS BEGIN "
    "IF (EXISTS (SELECT * FROM BLOKADA)) THEN EXCEPTION E_BLOKADA; END",
};

// Counts what the views of a dataset hear, and whether they heard it while on hold.
struct ViewLog {
    // heldAtReset can only fall: one reset begun outside a hold turns it false for good. It also
    // stays true when no reset comes at all, so a test has to check resetsBegun as well.
    explicit ViewLog(Dataset& dataset) {
        QObject::connect(&dataset, &Dataset::aboutToReset, [this, &dataset] {
            ++resetsBegun;
            heldAtReset = heldAtReset && dataset.isOnHold();
        });
        QObject::connect(&dataset, &Dataset::wasReset, [this] { ++resetsEnded; });
    }
    int resetsBegun = 0;
    int resetsEnded = 0;
    bool heldAtReset = true;
};

class TransactionControlTest : public testing::Test {
protected:
    TransactionControlTest() {
        database.setDefaultTransaction(&shared);
        database.setParameters(db.parameters());
        database.setDatabaseName(db.name());
        database.connect();
        people_.setTableName("OSOBY");
        countries.setTableName("KRAJE");
        query.setSql("SELECT NAZWA FROM OSOBY ORDER BY ID DESC");
    }

    TransactionControl& control() { return database.transactionControl(); }

    // Reads the value as the dataset shows it, unposted text included: during an edit it gives the
    // typed text, not the stored one. Column 0 is the key in the two tables and NAZWA in the
    // query.
    QString current(Dataset& dataset, int column = 0) {
        return dataset.valueText(dataset.currentRow(), column);
    }

    QStringList committed(const QString& sql) {
        SecondConnection other(db);
        return other.column(sql);
    }

    // Declaration order matters: the transaction and the datasets are built on database, so they
    // must be created after it and destroyed before it, and the test database goes last.
    TestDatabase db{people};
    Database database{testLibrary(), systemCodec(QLocale(QLocale::Polish))};
    Transaction shared{database, Transaction::sharedParameterBlock()};
    Table people_{database};
    Table countries{database};
    Query query{database};
};

TEST_F(TransactionControlTest, CommitPostsRowsInEditingAndEveryDatasetReturnsToItsRow) {
    people_.open();
    countries.open();
    query.open();
    ViewLog peopleViews(people_), queryViews(query);
    people_.moveTo(2);
    people_.setText(1, "Cecylia");
    countries.append();
    countries.setText(0, "SK");
    countries.setText(1, "Słowacja");
    // Index 1 of the descending query is ID 3, the very person being edited in the table, so the
    // name read from the query after the commit proves that it was run again.
    query.moveTo(1);
    const quint64 before = shared.generation();

    control().commit();

    EXPECT_EQ(committed("SELECT NAZWA FROM OSOBY WHERE ID = 3"), QStringList{"Cecylia"});
    EXPECT_EQ(committed("SELECT NAZWA FROM KRAJE WHERE KOD = 'SK'"), QStringList{"Słowacja"});
    EXPECT_TRUE(shared.isActive());
    EXPECT_GT(shared.generation(), before);
    EXPECT_EQ(people_.state(), Dataset::State::Browse);
    EXPECT_EQ(current(people_), "3");
    EXPECT_EQ(current(people_, 1), "Cecylia");
    EXPECT_EQ(current(countries), "SK");
    EXPECT_EQ(query.currentRow(), 1);
    EXPECT_EQ(current(query), "Cecylia");
    EXPECT_EQ(control().pendingChanges(), 0);
    EXPECT_FALSE(control().canUndo());
    for (const ViewLog* log : {&peopleViews, &queryViews}) {
        EXPECT_EQ(log->resetsBegun, log->resetsEnded);
        EXPECT_GE(log->resetsBegun, 1);
        EXPECT_TRUE(log->heldAtReset);
    }
    // The datasets work on the new transaction.
    people_.setText(1, "Cela");
    people_.post();
    EXPECT_EQ(control().pendingChanges(), 1);
}

TEST_F(TransactionControlTest, AFailingPostStopsTheCommitBeforeAnythingEnds) {
    people_.open();
    countries.open();
    people_.setText(1, "Ania");
    people_.post();
    countries.append();
    // Only NAZWA is filled. KOD is NOT NULL, so the post that commit() makes first fails here,
    // before the transaction is touched.
    countries.setText(1, "bez kodu");
    const quint64 before = shared.generation();

    EXPECT_EQ(errorOf([&] { control().commit(); }), "Field 'KOD' must have a value");

    EXPECT_EQ(shared.generation(), before);
    EXPECT_EQ(countries.state(), Dataset::State::Insert);
    // The one change is the posted Ania. The row that failed to post isn't counted, and it stays
    // in the Insert state with its text.
    EXPECT_EQ(control().pendingChanges(), 1);
    EXPECT_EQ(committed("SELECT NAZWA FROM OSOBY WHERE ID = 1"), QStringList{"Anna"});
}

TEST_F(TransactionControlTest, ACommitTheServerRefusesKeepsEverythingInPlace) {
    people_.open();
    people_.moveTo(1);
    people_.setText(1, "Bogdan");
    people_.post();
    database.execute("INSERT INTO BLOKADA VALUES (1)");

    EXPECT_TRUE(errorOf([&] { control().commit(); }).contains("Zatwierdzenie zabronione"));

    EXPECT_TRUE(shared.isActive());
    EXPECT_EQ(current(people_, 1), "Bogdan");
    // Two statements ran but one change is counted, the posted row. The insert into BLOKADA went
    // through database.execute(), which adds nothing to the control's count.
    EXPECT_EQ(control().pendingChanges(), 1);
    EXPECT_EQ(committed("SELECT NAZWA FROM OSOBY WHERE ID = 2"), QStringList{"Bartek"});
    // Once the cause is gone the same changes commit.
    database.execute("DELETE FROM BLOKADA");
    control().commit();
    EXPECT_EQ(committed("SELECT NAZWA FROM OSOBY WHERE ID = 2"), QStringList{"Bogdan"});
}

TEST_F(TransactionControlTest, RollbackCancelsRowsInEditingAndForgetsEveryChange) {
    people_.open();
    countries.open();
    query.open();
    people_.moveTo(3);
    people_.setText(1, "Dorota");
    people_.post();
    countries.append();
    countries.setText(0, "SK");
    countries.post();
    people_.moveTo(1);
    people_.setText(1, "niepotwierdzone");
    query.moveTo(2);

    control().rollback();

    EXPECT_EQ(people_.state(), Dataset::State::Browse);
    EXPECT_EQ(current(people_), "2");
    EXPECT_EQ(current(people_, 1), "Bartek");
    people_.moveTo(3);
    EXPECT_EQ(current(people_, 1), "Darek");
    // The inserted row is gone; the row at its place is current.
    EXPECT_EQ(countries.rowCount(), 2);
    EXPECT_EQ(current(countries), "PL");
    EXPECT_EQ(query.currentRow(), 2);
    EXPECT_EQ(control().pendingChanges(), 0);
    EXPECT_EQ(committed("SELECT COUNT(*) FROM KRAJE"), QStringList{"2"});
}

TEST_F(TransactionControlTest, UndoTakesBackPostsDeletesAndStatementsOneByOne) {
    people_.open();
    countries.open();
    query.open();
    people_.setText(1, "Ala");
    people_.post();
    countries.moveTo(1);
    countries.deleteRow();
    query.close();
    query.setSql("UPDATE OSOBY SET MIASTO = 'Wrocław'");
    query.execute();
    // A statement that changed nothing is no change.
    query.setSql("DELETE FROM OSOBY WHERE ID = 99");
    query.execute();
    people_.moveTo(2);
    people_.setText(1, "w edycji");
    // The post, the delete and the UPDATE make three. The DELETE for ID 99 hit no row, and the
    // text being typed isn't posted yet.
    EXPECT_EQ(control().pendingChanges(), 3);

    const QStringList expected{"Polecenie SQL", "Usunięcie wiersza z KRAJE",
                               "Zmiana wiersza w OSOBY"};
    for (const QString& step : expected) {
        EXPECT_EQ(control().undoDescription(), step);
        control().undo();
    }
    EXPECT_FALSE(control().canUndo());
    EXPECT_EQ(control().pendingChanges(), 0);
    EXPECT_FALSE(control().pendingSince().isValid());
    EXPECT_EQ(errorOf([&] { control().undo(); }), "Nothing to undo");

    // The windows show the rows as they are again; the row in editing stays so.
    countries.last();
    EXPECT_EQ(countries.rowCount(), 2);
    EXPECT_EQ(people_.valueText(0, 1), "Anna");
    EXPECT_EQ(people_.valueText(0, 2), "Kraków");
    EXPECT_EQ(people_.state(), Dataset::State::Edit);
    EXPECT_EQ(current(people_), "3");
    EXPECT_EQ(current(people_, 1), "w edycji");
    people_.post();
    control().commit();
    // The edit of ID 3 began after the UPDATE had set MIASTO to Wrocław. Gdańsk in the result
    // shows that posting the edited row after the undo didn't bring the undone city back.
    EXPECT_EQ(committed("SELECT NAZWA || MIASTO FROM OSOBY ORDER BY ID"),
              (QStringList{"AnnaKraków", "BartekŁódź", "w edycjiGdańsk", "DarekOpole"}));
}

TEST_F(TransactionControlTest, UndoKeepsTheLatestStepsAndTheOlderChangesStay) {
    people_.open();
    // Five posts more than can be undone. Each writes its own number into MIASTO of ID 1, so the
    // text tells which post the row stands at.
    const int posts = TransactionControl::undoDepth + 5;
    for (int i = 1; i <= posts; ++i) {
        people_.setText(2, QString::number(i));
        people_.post();
    }
    EXPECT_EQ(control().pendingChanges(), posts);
    while (control().canUndo()) {
        control().undo();
    }
    // The undos take back posts undoDepth + 5 down to 6, which leaves the row at "5". The first
    // five have dropped out of the steps that can be undone but are still in the transaction, so
    // they count as pending and get committed.
    EXPECT_EQ(control().pendingChanges(), 5);
    EXPECT_EQ(current(people_, 2), "5");
    control().commit();
    EXPECT_EQ(committed("SELECT MIASTO FROM OSOBY WHERE ID = 1"), QStringList{"5"});
}

TEST_F(TransactionControlTest, AfterACommitNothingCanBeUndone) {
    people_.open();
    people_.setText(1, "Ala");
    people_.post();
    EXPECT_TRUE(control().canUndo());
    control().commit();
    EXPECT_FALSE(control().canUndo());
    EXPECT_EQ(errorOf([&] { control().undo(); }), "Nothing to undo");
    EXPECT_EQ(committed("SELECT NAZWA FROM OSOBY WHERE ID = 1"), QStringList{"Ala"});
}

TEST_F(TransactionControlTest, PendingChangesAreDatedByTheFirst) {
    QDateTime now(QDate(2026, 12, 15), QTime(9, 41));
    control().setClock([&] { return now; });
    int told = 0;
    QObject::connect(&control(), &TransactionControl::changed, [&] { ++told; });
    people_.open();
    people_.setText(1, "Ala");
    people_.post();
    now = now.addSecs(3600);
    people_.deleteRow();
    EXPECT_EQ(control().pendingChanges(), 2);
    // The delete came at 10:41, an hour after the post, but the date stays at 9:41 because it
    // belongs to the oldest pending change.
    EXPECT_EQ(control().pendingSince(), QDateTime(QDate(2026, 12, 15), QTime(9, 41)));
    EXPECT_GE(told, 2);
    control().rollback();
    EXPECT_EQ(control().pendingChanges(), 0);
    EXPECT_FALSE(control().pendingSince().isValid());
}

TEST_F(TransactionControlTest, CommitAndRollbackStatementsCanActAsTheControls) {
    people_.open();
    people_.moveTo(2);
    // The order of the rounds matters. COMMIT goes first and stores its own name as NAZWA;
    // ROLLBACK then has to leave it there, so one final read covers both.
    for (const auto& [ending, type] :
         {std::pair{"COMMIT", Statement::Commit}, std::pair{"ROLLBACK", Statement::Rollback}}) {
        SCOPED_TRACE(ending);
        people_.setText(1, ending);
        control().runTransactionStatement(type, QString::fromLatin1(ending));
        EXPECT_TRUE(shared.isActive());
        EXPECT_EQ(current(people_), "3");
        people_.next();
        EXPECT_EQ(current(people_), "4");
        people_.prior();
    }
    // The COMMIT posted the row in editing first; the ROLLBACK cancelled it.
    EXPECT_EQ(committed("SELECT NAZWA FROM OSOBY WHERE ID = 3"), QStringList{"COMMIT"});
}

TEST_F(TransactionControlTest, DatasetsComeBackAfterAStatementEndedTheTransactionBehindThem) {
    people_.open();
    query.open();
    people_.moveTo(1);
    query.moveTo(3);
    people_.setText(1, "Bolek");
    people_.post();
    // Ends the transaction past the control. The count of pending changes drops to 0 by itself,
    // before restartIfEnded() is called.
    database.execute("COMMIT");
    EXPECT_FALSE(shared.isActive());
    EXPECT_EQ(control().pendingChanges(), 0);

    control().restartIfEnded();

    EXPECT_TRUE(shared.isActive());
    EXPECT_EQ(current(people_, 1), "Bolek");
    EXPECT_EQ(query.currentRow(), 3);
    people_.last();
    EXPECT_EQ(current(people_), "4");
    // Nothing to do the second time.
    ViewLog views(people_);
    control().restartIfEnded();
    // The log was connected after the first restart, so a single reset here would mean that a
    // running transaction had been restarted.
    EXPECT_EQ(views.resetsBegun, 0);
}

TEST_F(TransactionControlTest, KeepingTheConnectionAfterAFailedDisconnectReopensTheDatasets) {
    people_.open();
    query.open();
    people_.moveTo(2);
    query.moveTo(1);
    // Makes the commit inside disconnect() fail. By then the datasets are already closed while the
    // connection stays, which is the state reopenClosedByDisconnect() starts from.
    database.execute("INSERT INTO BLOKADA VALUES (1)");
    EXPECT_FALSE(errorOf([&] { database.disconnect(); }).isEmpty());
    EXPECT_FALSE(people_.isOpen());

    control().reopenClosedByDisconnect();

    EXPECT_TRUE(people_.isOpen());
    EXPECT_EQ(current(people_), "3");
    EXPECT_EQ(query.currentRow(), 1);
    database.execute("DELETE FROM BLOKADA");
    database.disconnect();
    EXPECT_FALSE(database.isConnected());
}

} // namespace
