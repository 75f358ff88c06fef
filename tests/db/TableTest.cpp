/*
 * Runs Table against a real database: reading, editing, refreshing and blobs. Each test gets its
 * own database filled from the shop script, and a Database whose tables all work in one shared
 * transaction. An edit goes from setText, setNull or setBlob through post to the server, but stays
 * uncommitted until the connection closes, so tests disconnect before they look for it over a
 * SecondConnection. Tests that need another database disconnect, change the name and let the next
 * open connect again.
 */
#include "db/Table.h"
#include "db/Database.h"
#include "db/DatabaseError.h"
#include "db/Statement.h"
#include "db/Transaction.h"
#include "text/SystemCodePage.h"

#include "../support/TestDatabase.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <memory>

namespace {

// KLIENCI is filled in the order 3, 1, 2, so rows shown as 1, 2, 3 prove a sort by the key.
// BEZ_KLUCZA holds two equal rows, which no column value can tell apart. One view joins two tables
// and the other reads a single one, for the read-only and the writable case.
const QStringList shop{
    "CREATE TABLE KLIENCI (ID INTEGER NOT NULL PRIMARY KEY, NAZWA VARCHAR(40) NOT NULL, "
    "MIASTO VARCHAR(30), STATUS CHAR(1) DEFAULT 'A', PODWOJNE COMPUTED BY (ID * 2), "
    "UWAGI BLOB SUB_TYPE TEXT, LOGO BLOB SUB_TYPE BINARY)",
    "INSERT INTO KLIENCI (ID, NAZWA, MIASTO) VALUES (3, 'Ćma', 'Łódź')",
    "INSERT INTO KLIENCI (ID, NAZWA, MIASTO, UWAGI) VALUES (1, 'Żaneta', 'Kraków', 'Pierwsza')",
    "INSERT INTO KLIENCI (ID, NAZWA, MIASTO) VALUES (2, 'Józef', NULL)",
    "CREATE TABLE BEZ_KLUCZA (A INTEGER, B VARCHAR(10))",
    "INSERT INTO BEZ_KLUCZA VALUES (1, 'x')",
    "INSERT INTO BEZ_KLUCZA VALUES (1, 'x')",
    "CREATE TABLE ZAMOWIENIA (ID INTEGER NOT NULL PRIMARY KEY, KLIENT INTEGER)",
    "INSERT INTO ZAMOWIENIA VALUES (10, 1)",
    "CREATE VIEW V_ZAMOWIENIA AS SELECT Z.ID, K.NAZWA FROM ZAMOWIENIA Z "
    "JOIN KLIENCI K ON K.ID = Z.KLIENT",
    "CREATE VIEW V_KLIENCI AS SELECT ID, NAZWA FROM KLIENCI",
};

class LiveTable : public testing::Test {
protected:
    LiveTable() {
        database.setDefaultTransaction(&shared);
        database.setParameters(db.parameters());
        database.setDatabaseName(db.name());
        database.connect();
    }

    // The table comes back open on its first row, so a test may edit row 0 without moving. The
    // Polish format makes numbers show and parse with a decimal comma.
    std::unique_ptr<Table> open(const QString& name) {
        auto table = std::make_unique<Table>(database);
        table->setValueFormat(ValueFormat::forLocale(QLocale(QLocale::Polish)));
        table->setTableName(name);
        table->open();
        return table;
    }

    // The rows of a table as text, fetching them all.
    static QStringList texts(Table& table) {
        table.fetchAll();
        QStringList rows;
        for (int row = 0; row < table.rowCount(); ++row) {
            QStringList cells;
            for (int column = 0; column < table.fieldCount(); ++column) {
                // A NULL shows as an empty cell and a blob as a marker in brackets, not as its
                // content.
                cells << table.displayText(row, column);
            }
            rows << cells.join('|');
        }
        return rows;
    }

    // The name must match exactly, case included; -1 means the table has no such column, and the
    // callers use the index without checking it.
    static int column(const Table& table, const QString& name) {
        for (int i = 0; i < table.fieldCount(); ++i) {
            if (table.fields()[i].name() == name) {
                return i;
            }
        }
        return -1;
    }

    // The order of these members matters: the transaction is built on the database, and
    // destruction runs backwards, so the transaction goes first, then the connection, and the test
    // database last.
    TestDatabase db{shop};
    Database database{testLibrary(), systemCodec(QLocale(QLocale::Polish))};
    Transaction shared{database, Transaction::sharedParameterBlock()};
};

} // namespace

TEST_F(LiveTable, ShowsAllColumnsInStoredOrderSortedByThePrimaryKey) {
    auto table = open("KLIENCI");
    QStringList names;
    for (const Field& field : table->fields()) {
        names << field.name();
    }
    EXPECT_EQ(names, QStringList({"ID", "NAZWA", "MIASTO", "STATUS", "PODWOJNE", "UWAGI", "LOGO"}));
    // The marker is in capitals when the blob has content: only row 1 has UWAGI, so only it shows
    // (WIDEMEMO). PODWOJNE is twice the ID.
    EXPECT_EQ(texts(*table),
              QStringList({"1|Żaneta|Kraków|A|2|(WIDEMEMO)|(Blob)",
                           "2|Józef||A|4|(WideMemo)|(Blob)", "3|Ćma|Łódź|A|6|(WideMemo)|(Blob)"}));
    EXPECT_TRUE(table->canModify());
    EXPECT_TRUE(shared.isActive());
}

TEST_F(LiveTable, ChangesReachTheDatabaseOnlyWhenTheConnectionCloses) {
    auto table = open("KLIENCI");
    SecondConnection other(db);
    const int nazwa = column(*table, "NAZWA");
    const int miasto = column(*table, "MIASTO");

    // Index 1 is the row with ID 2. The row with ID 7 is then inserted next to it, which leaves ID
    // 1 at index 0 and ID 3 at the end for the steps below.
    table->moveTo(1);
    table->setText(miasto, "Gniezno");
    table->post();
    table->insert();
    table->setText(column(*table, "ID"), "7");
    table->setText(nazwa, "Nowy");
    table->post();
    table->moveTo(0);
    table->setNull(miasto);
    table->post();
    table->last();
    EXPECT_EQ(table->rowCount(), 4);
    EXPECT_EQ(table->displayText(table->currentRow(), 0), "3");
    table->deleteRow();

    const QString query = "SELECT ID || ':' || COALESCE(MIASTO, '-') FROM KLIENCI ORDER BY ID";
    // Four posted changes later the other connection still reads the first state; closing the
    // connection commits them together.
    EXPECT_EQ(other.column(query), QStringList({"1:Kraków", "2:-", "3:Łódź"}));
    database.disconnect();
    EXPECT_EQ(other.column(query), QStringList({"1:-", "2:Gniezno", "7:-"}));
}

// The two rows are equal, so an update that searched by column values would change both. One x
// left beside the y shows that only the row at index 1 was written.
TEST_F(LiveTable, RowsWithoutPrimaryKeyAreAddressedByTheirRowIdentifier) {
    auto table = open("BEZ_KLUCZA");
    ASSERT_EQ(texts(*table), QStringList({"1|x", "1|x"}));
    table->moveTo(1);
    table->setText(1, "y");
    table->post();
    database.disconnect();
    SecondConnection other(db);
    EXPECT_EQ(other.column("SELECT B FROM BEZ_KLUCZA ORDER BY B"), QStringList({"x", "y"}));
}

TEST_F(LiveTable, ComputedAndDefaultColumnsShowWhatTheServerStored) {
    auto table = open("KLIENCI");
    table->insert();
    table->setText(column(*table, "ID"), "5");
    table->setText(column(*table, "NAZWA"), "Eryk");
    table->post();
    EXPECT_EQ(table->displayText(table->currentRow(), column(*table, "STATUS")), "A");
    EXPECT_EQ(table->displayText(table->currentRow(), column(*table, "PODWOJNE")), "10");

    // The key itself changes here, so the update has to find the row by the stored 5, not by the
    // new 6. The computed column then follows from 10 to 12.
    table->setText(column(*table, "ID"), "6");
    table->post();
    EXPECT_EQ(table->displayText(table->currentRow(), column(*table, "PODWOJNE")), "12");
}

// An empty required column stops the post on the client, with its own message. The row stays in
// Edit or Insert so that the user can go on, and the signal carries the index of the column to
// fill in.
TEST_F(LiveTable, RequiredColumnIsRefusedBeforeAnythingIsSent) {
    auto table = open("KLIENCI");
    QSignalSpy focus(table.get(), &Dataset::focusFieldRequested);
    table->setNull(column(*table, "NAZWA"));
    EXPECT_EQ(errorOf([&] { table->post(); }), "Field 'NAZWA' must have a value");
    EXPECT_EQ(table->state(), Dataset::State::Edit);
    ASSERT_EQ(focus.count(), 1);
    EXPECT_EQ(focus.at(0).at(0).toInt(), column(*table, "NAZWA"));

    table->cancel();
    table->insert();
    table->setText(column(*table, "ID"), "9");
    EXPECT_EQ(errorOf([&] { table->post(); }), "Field 'NAZWA' must have a value");
    EXPECT_EQ(table->state(), Dataset::State::Insert);
    // Cancelling takes the unposted row away again, which leaves the three rows of the script.
    table->cancel();
    EXPECT_EQ(texts(*table).size(), 3);
}

TEST_F(LiveTable, QuotedNamesOpenExactlyAsStored) {
    TestDatabase quoted({"CREATE TABLE \"mała \"\"tabela\"\"\" (\"Imię\" VARCHAR(20), ID INTEGER)",
                         "INSERT INTO \"mała \"\"tabela\"\"\" VALUES ('Ala', 1)"});
    database.disconnect();
    database.setDatabaseName(quoted.name());
    // The name is given as stored, with single quote characters; only in SQL are they doubled. The
    // upper-case spelling below must fail, as the name is not folded.
    auto table = open("mała \"tabela\"");
    EXPECT_EQ(texts(*table), QStringList{"Ala|1"});
    table->setText(0, "Ola");
    table->post();
    EXPECT_EQ(texts(*table), QStringList{"Ola|1"});
    EXPECT_THROW(open("MAŁA \"TABELA\""), DatabaseError);
}

TEST_F(LiveTable, DialectOneNamesAreUpperCasedAndUnquoted) {
    TestDatabase old({"CREATE TABLE STARA (ID INTEGER NOT NULL PRIMARY KEY, KWOTA NUMERIC(12,2))",
                      "INSERT INTO STARA VALUES (1, 12.5)"},
                     {.characterSet = "WIN1250", .dialect = 1});
    database.disconnect();
    database.setDatabaseName(old.name());
    // Blanks around the name and its lower case do not matter in dialect 1: it finds STARA.
    auto table = open(" stara ");
    EXPECT_EQ(database.sqlDialect(), 1);
    EXPECT_EQ(texts(*table), QStringList{"1|12,5"});
    table->setText(1, "7,25");
    table->post();
    EXPECT_EQ(texts(*table), QStringList{"1|7,25"});
}

TEST_F(LiveTable, JoinedViewsAndSystemTablesAreReadOnly) {
    for (const char* name : {"V_ZAMOWIENIA", "RDB$RELATIONS"}) {
        SCOPED_TRACE(name);
        auto table = open(name);
        EXPECT_FALSE(table->canModify());
        EXPECT_GT(texts(*table).size(), 0);
        const QString refused = "Cannot modify a read-only dataset";
        EXPECT_EQ(errorOf([&] { table->edit(); }), refused);
        EXPECT_EQ(errorOf([&] { table->insert(); }), refused);
        EXPECT_EQ(errorOf([&] { table->append(); }), refused);
        EXPECT_EQ(errorOf([&] { table->deleteRow(); }), refused);
        EXPECT_EQ(errorOf([&] { table->setNull(0); }), refused);
        EXPECT_EQ(table->state(), Dataset::State::Browse);
    }
    // A view of one table can be edited. It has no primary key to sort by, so its first row is the
    // one inserted first, ID 3.
    auto view = open("V_KLIENCI");
    EXPECT_TRUE(view->canModify());
    view->setText(1, "Przez widok");
    view->post();
    EXPECT_EQ(texts(*view).first(), "3|Przez widok");
}

TEST_F(LiveTable, LockConflictFailsAtOnceAndTheRowStaysInEdit) {
    auto table = open("KLIENCI");
    SecondConnection other(db);
    // This update is left uncommitted on purpose: it holds the row, so the post below conflicts
    // with it and has to fail instead of waiting.
    other.execute("UPDATE KLIENCI SET MIASTO = 'Radom' WHERE ID = 1");
    table->setText(column(*table, "MIASTO"), "Kielce");
    const QString error = errorOf([&] { table->post(); });
    EXPECT_TRUE(error.startsWith("deadlock\nupdate conflicts with concurrent update"))
        << error.toStdString();
    // What the user typed is kept, so the post can be tried again or cancelled.
    EXPECT_EQ(table->state(), Dataset::State::Edit);
    EXPECT_EQ(table->displayText(0, column(*table, "MIASTO")), "Kielce");
}

// A row gone meanwhile gives way to the one after it in the table's order, or at the end to the
// one before it; the user's place in the table stays.
TEST_F(LiveTable, RefreshKeepsTheCurrentRowOrGoesToItsNeighbour) {
    auto table = open("KLIENCI");
    table->moveTo(2);
    table->refresh();
    EXPECT_EQ(table->currentRow(), 2);
    EXPECT_EQ(table->displayText(2, 0), "3");

    SecondConnection other(db);
    // ID 3 was the last row, so there is none after it and the current row becomes index 1, ID 2.
    other.execute("DELETE FROM KLIENCI WHERE ID = 3");
    other.commit();
    table->refresh();
    EXPECT_EQ(table->currentRow(), 1);
    EXPECT_EQ(table->displayText(1, 0), "2");
    EXPECT_EQ(texts(*table).size(), 2);
}

TEST_F(LiveTable, RowPostedInOneTableShowsInAnotherAfterRefresh) {
    auto first = open("KLIENCI");
    auto second = open("KLIENCI");
    first->setText(column(*first, "MIASTO"), "Opole");
    first->post();
    // Both tables work in the same transaction, so no commit is needed for the second to see the
    // change, but it shows the rows it has already read until it is refreshed.
    EXPECT_EQ(second->displayText(0, column(*second, "MIASTO")), "Kraków");
    second->refresh();
    EXPECT_EQ(second->displayText(0, column(*second, "MIASTO")), "Opole");
}

TEST_F(LiveTable, WriteAfterACommitStatementFindsNoActiveTransaction) {
    auto table = open("KLIENCI");
    // The statement ends the shared transaction without the table taking part. A later post does
    // not start a new one by itself, while opening a table does.
    database.execute("COMMIT");
    table->setText(column(*table, "MIASTO"), "Opole");
    EXPECT_EQ(errorOf([&] { table->post(); }), "Transaction is not active");
    table->cancel();
    auto reopened = open("KLIENCI");
    EXPECT_TRUE(shared.isActive());
}

TEST_F(LiveTable, RowsAreFetchedOnlyAsFarAsNeeded) {
    TestDatabase big({"CREATE TABLE DUZA (ID INTEGER NOT NULL PRIMARY KEY, T VARCHAR(20))",
                      "EXECUTE BLOCK AS DECLARE I INTEGER = 0; BEGIN WHILE (I < 5000) DO BEGIN "
                      "INSERT INTO DUZA VALUES (:I, 'wiersz ' || :I); I = I + 1; END END"});
    database.disconnect();
    database.setDatabaseName(big.name());
    auto table = open("DUZA");
    // Opening reads one row and fetchMore(30) adds thirty, hence 31; last() has to read all the
    // rest. IDs start at 0, so the row at index 4999 is "wiersz 4999".
    EXPECT_EQ(table->fetchCount(), 1);
    table->fetchMore(30);
    EXPECT_EQ(table->fetchCount(), 31);
    EXPECT_FALSE(table->allFetched());
    table->last();
    EXPECT_EQ(table->fetchCount(), 5000);
    EXPECT_EQ(table->currentRow(), 4999);
    EXPECT_EQ(table->displayText(4999, 1), "wiersz 4999");
}

// A blob identifier is a handle into the transaction: once the connection wrote the row another
// way (a statement, another window, a view), a blob of it is read as stored now, never through
// an identifier the connection may have freed; a row gone is said to be gone.
TEST_F(LiveTable, ABlobIsReadAsStoredAfterTheConnectionWroteTheRow) {
    auto table = open("KLIENCI");
    const int uwagi = column(*table, "UWAGI");
    EXPECT_EQ(table->readBlob(0, uwagi), QByteArray("Pierwsza"));
    // Each pass gives the row a new blob while the table still holds the row as it was first read,
    // so a read must ask for the current one.
    for (const QByteArray text : {"druga", "trzecia", "czwarta"}) {
        database.execute("UPDATE KLIENCI SET UWAGI = '" + QString::fromLatin1(text) +
                         "' WHERE ID = 1");
        // Starts at -1, so that a length never told is not mistaken for an empty blob.
        qint64 length = -1;
        QByteArray read;
        table->readBlob(
            0, uwagi, [&](QByteArrayView segment) { read += segment; }, {},
            [&](qint64 told) { length = told; });
        EXPECT_EQ(length, text.size());
        EXPECT_EQ(read, text);
    }
    database.execute("UPDATE KLIENCI SET UWAGI = NULL WHERE ID = 1");
    EXPECT_EQ(table->readBlob(0, uwagi), QByteArray());
    // Reading the blob also brings the row held in the table up to date: the column is now NULL
    // there, without a refresh.
    EXPECT_TRUE(table->isNull(0, uwagi));
    database.execute("DELETE FROM KLIENCI WHERE ID = 1");
    EXPECT_THROW(table->readBlob(0, uwagi), DatabaseError);
}

TEST_F(LiveTable, BlobsAreReadAndWrittenOnDemand) {
    auto table = open("KLIENCI");
    table->fetchAll();
    const int uwagi = column(*table, "UWAGI");
    const int logo = column(*table, "LOGO");
    EXPECT_EQ(table->readBlob(0, uwagi), QByteArray("Pierwsza"));
    EXPECT_EQ(table->readBlob(1, uwagi), QByteArray());

    // setBlob takes bytes as they are, so the text is encoded here first. The UTF8 connection
    // below then shows that the server knows them as text and converts them correctly.
    const QByteArray text = TextCodec::forName("WINDOWS-1250").encode(u"Zażółć gęślą jaźń");
    // The length is given because the data begins with a zero byte, at which a plain C string
    // would end and leave nothing.
    const QByteArray binary("\x00\x01\xff\xfe", 4);
    table->setBlob(uwagi, text);
    table->setBlob(logo, binary);
    table->post();
    EXPECT_EQ(table->displayText(0, logo), "(BLOB)");
    database.disconnect();

    SecondConnection other(db, "UTF8");
    EXPECT_EQ(other.column("SELECT CAST(UWAGI AS VARCHAR(100)) FROM KLIENCI WHERE ID = 1"),
              QStringList{"Zażółć gęślą jaźń"});
    // Opening connects again after the disconnect, so the bytes compared come from the database
    // and not from the first table's memory.
    auto reopened = open("KLIENCI");
    EXPECT_EQ(reopened->readBlob(0, logo), binary);
}
