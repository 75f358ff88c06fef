/*
 * The tests open a table editor or the SQL window on a small database, select cells in its grid,
 * copy them with Ctrl+C or a menu entry, and compare the clipboard text. Cells are joined by tabs
 * and each row ends in CRLF; a cell that holds a tab or a line break, or begins with a quote, is
 * quoted with its inner quotes doubled. Copying must also leave the dataset alone, so several
 * tests compare the current row, the state and the fetch count afterwards.
 */
#include "ui/GridCopy.h"
#include "db/Database.h"
#include "db/Query.h"
#include "db/Table.h"
#include "db/Transaction.h"
#include "sql/frm_SQL.h"
#include "tables/frm_Tablica.h"
#include "text/SystemCodePage.h"
#include "ui/DataGrid.h"
#include "ui/DatasetModel.h"

#include "../support/ScriptedDialogs.h"
#include "../support/TestDatabase.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QToolTip>

#include <gtest/gtest.h>

#include <memory>

namespace {

// The rows of TOWARY cover the quoting cases: a leading quote, a line break with quotes, a tab,
// and a quote in mid-text that needs no quoting, besides NULLs and a binary blob. DUZA holds the
// numbers 0 to 2999, more rows than are fetched on opening.
const QStringList goods{
    "CREATE TABLE TOWARY (ID INTEGER NOT NULL PRIMARY KEY, NAZWA VARCHAR(30), "
    "CENA NUMERIC(9,2), OPIS BLOB SUB_TYPE TEXT, ZDJECIE BLOB SUB_TYPE BINARY, UWAGI VARCHAR(20))",
    "INSERT INTO TOWARY VALUES (1, 'Żółć gęślą', 12.5, 'opis pierwszy', NULL, '\"cytat\" na "
    "początku')",
    "INSERT INTO TOWARY VALUES (2, NULL, -3.75, 'linia 1' || ASCII_CHAR(13) || ASCII_CHAR(10) || "
    "'linia \"2\"', x'00FF', 'a' || ASCII_CHAR(9) || 'b')",
    "INSERT INTO TOWARY VALUES (3, 'Łódź', NULL, NULL, NULL, 'w \"środku\"')",
    "CREATE TABLE DUZA (ID INTEGER NOT NULL PRIMARY KEY)",
    "EXECUTE BLOCK AS DECLARE I INTEGER = 0; BEGIN WHILE (I < 3000) DO BEGIN "
    "INSERT INTO DUZA VALUES (:I); I = I + 1; END END",
};

// The three rows, cell by cell, as they are copied.
const QString all = "1\tŻółć gęślą\t12,5\topis pierwszy\t\t\"\"\"cytat\"\" na początku\"\r\n"
                    "2\t\t-3,75\t\"linia 1\r\nlinia \"\"2\"\"\"\t(BLOB)\t\"a\tb\"\r\n"
                    "3\tŁódź\t\t\t\tw \"środku\"\r\n";
const QString names = "ID\tNAZWA\tCENA\tOPIS\tZDJECIE\tUWAGI\r\n";

// Gives each test its own database and a default transaction, and the helpers that open a table,
// select cells and copy them.
class GridCopying : public testing::Test {
protected:
    GridCopying() {
        database.setDefaultTransaction(&shared);
        database.setParameters(db.parameters());
        database.setDatabaseName(db.name());
    }

    // The Polish format is set before opening, so 12.5 is shown and copied as "12,5" whatever the
    // machine's locale. Nothing here fetches the remaining rows, which the test of a partly
    // fetched table depends on.
    std::unique_ptr<TFormTablica> openTable(const QString& name) {
        auto window = std::make_unique<TFormTablica>(database, nullptr);
        window->IBTable->setValueFormat(ValueFormat::forLocale(QLocale(QLocale::Polish)));
        window->IBTable->setTableName(name);
        window->IBTable->open();
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        window->activateWindow();
        window->DBGrid->setFocus();
        return window;
    }

    // Takes model rows and columns, both ends included, not positions on the screen. It replaces
    // the selection without moving the current cell, so a test can tell whether the copy itself
    // moved the row.
    static void selectCells(DataGrid& grid, int top, int left, int bottom, int right) {
        const QAbstractItemModel& model = *grid.model();
        grid.selectionModel()->select(
            QItemSelection(model.index(top, left), model.index(bottom, right)),
            QItemSelectionModel::ClearAndSelect);
    }

    // The marker text is put on the clipboard first: getting "vorher" back means that nothing was
    // copied, which an old clipboard content could hide.
    static QString pressCtrlC(DataGrid& grid) {
        QApplication::clipboard()->setText("vorher");
        QTest::keyClick(&grid, Qt::Key_C, Qt::ControlModifier);
        return QApplication::clipboard()->text();
    }

    // Matches the whole text of an entry and answers null when there is none.
    static QAction* entry(QMenu& menu, const QString& text) {
        for (QAction* action : menu.actions()) {
            if (action->text() == text) {
                return action;
            }
        }
        return nullptr;
    }

    ScriptedDialogs dialogs;
    TestDatabase db{goods};
    Database database{testLibrary(), systemCodec(QLocale(QLocale::Polish))};
    // Refers to the database, so it is declared after it and destroyed before it.
    Transaction shared{database, Transaction::sharedParameterBlock()};
};

} // namespace

TEST_F(GridCopying, TableEditorCopiesTheSelectionWithAndWithoutNames) {
    auto window = openTable("TOWARY");
    DataGrid& grid = *window->DBGrid;
    ASSERT_EQ(window->IBTable->rowCount(), 3);
    // The current cell is put in the middle row, so a copy that walked the dataset and stayed at
    // its first or last row would show in currentRow().
    grid.setCurrentIndex(window->DataSource1->index(1, 1));
    const qint64 fetched = window->IBTable->fetchCount();

    struct Case {
        const char* name;
        int top, left, bottom, right;
        bool withNames;
        QString expected;
    };
    // Bounds are top, left, bottom, right. A lone NULL cell still gives a row, so its copy is a
    // bare CRLF and not an empty text.
    const std::vector<Case> cases{
        {"all, Ctrl+C", 0, 0, 2, 5, false, all},
        {"all, with names", 0, 0, 2, 5, true, names + all},
        {"one NULL cell", 1, 1, 1, 1, false, "\r\n"},
        {"one number", 1, 2, 1, 2, true, "CENA\r\n-3,75\r\n"},
        {"Polish text and a number", 0, 1, 2, 2, false,
         "Żółć gęślą\t12,5\r\n\t-3,75\r\nŁódź\t\r\n"},
    };
    for (const Case& c : cases) {
        selectCells(grid, c.top, c.left, c.bottom, c.right);
        QString copied;
        if (c.withNames) {
            // The action is triggered without opening the menu, so the marker has to be set here
            // as pressCtrlC() does for the key.
            QAction* action = entry(*window->PopupMenu1, "Kopiuj z nazwami kolumn");
            ASSERT_NE(action, nullptr);
            QApplication::clipboard()->setText("vorher");
            action->trigger();
            copied = QApplication::clipboard()->text();
        } else {
            copied = pressCtrlC(grid);
        }
        EXPECT_EQ(copied, c.expected) << c.name;
        // The row and its state are as they were, and nothing more was fetched.
        EXPECT_EQ(window->IBTable->currentRow(), 1) << c.name;
        EXPECT_EQ(window->IBTable->state(), Dataset::State::Browse) << c.name;
        EXPECT_EQ(window->IBTable->fetchCount(), fetched) << c.name;
    }
    EXPECT_TRUE(dialogs.asked().empty());
}

TEST_F(GridCopying, ContextMenuHoldsSetNullBothCopiesAndTheBlobFiles) {
    auto window = openTable("TOWARY");
    QStringList entries;
    for (QAction* action : window->PopupMenu1->actions()) {
        entries << action->text();
    }
    // The empty string is the separator, and the ampersand marks the shortcut letter of the first
    // entry.
    EXPECT_EQ(entries, QStringList({"Set <&NULL>", "Kopiuj", "Kopiuj z nazwami kolumn", "",
                                    "Zapisz pole do pliku…", "Wczytaj pole z pliku…"}));
    // Copying through the menu copies the current cell when nothing else is selected.
    window->DBGrid->setCurrentIndex(window->DataSource1->index(2, 1));
    // Clearing the selection keeps the current cell, which leaves row 2, column 1 as the one thing
    // to copy.
    window->DBGrid->selectionModel()->clearSelection();
    entry(*window->PopupMenu1, "Kopiuj")->trigger();
    EXPECT_EQ(QApplication::clipboard()->text(), "Łódź\r\n");
}

TEST_F(GridCopying, ShownOrderWithoutHiddenColumns) {
    auto window = openTable("TOWARY");
    DataGrid& grid = *window->DBGrid;
    // CENA moves to the front and OPIS is hidden, so the order shown is CENA, ID, NAZWA, ZDJECIE,
    // UWAGI. The selection still spans all six model columns, so the copy has to follow the header
    // and skip the hidden one.
    grid.horizontalHeader()->moveSection(2, 0);
    grid.setColumnHidden(3, true);
    selectCells(grid, 0, 0, 1, 5);
    EXPECT_EQ(pressCtrlC(grid), "12,5\t1\tŻółć gęślą\t\t\"\"\"cytat\"\" na początku\"\r\n"
                                "-3,75\t2\t\t(BLOB)\t\"a\tb\"\r\n");
}

TEST_F(GridCopying, AnEditedRowKeepsItsStateAndItsUnpostedValue) {
    auto window = openTable("TOWARY");
    window->IBTable->moveTo(2);
    // Setting a text puts the row into the Edit state without posting it, so "Gdańsk" exists only
    // in the row being edited.
    window->IBTable->setText(1, "Gdańsk");
    ASSERT_EQ(window->IBTable->state(), Dataset::State::Edit);
    selectCells(*window->DBGrid, 2, 0, 2, 1);
    EXPECT_EQ(pressCtrlC(*window->DBGrid), "3\tGdańsk\r\n");
    EXPECT_EQ(window->IBTable->state(), Dataset::State::Edit);
    EXPECT_TRUE(window->IBTable->isModified());
    EXPECT_EQ(window->IBTable->currentRow(), 2);
    window->IBTable->cancel();
    // The old value comes back after the cancel, which shows that the copy did not post the edit.
    EXPECT_EQ(window->DataSource1->index(2, 1).data().toString(), "Łódź");
}

TEST_F(GridCopying, CellEditorKeepsCtrlCForItsOwnText) {
    auto window = openTable("TOWARY");
    DataGrid& grid = *window->DBGrid;
    grid.setCurrentIndex(window->DataSource1->index(0, 1));
    QTest::keyClick(&grid, Qt::Key_F2);
    auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    ASSERT_NE(editor, nullptr);
    // Selects the first four characters, "Żółć". Had the grid taken the key, the clipboard would
    // hold the whole cell and a CRLF.
    editor->setSelection(0, 4);
    QApplication::clipboard()->setText("vorher");
    QTest::keyClick(editor, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), "Żółć");
}

TEST_F(GridCopying, ManyRowsCopyOnlyWhatIsFetched) {
    auto window = openTable("DUZA");
    DataGrid& grid = *window->DBGrid;
    // The number of rows fetched so far; the assertion makes sure that some of the 3000 are still
    // missing, without which the rest of the test would prove nothing.
    const int known = window->IBTable->rowCount();
    ASSERT_LT(known, 3000);
    const qint64 fetched = window->IBTable->fetchCount();
    // A tool tip does not vanish at once when hidden, so this waits until it is gone; a leftover
    // tip would spoil the next visibility check.
    const auto hideTip = [] {
        QToolTip::hideText();
        return QTest::qWaitFor([] { return !QToolTip::isVisible(); });
    };
    ASSERT_TRUE(hideTip());
    // A selection of two rows does not claim to be the whole table, so no tip is expected.
    selectCells(grid, 0, 0, 1, 0);
    EXPECT_EQ(pressCtrlC(grid), "0\r\n1\r\n");
    EXPECT_FALSE(QToolTip::isVisible());

    grid.selectAll();
    const QString copied = pressCtrlC(grid);
    // A number holds no line break, so counting CRLFs counts the copied rows.
    EXPECT_EQ(copied.count("\r\n"), known);
    EXPECT_TRUE(copied.startsWith("0\r\n1\r\n"));
    EXPECT_EQ(window->IBTable->fetchCount(), fetched);
    EXPECT_EQ(window->IBTable->currentRow(), 0);
    // Selecting everything looks like the whole table: the user is told it was not.
    EXPECT_TRUE(QToolTip::isVisible());
    EXPECT_EQ(
        QToolTip::text(),
        QString("Skopiowano wierszy: %1 – tylko pobrane dotąd; wynik ma ich więcej.").arg(known));
    ASSERT_TRUE(hideTip());

    // Once every row is fetched, a copy of all of them says nothing.
    window->IBTable->last();
    // The earlier selection covers only the rows known at that time, so it is made again now that
    // there are 3000.
    grid.selectAll();
    EXPECT_EQ(pressCtrlC(grid).count("\r\n"), 3000);
    EXPECT_FALSE(QToolTip::isVisible());
}

// A blob larger than a copy may be is not read past the limit; the clipboard keeps what it had
// and the user is told why.
TEST_F(GridCopying, ASelectionLargerThanACopyMayBeIsRefused) {
    // The limit is 2^26 = 67108864, the 64 MB of the message. The statement below is built for
    // exactly this value and must change with it.
    ASSERT_EQ(GridCopy::limit, qsizetype(1) << 26);
    // Doubling 'x' 26 times gives 2^26 characters, and the 'y' makes the blob one longer than the
    // limit.
    database.execute("EXECUTE BLOCK AS DECLARE T BLOB SUB_TYPE TEXT = 'x'; DECLARE I INTEGER = 0; "
                     "BEGIN WHILE (I < 26) DO BEGIN T = T || T; I = I + 1; END "
                     "UPDATE TOWARY SET OPIS = :T || 'y' WHERE ID = 3; END");
    auto window = openTable("TOWARY");
    DataGrid& grid = *window->DBGrid;
    // Columns 0 and 1 leave the blob out: its size does not matter while it is not selected, even
    // though its row is.
    selectCells(grid, 0, 0, 2, 1);
    EXPECT_EQ(pressCtrlC(grid), "1\tŻółć gęślą\r\n2\t\r\n3\tŁódź\r\n");
    EXPECT_TRUE(dialogs.asked().empty());

    selectCells(grid, 2, 0, 2, 3);
    EXPECT_EQ(pressCtrlC(grid), "vorher");
    EXPECT_EQ(dialogs.messages(),
              QStringList{"Nie skopiowano: zaznaczone komórki mają ponad 64 MB tekstu."});
}

// Codes 0 to 31 turn into the character at U+2400 plus the code, so 27 (hex 1B) gives U+241B; 127
// gives U+2421. The tab is the exception: it stays as it is and makes its cell quoted. The text
// blob is treated like the other columns.
TEST_F(GridCopying, ControlCharactersAreCopiedAsTheirSymbols) {
    TForm_kwSQL window(database, nullptr);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    window.Memo_SQL->setPlainText(
        "SELECT 'a' || ASCII_CHAR(0) || 'b' || ASCII_CHAR(27) || ASCII_CHAR(127) || ASCII_CHAR(7), "
        "ASCII_CHAR(31) || ASCII_CHAR(9) || 'x', CAST('tekst' || ASCII_CHAR(0) AS BLOB SUB_TYPE "
        "TEXT) FROM RDB$DATABASE");
    QTest::mouseClick(window.Button_OpenSQL, Qt::LeftButton);
    DataGrid& grid = *window.DBGrid_AK;
    grid.setFocus();
    selectCells(grid, 0, 0, 0, 2);
    EXPECT_EQ(pressCtrlC(grid), "a\u2400b\u241B\u2421\u2407\t\"\u241F\tx\"\ttekst\u2400\r\n");
    EXPECT_TRUE(dialogs.asked().empty());
}

TEST_F(GridCopying, SqlWindowCopiesItsResult) {
    TForm_kwSQL window(database, nullptr);
    window.Query_AK->setValueFormat(ValueFormat::forLocale(QLocale(QLocale::Polish)));
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // The order is fixed because the selections below address rows by number.
    window.Memo_SQL->setPlainText("SELECT ID, NAZWA, CENA, OPIS FROM TOWARY ORDER BY ID");
    QTest::mouseClick(window.Button_OpenSQL, Qt::LeftButton);
    DataGrid& grid = *window.DBGrid_AK;
    grid.setFocus();
    selectCells(grid, 0, 1, 1, 3);
    EXPECT_EQ(pressCtrlC(grid),
              "Żółć gęślą\t12,5\topis pierwszy\r\n\t-3,75\t\"linia 1\r\nlinia \"\"2\"\"\"\r\n");
    EXPECT_EQ(window.Query_AK->currentRow(), 0);

    // The grid's context menu offers both copies.
    auto* menu = window.findChild<QMenu*>("PopupMenu_AK");
    ASSERT_NE(menu, nullptr);
    // The event carries the same point twice, in the viewport's coordinates and in the screen's.
    // It is sent to the viewport, as a real right click would be.
    QContextMenuEvent click(QContextMenuEvent::Mouse, QPoint(20, 20),
                            grid.viewport()->mapToGlobal(QPoint(20, 20)));
    QApplication::sendEvent(grid.viewport(), &click);
    EXPECT_TRUE(menu->isVisible());
    menu->hide();
    QAction* withNames = entry(*menu, "Kopiuj z nazwami kolumn");
    ASSERT_NE(withNames, nullptr);
    ASSERT_NE(entry(*menu, "Kopiuj"), nullptr);
    // Selected only after the menu was opened and hidden, so the entry has to read the selection
    // at the moment it is triggered.
    selectCells(grid, 2, 0, 2, 1);
    withNames->trigger();
    EXPECT_EQ(QApplication::clipboard()->text(), "ID\tNAZWA\r\n3\tŁódź\r\n");
    EXPECT_TRUE(dialogs.asked().empty());
}
