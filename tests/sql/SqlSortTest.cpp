/*
 * Clicks column titles in the SQL window's grid and checks how the query's result is reordered. A
 * test puts a statement in the editor, presses the open button and clicks at a title's middle. It
 * then reads back three things that must agree: the arrow in the header, the text of the status
 * line and the rows held by Query_AK. Fetching matters to the order of checks, because reading a
 * whole column fetches every row, so fetch counts are tested before that. Two tests build their
 * own database, one for dialect 1 and one for a large table, and repeat the setup the fixture does
 * for the others.
 */
#include "db/Database.h"
#include "db/Query.h"
#include "db/Transaction.h"
#include "sql/StatementStatusLine.h"
#include "sql/frm_SQL.h"
#include "text/SystemCodePage.h"
#include "ui/DataGrid.h"
#include "ui/DatasetModel.h"
#include "ui/GridCopy.h"
#include "ui/Navigator.h"

#include "../support/ScriptedDialogs.h"
#include "../support/StopPresser.h"
#include "../support/TestDatabase.h"

#include <QHeaderView>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

// The IDs follow no alphabetical order, so a sort by W or U visibly moves the rows. W and U hold
// the same words under different collations, and row 5 is NULL in both. The numbers in DUZA.T are
// padded to four digits, so its text order is also its number order.
const QStringList towns{
    "CREATE TABLE MIASTA (ID INTEGER NOT NULL PRIMARY KEY, "
    "W VARCHAR(20) CHARACTER SET WIN1250 COLLATE PXW_PLK, "
    "U VARCHAR(20) CHARACTER SET UTF8 COLLATE UNICODE, OPIS BLOB SUB_TYPE TEXT)",
    "INSERT INTO MIASTA VALUES (1, 'Zabrze', 'Zabrze', 'a')",
    "INSERT INTO MIASTA VALUES (2, 'Ząbki', 'Ząbki', NULL)",
    "INSERT INTO MIASTA VALUES (3, 'Łódź', 'Łódź', 'b')",
    "INSERT INTO MIASTA VALUES (4, 'Lublin', 'Lublin', NULL)",
    "INSERT INTO MIASTA VALUES (5, NULL, NULL, NULL)",
    "INSERT INTO MIASTA VALUES (6, 'Żary', 'Żary', NULL)",
    "INSERT INTO MIASTA VALUES (7, 'Opole', 'Opole', NULL)",
    "INSERT INTO MIASTA VALUES (8, 'Ósemka', 'Ósemka', NULL)",
    "CREATE PROCEDURE LICZBY RETURNS (X INTEGER) AS BEGIN X = 5; SUSPEND; X = 3; SUSPEND; "
    "X = 9; SUSPEND; END",
    "CREATE TABLE DUZA (ID INTEGER NOT NULL PRIMARY KEY, T VARCHAR(20))",
    "EXECUTE BLOCK AS DECLARE I INTEGER = 0; BEGIN WHILE (I < 5000) DO BEGIN "
    "INSERT INTO DUZA VALUES (:I, 'wiersz ' || LPAD(:I, 4, '0')); I = I + 1; END END",
};

// Gives each test a fresh database with the tables above and a visible SQL window connected to it.
class SqlSort : public testing::Test {
protected:
    // The window is already constructed when this body runs, but no statement has been opened yet,
    // so the transaction, parameters and database name are all in place before the first query.
    SqlSort() {
        database.setDefaultTransaction(&shared);
        database.setParameters(db.parameters());
        database.setDatabaseName(db.name());
        window.show();
        // Mouse clicks on titles need a laid-out, exposed window. EXPECT is used because a fatal
        // assertion cannot return from a constructor.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    }

    // A failed ASSERT leaves only this helper, not the calling test. The messages of the dialogs
    // are printed with it to show why the statement did not open.
    void open(const QString& sql) {
        window.Memo_SQL->setPlainText(sql);
        QTest::mouseClick(window.Button_OpenSQL, Qt::LeftButton);
        ASSERT_TRUE(window.Query_AK->isOpen()) << dialogs.messages().join('\n').toStdString();
    }

    void clickTitle(int column) {
        QHeaderView* header = window.DBGrid_AK->horizontalHeader();
        // The middle of the section keeps the click off the borders, where a press would resize
        // the column. The position is in viewport coordinates, so it allows for scrolling: a
        // section at 100 that is 80 wide is clicked at 140.
        const QPoint at(header->sectionViewportPosition(column) + header->sectionSize(column) / 2,
                        header->viewport()->height() / 2);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
    }

    // A column of every row, fetching them all; NULL shows as "-".
    QStringList column(int index) {
        Query& query = *window.Query_AK;
        // This changes the query's state: afterwards every row is fetched, so a test that counts
        // fetched rows must do so before calling it.
        query.fetchAll();
        QStringList values;
        for (int row = 0; row < query.rowCount(); ++row) {
            values << (query.isNull(row, index) ? QStringLiteral("-")
                                                : query.valueText(row, index));
        }
        return values;
    }

    // The arrow in the titles: the column and "asc"/"desc", or "none".
    QString arrow() const {
        const QHeaderView* header = window.DBGrid_AK->horizontalHeader();
        // Qt can keep a section number while the indicator is hidden, or show it with section -1,
        // so either one counts as no arrow.
        if (!header->isSortIndicatorShown() || header->sortIndicatorSection() < 0) {
            return QStringLiteral("none");
        }
        return QStringLiteral("%1 %2")
            .arg(header->sortIndicatorSection())
            .arg(header->sortIndicatorOrder() == Qt::AscendingOrder ? "asc" : "desc");
    }

    QString status() const { return window.statusLine->summaryText(); }

    // The order of these members matters: each is built after those it uses and destroyed before
    // them. The window goes first, then the transaction, the connection and the test database.
    ScriptedDialogs dialogs;
    TestDatabase db{towns};
    Database database{testLibrary(), systemCodec(QLocale(QLocale::Polish))};
    Transaction shared{database, Transaction::sharedParameterBlock()};
    TForm_kwSQL window{database, nullptr};
};

} // namespace

// Each collation orders Polish letters its own way: the server sorts, NULL first going up and
// last going down.
TEST_F(SqlSort, ThreeClicksGoUpDownAndBackWithTheArrow) {
    open("SELECT ID, W, U FROM MIASTA ORDER BY ID");
    EXPECT_EQ(arrow(), "none");
    const QStringList own{"1", "2", "3", "4", "5", "6", "7", "8"};

    clickTitle(1);
    EXPECT_EQ(arrow(), "1 asc");
    EXPECT_TRUE(status().startsWith("Pobrane wiersze: ")) << status().toStdString();
    EXPECT_EQ(window.Query_AK->currentRow(), 0);
    // Under PXW_PLK, Ł is a letter of its own after L and Ą one after A, so Lublin (4) comes
    // before Łódź (3) and Zabrze (1) before Ząbki (2).
    EXPECT_EQ(column(0), QStringList({"5", "4", "3", "7", "8", "1", "2", "6"}));
    EXPECT_EQ(column(1),
              QStringList({"-", "Lublin", "Łódź", "Opole", "Ósemka", "Zabrze", "Ząbki", "Żary"}));

    clickTitle(1);
    EXPECT_EQ(arrow(), "1 desc");
    EXPECT_EQ(column(0), QStringList({"6", "2", "1", "8", "7", "3", "4", "5"}));

    clickTitle(1);
    EXPECT_EQ(arrow(), "none");
    EXPECT_EQ(column(0), own);

    clickTitle(2);
    EXPECT_EQ(arrow(), "2 asc");
    // The UNICODE collation compares base letters before accents, so two pairs swap against column
    // W: Łódź (3) precedes Lublin (4) since o is before u, and Ząbki (2) precedes Zabrze (1) since
    // k is before r.
    EXPECT_EQ(column(0), QStringList({"5", "3", "4", "7", "8", "2", "1", "6"}));
    // Another column starts going up again.
    clickTitle(0);
    EXPECT_EQ(arrow(), "0 asc");
    EXPECT_EQ(column(0), own);
    clickTitle(0);
    EXPECT_EQ(column(0), QStringList({"8", "7", "6", "5", "4", "3", "2", "1"}));

    // A new statement comes in its own order.
    open("SELECT ID, W FROM MIASTA WHERE ID < 3");
    EXPECT_EQ(arrow(), "none");
    // The query's own order must be cleared along with the arrow, or the next click would continue
    // the cycle of the old statement.
    EXPECT_EQ(window.Query_AK->columnOrder().column, -1);
    EXPECT_TRUE(dialogs.asked().empty());
}

// The statement becomes a derived table with its columns named by position: what it returns,
// its own limits and order applied, is what gets sorted.
TEST_F(SqlSort, StatementsAreSortedAsDerivedTables) {
    struct Case {
        const char* sql;
        int column;
        // One click sorts going up, two going down; the arrow expected below is worked out from
        // this.
        int clicks;
        // Always the values of column 0, even when another column is the one sorted.
        QStringList firstColumn;
    };
    // Where several rows come back, the clicks are chosen so that the sorted rows differ from the
    // statement's own order. FIRST 3 SKIP 1 yields 2, 3, 4 and then 4, 3, 2; sorting before the
    // limit would give 7, 6, 5 instead. In the join, the third column is -3, -2, -1 going up, so
    // the IDs read 3, 2, 1. The trailing comment would swallow a closing bracket put on its line,
    // and a semicolon cannot stand inside a derived table.
    const Case cases[] = {
        {"SELECT ID, W FROM MIASTA ORDER BY ID DESC",
         0,
         1,
         {"1", "2", "3", "4", "5", "6", "7", "8"}},
        {"SELECT FIRST 3 SKIP 1 ID FROM MIASTA ORDER BY ID", 0, 2, {"4", "3", "2"}},
        {"SELECT ID FROM MIASTA ORDER BY ID ROWS 2 TO 4", 0, 2, {"4", "3", "2"}},
        {"WITH K AS (SELECT ID FROM MIASTA WHERE ID > 5) SELECT ID FROM K", 0, 2, {"8", "7", "6"}},
        {"SELECT ID FROM MIASTA WHERE ID < 3 UNION ALL SELECT 10 FROM RDB$DATABASE",
         0,
         2,
         {"10", "2", "1"}},
        // Repeated names and expressions without one.
        {"SELECT A.ID, B.ID, A.ID * -1 FROM MIASTA A JOIN MIASTA B ON B.ID = A.ID WHERE A.ID < 4",
         2,
         1,
         {"3", "2", "1"}},
        {"SELECT COUNT(*), MAX(ID) FROM MIASTA", 1, 1, {"8"}},
        {"SELECT X FROM LICZBY", 0, 1, {"3", "5", "9"}},
        {"SELECT ID FROM MIASTA WHERE ID < 3 OR ID = :nic", 0, 2, {"2", "1"}},
        {"SELECT ID FROM MIASTA WHERE ID < 3 -- the last line is a comment", 0, 2, {"2", "1"}},
        {"SELECT ID FROM MIASTA WHERE ID < 3;", 0, 2, {"2", "1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql);
        // Each opening starts again without an order, so the clicks are counted from none.
        open(c.sql);
        for (int click = 0; click < c.clicks; ++click) {
            clickTitle(c.column);
        }
        EXPECT_EQ(arrow(),
                  QStringLiteral("%1 %2").arg(c.column).arg(c.clicks == 1 ? "asc" : "desc"));
        EXPECT_EQ(column(0), c.firstColumn);
        EXPECT_TRUE(status().startsWith("Pobrane wiersze: ")) << status().toStdString();
    }
    EXPECT_TRUE(dialogs.asked().empty()) << dialogs.messages().join('\n').toStdString();
}

// What cannot be a derived table stays as it came, and the status line says why.
TEST_F(SqlSort, StatementsThatCannotBeWrappedStayUnsorted) {
    // All three return 7 and then 8, so one expected list serves them. That is also the ascending
    // order, so the arrow and the status line are what prove that no sort took place.
    const char* statements[] = {
        "SELECT ID FROM MIASTA WHERE ID > 6 ORDER BY ID WITH LOCK",
        "SELECT ID FROM MIASTA WHERE ID > 6 ORDER BY ID FOR UPDATE",
        "EXECUTE BLOCK RETURNS (ID INTEGER) AS BEGIN ID = 7; SUSPEND; ID = 8; SUSPEND; END",
    };
    for (const char* sql : statements) {
        SCOPED_TRACE(sql);
        open(sql);
        clickTitle(0);
        EXPECT_EQ(arrow(), "none");
        // Read before the column is, since fetching more rows can replace this text with a row
        // count.
        EXPECT_EQ(status(),
                  "Nie posortowano: serwer nie przyjmuje tego zapytania jako tabeli pochodnej.");
        EXPECT_EQ(column(0), QStringList({"7", "8"}));
    }
    EXPECT_TRUE(dialogs.asked().empty());
}

TEST_F(SqlSort, BlobColumnsAreNotSorted) {
    open("SELECT ID, OPIS FROM MIASTA ORDER BY ID");
    clickTitle(1);
    EXPECT_EQ(arrow(), "none");
    EXPECT_EQ(status(), "Kolumny \"OPIS\" nie można sortować (BLOB lub tablica).");
    // The refusal must leave the query without an order, not just hide the arrow.
    EXPECT_EQ(window.Query_AK->columnOrder().column, -1);
    EXPECT_EQ(column(0), QStringList({"1", "2", "3", "4", "5", "6", "7", "8"}));
    EXPECT_TRUE(dialogs.asked().empty());
}

// Sorted on the server, the rows still come a screenful at a time.
TEST_F(SqlSort, SortedRowsAreFetchedAsTheGridNeedsThem) {
    open("SELECT ID, T FROM DUZA");
    clickTitle(1);
    clickTitle(1);
    // Lets the grid finish its pending painting and fetching before the rows are counted.
    QApplication::processEvents();
    Query& query = *window.Query_AK;
    EXPECT_EQ(query.valueText(0, 1), "wiersz 4999");
    // The limits are loose because the rows on a screen depend on the window's size; they only
    // have to be far below the 5000 of the table.
    EXPECT_LT(query.fetchCount(), 500);
    EXPECT_FALSE(query.allFetched());
    QTest::keyClick(window.DBGrid_AK, Qt::Key_PageDown);
    QTest::keyClick(window.DBGrid_AK, Qt::Key_PageDown);
    EXPECT_LT(query.fetchCount(), 1000);
    // Going to the last row needs the whole result, so now all 5000 are fetched, with the smallest
    // text at the end.
    QTest::mouseClick(window.DBNavigator->button(Navigator::Last), Qt::LeftButton);
    EXPECT_EQ(query.fetchCount(), 5000);
    EXPECT_EQ(query.valueText(4999, 1), "wiersz 0000");
}

// The search and the copy see the rows in the order shown.
TEST_F(SqlSort, SearchAndCopyWorkOnTheSortedRows) {
    open("SELECT ID, W FROM MIASTA");
    clickTitle(1);
    clickTitle(1);
    // Puts the current cell in column W, whose text the search is to match.
    window.DBGrid_AK->setCurrentIndex(window.DataSource_AK->index(0, 1));
    // Going down, Żary comes first; the search compares upper-cased beginnings.
    const std::pair<QString, int> searches[] = {{"ż", 0}, {"z", 1}, {"za", 2}};
    for (const auto& [text, row] : searches) {
        window.Edit_FIND->setText(text);
        EXPECT_EQ(window.Query_AK->currentRow(), row) << text.toStdString();
    }
    EXPECT_EQ(window.Query_AK->valueText(2, 0), "1");

    window.DBGrid_AK->setCurrentIndex(window.DataSource_AK->index(0, 0));
    window.DBGrid_AK->selectionModel()->select(
        QItemSelection(window.DataSource_AK->index(0, 0), window.DataSource_AK->index(2, 1)),
        QItemSelectionModel::ClearAndSelect);
    // Cells are parted by tabs and each row, the last included, ends with CR LF.
    EXPECT_EQ(window.DBGrid_AK->gridCopy()->selection(false).text,
              "6\tŻary\r\n2\tZąbki\r\n1\tZabrze\r\n");
    EXPECT_TRUE(dialogs.asked().empty());
}

// Dialect 1 has no quoted names; the derived table's own names need none.
TEST(SqlSortDialectOne, SortsAsDialectThreeDoes) {
    const ScriptedDialogs dialogs;
    TestDatabase::Options options;
    // Set before the database is created, which is why this test does not use the fixture.
    options.dialect = 1;
    const TestDatabase db({"CREATE TABLE KWOTY (ID INTEGER, KWOTA NUMERIC(12,2))",
                           "INSERT INTO KWOTY VALUES (1, 2.5)",
                           "INSERT INTO KWOTY VALUES (2, -1.5)",
                           "INSERT INTO KWOTY VALUES (3, 10)"},
                          options);
    Database database(testLibrary(), systemCodec(QLocale(QLocale::Polish)));
    Transaction shared(database, Transaction::sharedParameterBlock());
    database.setDefaultTransaction(&shared);
    database.setParameters(db.parameters());
    database.setDatabaseName(db.name());
    TForm_kwSQL window(database, nullptr);
    window.show();
    window.Memo_SQL->setPlainText("SELECT ID, KWOTA FROM KWOTY");
    QTest::mouseClick(window.Button_OpenSQL, Qt::LeftButton);
    QHeaderView* header = window.DBGrid_AK->horizontalHeader();
    const QPoint at(header->sectionViewportPosition(1) + header->sectionSize(1) / 2,
                    header->viewport()->height() / 2);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
    Query& query = *window.Query_AK;
    query.fetchAll();
    QStringList ids;
    for (int row = 0; row < query.rowCount(); ++row) {
        ids << query.valueText(row, 0);
    }
    // Numeric order going down is 10, 2.5, -1.5. Sorted as text, 2.5 would come before 10 and the
    // IDs would start with 1.
    EXPECT_EQ(ids, QStringList({"3", "1", "2"}));
    EXPECT_EQ(header->sortIndicatorOrder(), Qt::DescendingOrder);
    EXPECT_TRUE(dialogs.asked().empty());
}

// A sort the server works on for long can be stopped: the rows stay in the order they came, and
// more of them are still fetched as the grid needs them.
TEST_F(SqlSort, AStoppedSortLeavesTheRowsAsTheyWere) {
    // 5000 cubed is 125,000,000,000 rows. Unsorted, the first ones come at once; a sort has to
    // read them all, which leaves ample time to stop it.
    open("SELECT A.ID, B.ID, C.ID FROM DUZA A, DUZA B, DUZA C");
    const QString first = window.Query_AK->valueText(0, 2);
    {
        const StopPresser stop;
        clickTitle(2);
        ASSERT_TRUE(stop.pressed());
        EXPECT_EQ(stop.what(), "Serwer wykonuje polecenie");
    }
    EXPECT_TRUE(status().startsWith("Nie posortowano: ")) << status().toStdString();
    EXPECT_TRUE(status().contains("cancelled")) << status().toStdString();
    EXPECT_EQ(arrow(), "none");
    Query& query = *window.Query_AK;
    EXPECT_EQ(query.valueText(0, 2), first);
    const int before = query.rowCount();
    // Exactly 100 more rows show that the original result is still open and continues where it
    // was.
    query.fetchMore(100);
    EXPECT_EQ(query.rowCount(), before + 100);
    EXPECT_EQ(status(), QStringLiteral("Pobrane wiersze: %1").arg(before + 100));
    EXPECT_TRUE(dialogs.asked().empty());
}

// A result of 100,000 rows, partly fetched, sorted by a column without an index: the server
// sorts them all, the grid still gets a screenful.
TEST(SqlSortLarge, APartlyFetchedResultIsSortedOnTheServer) {
    const ScriptedDialogs dialogs;
    // 7919 shares no factor with 100000, so the MOD gives each number from 0 to 99999 exactly
    // once, scattered over the IDs: 1 gives w007919 and 13 gives w002947. The greatest text is
    // therefore w099999, and it occurs once.
    const TestDatabase db({"CREATE TABLE W (ID INTEGER NOT NULL PRIMARY KEY, T VARCHAR(12))",
                           "EXECUTE BLOCK AS DECLARE I INTEGER = 0; BEGIN WHILE (I < 100000) DO "
                           "BEGIN INSERT INTO W VALUES (:I, 'w' || LPAD(MOD(:I * 7919, 100000), "
                           "6, '0')); I = I + 1; END END"});
    Database database(testLibrary(), systemCodec(QLocale(QLocale::Polish)));
    Transaction shared(database, Transaction::sharedParameterBlock());
    database.setDefaultTransaction(&shared);
    database.setParameters(db.parameters());
    database.setDatabaseName(db.name());
    TForm_kwSQL window(database, nullptr);
    window.show();
    window.Memo_SQL->setPlainText("SELECT ID, T FROM W");
    QTest::mouseClick(window.Button_OpenSQL, Qt::LeftButton);
    Query& query = *window.Query_AK;
    // Fetches well past a screenful, so that the drop below 500 rows after the sort shows the
    // result was opened anew and not reordered from the rows already here.
    query.fetchMore(2000);
    ASSERT_GT(query.rowCount(), 2000);

    QHeaderView* header = window.DBGrid_AK->horizontalHeader();
    const QPoint at(header->sectionViewportPosition(1) + header->sectionSize(1) / 2,
                    header->viewport()->height() / 2);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
    QApplication::processEvents();
    EXPECT_EQ(query.valueText(0, 1), "w099999");
    EXPECT_EQ(query.valueText(1, 1), "w099998");
    EXPECT_LT(query.rowCount(), 500);
    EXPECT_FALSE(query.allFetched());
    EXPECT_TRUE(dialogs.asked().empty());
}
