/*
 * Exercises the table editor window as a user would, with clicks and keys, and checks the grid,
 * navigator, dialogs and stored data together. The fixture creates a database from a script,
 * attaches the connection and a shared transaction to it, and opens windows on its tables or view.
 * Edits pass from the cell editor to the table's current row, then to the database on Post, and
 * become visible to a second connection only after a commit or disconnect. Dialog answers must be
 * scripted before the action that asks for them. Tests on larger tables also follow how many rows
 * are read and how much memory they take.
 */
#include "db/Database.h"
#include "db/RowMemoryBudget.h"
#include "db/Table.h"
#include "db/Transaction.h"
#include "db/TransactionControl.h"
#include "tables/frm_Tablica.h"
#include "text/SystemCodePage.h"
#include "ui/DataGrid.h"
#include "ui/DatasetModel.h"
#include "ui/Navigator.h"
#include "ui/RowsNotKeptNotice.h"

#include "../support/ScriptedDialogs.h"
#include "../support/StopPresser.h"
#include "../support/TestDatabase.h"

#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Józef has NULL in his last three columns, which gives row 1 its empty cells. In DUZA the ID
// equals the row number, so expected positions can be read off the values. PUSTA has a default on
// its first column to tell an explicit NULL from a column left out. The view joins two tables, so
// it cannot be edited, and it has two rows because IDs 1 and 2 are in both.
const QStringList shop{
    "CREATE TABLE KLIENCI (ID INTEGER NOT NULL PRIMARY KEY, NAZWA VARCHAR(40) NOT NULL, "
    "MIASTO VARCHAR(30), UWAGI BLOB SUB_TYPE TEXT, LOGO BLOB SUB_TYPE BINARY)",
    "INSERT INTO KLIENCI (ID, NAZWA, MIASTO, UWAGI) VALUES (1, 'Żaneta', 'Kraków', 'tekst')",
    "INSERT INTO KLIENCI (ID, NAZWA) VALUES (2, 'Józef')",
    "CREATE TABLE DUZA (ID INTEGER NOT NULL PRIMARY KEY)",
    "EXECUTE BLOCK AS DECLARE I INTEGER = 0; BEGIN WHILE (I < 5000) DO BEGIN "
    "INSERT INTO DUZA VALUES (:I); I = I + 1; END END",
    "CREATE TABLE PUSTA (T VARCHAR(5) DEFAULT 'x', ID INTEGER)",
    "CREATE VIEW V_DWIE AS SELECT K.ID, D.ID AS D_ID FROM KLIENCI K JOIN DUZA D ON D.ID = K.ID",
};

class TableWindow : public testing::Test {
protected:
    // Runs once the members below exist. The settings must be in place before open() uses the
    // connection.
    TableWindow() {
        database.setDefaultTransaction(&shared);
        database.setParameters(db.parameters());
        database.setDatabaseName(db.name());
    }

    // The value format is fixed to Polish so that the texts compared do not depend on the locale
    // of the machine. The returned window has to be destroyed before the fixture's database, which
    // holds when a test keeps it in a local variable.
    std::unique_ptr<TFormTablica> open(const QString& name) {
        auto window = std::make_unique<TFormTablica>(database, nullptr);
        window->IBTable->setValueFormat(ValueFormat::forLocale(QLocale(QLocale::Polish)));
        window->IBTable->setTableName(name);
        window->IBTable->open();
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        // The cell editor is later found through QApplication::focusWidget(), which knows only the
        // active window.
        window->activateWindow();
        window->DBGrid->setFocus();
        return window;
    }

    static QString cell(TFormTablica& window, int row, int column) {
        return window.DataSource1->index(row, column).data().toString();
    }

    // Goes through the grid because the memo button and Set NULL act on the current column as well
    // as the row.
    static void select(TFormTablica& window, int row, int column) {
        window.DBGrid->setCurrentIndex(window.DataSource1->index(row, column));
    }

    static void press(TFormTablica& window, Navigator::Button button) {
        QTest::mouseClick(window.DBNavigator1->button(button), Qt::LeftButton);
    }

    // F2 opens the cell editor; the text replaces the cell's and Enter leaves the editor.
    static void typeIntoCell(TFormTablica& window, const QString& text) {
        QTest::keyClick(window.DBGrid, Qt::Key_F2);
        auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
        // Stops this helper only; the calling test continues after the failure is recorded.
        ASSERT_NE(editor, nullptr);
        editor->selectAll();
        QTest::keyClicks(editor, text);
        QTest::keyClick(editor, Qt::Key_Return);
        // The editor hands its text over once the key event is done.
        QApplication::processEvents();
    }

    static bool enabled(TFormTablica& window, Navigator::Button button) {
        return window.DBNavigator1->button(button)->isEnabled();
    }

    // Declaration order is the construction order: shared needs database, and the constructor body
    // reads its settings from db. They are torn down in reverse, so the transaction ends before
    // its connection goes.
    ScriptedDialogs dialogs;
    TestDatabase db{shop};
    Database database{testLibrary(), systemCodec(QLocale(QLocale::Polish))};
    Transaction shared{database, Transaction::sharedParameterBlock()};
};

} // namespace

TEST_F(TableWindow, HasItsDesignedControls) {
    auto window = open("KLIENCI");
    EXPECT_EQ(window->b_Editmemo->text(), "Edit MEMO");
    EXPECT_EQ(window->b_close->text(), "Zamknij");
    // The ampersand marks the access key in the menu and is not shown as a character.
    EXPECT_EQ(window->mi_SetNULL->text(), "Set <&NULL>");
    EXPECT_EQ(window->mi_SetNULL->shortcut(), QKeySequence("Ctrl+0"));
    EXPECT_EQ(window->minimumSize(), QSize(493, 144));
    // The tests on large tables divide the height of the grid by this 17 to work out how many rows
    // fit.
    EXPECT_EQ(window->DBGrid->verticalHeader()->defaultSectionSize(), 17);
    // The titles keep their row; the filter boxes have one of their own beneath it.
    EXPECT_EQ(window->DBGrid->horizontalHeader()->viewport()->height(), 17);
    EXPECT_TRUE(window->DBGrid->horizontalHeader()->sectionsMovable());
    EXPECT_EQ(window->DataSource1->headerData(0, Qt::Horizontal, Qt::DisplayRole), "ID");
}

TEST_F(TableWindow, TypedEditsArePostedButCommittedOnlyAtDisconnect) {
    auto window = open("KLIENCI");
    SecondConnection other(db);
    select(*window, 1, 2);
    typeIntoCell(*window, "Gniezno");
    EXPECT_EQ(window->IBTable->state(), Dataset::State::Edit);
    EXPECT_EQ(window->DataSource1->headerData(1, Qt::Vertical, Qt::DisplayRole), "I");
    press(*window, Navigator::Post);
    EXPECT_EQ(window->IBTable->state(), Dataset::State::Browse);
    EXPECT_EQ(cell(*window, 1, 2), "Gniezno");
    // The dash stands for NULL: the post is held in the window's open transaction, so another
    // connection still sees the old value.
    EXPECT_EQ(other.column("SELECT COALESCE(MIASTO, '-') FROM KLIENCI WHERE ID = 2"),
              QStringList{"-"});

    // Disconnecting commits the posted edit and empties the grid, but leaves the window open.
    database.disconnect();
    EXPECT_EQ(window->DataSource1->rowCount(), 0);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(other.column("SELECT MIASTO FROM KLIENCI WHERE ID = 2"), QStringList{"Gniezno"});
}

TEST_F(TableWindow, NullCellsArePaintedGrey) {
    auto window = open("KLIENCI");
    window->resize(700, 200);
    // Keeps the current cell off row 1, whose background colours are sampled below.
    select(*window, 0, 0);
    const QImage image = window->DBGrid->viewport()->grab().toImage();
    const QRect nullCell = window->DBGrid->visualRect(window->DataSource1->index(1, 2));
    const QRect filledCell = window->DBGrid->visualRect(window->DataSource1->index(1, 1));
    const QColor grey = window->palette().color(QPalette::Disabled, QPalette::Text);
    // Two pixels in from the corner is inside the cell but clear of its border. MIASTO is NULL in
    // this row and NAZWA is filled, so one row shows both colours.
    EXPECT_EQ(image.pixelColor(nullCell.right() - 2, nullCell.bottom() - 2), grey);
    EXPECT_EQ(image.pixelColor(filledCell.right() - 2, filledCell.bottom() - 2),
              window->palette().color(QPalette::Base));
    // The placeholder tells whether a memo has content: capitals for row 0, which holds text, and
    // mixed case for the NULL in row 1.
    EXPECT_EQ(cell(*window, 0, 3), "(WIDEMEMO)");
    EXPECT_EQ(cell(*window, 1, 3), "(WideMemo)");
    EXPECT_EQ(cell(*window, 1, 4), "(Blob)");
    EXPECT_FALSE(window->DataSource1->flags(window->DataSource1->index(0, 3)) & Qt::ItemIsEditable);
}

TEST_F(TableWindow, SetNullWorksInTheGridAndItsEditorOnly) {
    auto window = open("KLIENCI");
    select(*window, 0, 2);
    QTest::keyClick(window->DBGrid, Qt::Key_0, Qt::ControlModifier);
    EXPECT_TRUE(window->IBTable->isNull(0, 2));
    // Brings "Kraków" back, so the next check cannot pass on the NULL left by this one.
    window->IBTable->cancel();

    QTest::keyClick(window->DBGrid, Qt::Key_F2);
    QWidget* editor = QApplication::focusWidget();
    ASSERT_NE(qobject_cast<QLineEdit*>(editor), nullptr);
    // With the cell editor open the focus is in a line edit, not the grid, and the shortcut has to
    // work from there too.
    QTest::keyClick(editor, Qt::Key_0, Qt::ControlModifier);
    EXPECT_TRUE(window->IBTable->isNull(0, 2));
    window->IBTable->cancel();

    // The shortcut belongs to the grid. With the focus on a button it must leave both the value
    // and the state alone.
    window->b_close->setFocus();
    QTest::keyClick(window->b_close, Qt::Key_0, Qt::ControlModifier);
    EXPECT_FALSE(window->IBTable->isNull(0, 2));
    EXPECT_EQ(window->IBTable->state(), Dataset::State::Browse);
}

TEST_F(TableWindow, SetNullOnAnEmptyTableStartsANewRow) {
    auto window = open("PUSTA");
    // There is no row to change, so the command has to start one. The row counts as modified
    // although its column held no value before, because the NULL was asked for.
    window->mi_SetNULLClick();
    EXPECT_EQ(window->IBTable->state(), Dataset::State::Insert);
    EXPECT_EQ(window->IBTable->rowCount(), 1);
    EXPECT_TRUE(window->IBTable->isModified());
    // The column is NULL by choice, not left to its default.
    select(*window, 0, 1);
    typeIntoCell(*window, "7");
    press(*window, Navigator::Post);
    EXPECT_EQ(window->IBTable->state(), Dataset::State::Browse);
    EXPECT_TRUE(window->IBTable->isNull(0, 0));
    database.disconnect();
    SecondConnection other(db);
    // A default applied after all would give "7x" here; the dash shows that T was stored as NULL.
    // The disconnect above made the row visible to this connection.
    EXPECT_EQ(other.column("SELECT ID || COALESCE(T, '-') FROM PUSTA"), QStringList{"7-"});
}

TEST_F(TableWindow, RequiredColumnRefusalMovesTheFocusToIt) {
    auto window = open("KLIENCI");
    select(*window, 0, 1);
    window->mi_SetNULLClick();
    // Moves off the emptied column first, so that finding column 1 current afterwards proves that
    // the refused post moved the focus.
    select(*window, 0, 2);
    press(*window, Navigator::Post);
    EXPECT_EQ(dialogs.messages(), QStringList{"Field 'NAZWA' must have a value."});
    EXPECT_EQ(window->DBGrid->currentColumn(), 1);
    EXPECT_EQ(window->IBTable->state(), Dataset::State::Edit);
}

TEST_F(TableWindow, ReadOnlyTablesDisableEditingAndRefuseSetNull) {
    auto window = open("V_DWIE");
    EXPECT_EQ(window->DataSource1->rowCount(), 2);
    // Refresh is off along with the editing buttons for this view, while moving between the rows
    // stays possible.
    for (auto button : {Navigator::Insert, Navigator::Delete, Navigator::Edit, Navigator::Post,
                        Navigator::Cancel, Navigator::Refresh}) {
        EXPECT_FALSE(enabled(*window, button)) << button;
    }
    EXPECT_TRUE(enabled(*window, Navigator::Next));
    select(*window, 0, 0);
    window->mi_SetNULLClick();
    EXPECT_EQ(dialogs.messages(), QStringList{"Cannot modify a read-only dataset."});
    // The Insert key is a separate way into editing from the navigator, so it needs its own check.
    QTest::keyClick(window->DBGrid, Qt::Key_Insert);
    EXPECT_EQ(window->IBTable->state(), Dataset::State::Browse);
}

TEST_F(TableWindow, NavigatorFollowsTheRowAndTheState) {
    auto window = open("KLIENCI");
    // With both rows read, row 1 is known to be the last, and the checks on Next and Last do not
    // depend on how far the grid has fetched.
    window->IBTable->fetchAll();
    EXPECT_FALSE(enabled(*window, Navigator::First));
    EXPECT_FALSE(enabled(*window, Navigator::Prior));
    EXPECT_TRUE(enabled(*window, Navigator::Next));
    EXPECT_TRUE(enabled(*window, Navigator::Edit));
    EXPECT_FALSE(enabled(*window, Navigator::Post));
    press(*window, Navigator::Last);
    EXPECT_EQ(window->DBGrid->currentIndex().row(), 1);
    EXPECT_FALSE(enabled(*window, Navigator::Next));
    EXPECT_TRUE(enabled(*window, Navigator::First));
    press(*window, Navigator::Edit);
    EXPECT_FALSE(enabled(*window, Navigator::Edit));
    EXPECT_TRUE(enabled(*window, Navigator::Post));
    EXPECT_TRUE(enabled(*window, Navigator::Cancel));
    press(*window, Navigator::Cancel);

    // Refusing the question must keep both rows. The second round goes through Ctrl+Delete, which
    // has to delete once the question is answered with yes.
    dialogs.answerConfirm(false);
    press(*window, Navigator::Delete);
    ASSERT_EQ(dialogs.asked().size(), 1u);
    EXPECT_EQ(dialogs.asked()[0].title, "Confirm");
    EXPECT_EQ(dialogs.asked()[0].text, "Delete record?");
    EXPECT_EQ(window->IBTable->rowCount(), 2);
    dialogs.answerConfirm(true);
    QTest::keyClick(window->DBGrid, Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(window->IBTable->rowCount(), 1);
}

TEST_F(TableWindow, GridKeysInsertAppendAndCancelRows) {
    auto window = open("KLIENCI");
    window->IBTable->fetchAll();
    select(*window, 1, 0);
    // Down on the last row appends one: two rows become three and the new row 2 is current.
    QTest::keyClick(window->DBGrid, Qt::Key_Down);
    EXPECT_EQ(window->IBTable->state(), Dataset::State::Insert);
    EXPECT_EQ(window->IBTable->rowCount(), 3);
    EXPECT_EQ(window->DBGrid->currentIndex().row(), 2);
    // An appended row left untouched disappears when the user moves back up.
    QTest::keyClick(window->DBGrid, Qt::Key_Up);
    EXPECT_EQ(window->IBTable->state(), Dataset::State::Browse);
    EXPECT_EQ(window->IBTable->rowCount(), 2);

    QTest::keyClick(window->DBGrid, Qt::Key_Insert);
    EXPECT_EQ(window->IBTable->state(), Dataset::State::Insert);
    EXPECT_EQ(window->IBTable->rowCount(), 3);
    // Unlike Down, the Insert key puts the new row before the current one, so it takes row 1 and
    // Józef moves to row 2. The star marks a row being inserted.
    EXPECT_EQ(window->DataSource1->headerData(1, Qt::Vertical, Qt::DisplayRole), "*");
    QTest::keyClick(window->DBGrid, Qt::Key_Escape);
    EXPECT_EQ(window->IBTable->rowCount(), 2);

    // A typed letter opens the cell editor; Esc first undoes the cell, then the whole row.
    select(*window, 0, 2);
    QTest::keyClick(window->DBGrid, Qt::Key_O);
    auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    ASSERT_NE(editor, nullptr);
    // The letter replaces the cell's text instead of joining it, so the editor holds "o" and not
    // "Krakówo".
    EXPECT_EQ(editor->text(), "o");
    QTest::keyClick(editor, Qt::Key_Escape);
    QApplication::processEvents();
    // The first Esc closes the editor before its text reaches the table, so the row was not put in
    // edit.
    EXPECT_EQ(window->IBTable->state(), Dataset::State::Browse);
    EXPECT_EQ(cell(*window, 0, 2), "Kraków");
    typeIntoCell(*window, "Opole");
    EXPECT_EQ(cell(*window, 0, 2), "Opole");
    // Here Enter has already handed "Opole" to the table, so Esc in the grid has to undo the row
    // itself.
    QTest::keyClick(window->DBGrid, Qt::Key_Escape);
    EXPECT_EQ(cell(*window, 0, 2), "Kraków");
}

TEST_F(TableWindow, OpeningALargeTableFetchesAboutAScreenful) {
    auto window = open("DUZA");
    QApplication::processEvents();
    // The division rounds down, so one is added for the row that is partly visible. A viewport 340
    // pixels high gives 340 / 17 + 1 = 21, and the fetch count may then be between 20 and 43.
    const int visibleRows = window->DBGrid->viewport()->height() / 17 + 1;
    EXPECT_LE(window->IBTable->fetchCount(), 2 * visibleRows + 1);
    EXPECT_GE(window->IBTable->fetchCount(), visibleRows - 1);
    press(*window, Navigator::Last);
    EXPECT_EQ(window->IBTable->fetchCount(), 5000);
    EXPECT_EQ(window->DBGrid->currentIndex().row(), 4999);
}

// Ctrl+End goes to the table's last row, not the last one read so far; Ctrl+Home to the first;
// the column stays.
TEST_F(TableWindow, CtrlEndAndCtrlHomeGoToTheTablesLastAndFirstRows) {
    auto window = open("DUZA");
    QApplication::processEvents();
    // Makes sure rows are still missing; otherwise Ctrl+End would reach row 4999 even if it
    // stopped at the rows already read.
    ASSERT_LT(window->IBTable->fetchCount(), 5000);
    QTest::keyClick(window->DBGrid, Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(window->IBTable->fetchCount(), 5000);
    EXPECT_EQ(window->IBTable->currentRow(), 4999);
    EXPECT_EQ(window->DBGrid->currentIndex().row(), 4999);
    EXPECT_EQ(window->DBGrid->currentIndex().column(), 0);
    QTest::keyClick(window->DBGrid, Qt::Key_Home, Qt::ControlModifier);
    EXPECT_EQ(window->IBTable->currentRow(), 0);
    EXPECT_EQ(window->DBGrid->currentIndex().row(), 0);
    EXPECT_TRUE(dialogs.messages().isEmpty()) << dialogs.messages().join('\n').toStdString();
}

// After a commit far down the grid shows the same row with none read above it; Up at the top
// reads the rows above, the row staying in sight and the one above it becoming current.
TEST_F(TableWindow, UpAboveTheRowsHeldAfterACommitReadsTheRowsAbove) {
    auto window = open("DUZA");
    QApplication::processEvents();
    // End and then Up make ID 4998 current. After the commit just that row and the one below it
    // may be held, hence at most two fetched.
    QTest::keyClick(window->DBGrid, Qt::Key_End, Qt::ControlModifier);
    QTest::keyClick(window->DBGrid, Qt::Key_Up);
    database.transactionControl().commit();
    QApplication::processEvents();
    Table& table = *window->IBTable;
    EXPECT_EQ(cell(*window, table.currentRow(), 0), "4998");
    EXPECT_TRUE(table.hasRowsBefore());
    EXPECT_LE(table.fetchCount(), 2);
    EXPECT_TRUE(window->DBNavigator1->button(Navigator::Prior)->isEnabled());

    // "Przerwij" while they are read leaves everything as it was, and says nothing.
    {
        // The braces end the presser's life before the next Up, which has to read to the end
        // without being stopped.
        const StopPresser stop;
        QTest::keyClick(window->DBGrid, Qt::Key_Up);
        EXPECT_TRUE(stop.pressed());
    }
    EXPECT_TRUE(table.hasRowsBefore());
    EXPECT_EQ(cell(*window, table.currentRow(), 0), "4998");

    QTest::keyClick(window->DBGrid, Qt::Key_Up);
    EXPECT_FALSE(table.hasRowsBefore());
    // Once the rows above are in, row numbers count from the table's start again. IDs begin at 0,
    // so the row above 4998 is row 4997 with ID 4997.
    EXPECT_EQ(table.currentRow(), 4997);
    EXPECT_EQ(window->DBGrid->currentIndex().row(), 4997);
    EXPECT_EQ(cell(*window, 4997, 0), "4997");
    // The row at the top edge of the viewport. A value from 4990 to 4997 means the grid moved up
    // only slightly, instead of jumping to the start when thousands of rows came in above.
    const int top = window->DBGrid->rowAt(0);
    EXPECT_GE(top, 4990);
    EXPECT_LE(top, 4997);
    EXPECT_TRUE(dialogs.messages().isEmpty()) << dialogs.messages().join('\n').toStdString();
}

// With a small memory budget, Ctrl+End and PageUp all the way back hold the rows within it: the
// rows let go of at one end are read again when the user comes back to them, in order. A table
// without a key says once that its far rows are read again from the start.
TEST_F(TableWindow, CtrlEndAndBackUpKeepTheRowsWithinTheMemoryBudget) {
    {
        // This connection lives in its own block so that it is gone before the windows open.
        SecondConnection maker(db);
        maker.execute("CREATE TABLE SZEROKA (ID INTEGER NOT NULL PRIMARY KEY, OPIS VARCHAR(200))");
        maker.execute("CREATE TABLE SZEROKA_BEZ_KLUCZA (ID INTEGER, OPIS VARCHAR(200))");
        // In Firebird a new table can be filled only after the transaction that created it has
        // committed, so the definitions are committed before the rows go in.
        maker.commit();
        maker.execute("EXECUTE BLOCK AS DECLARE I INTEGER = 1; BEGIN WHILE (I <= 20000) DO BEGIN "
                      "INSERT INTO SZEROKA VALUES (:I, RPAD('', 200, 'x')); I = I + 1; END END");
        maker.execute("INSERT INTO SZEROKA_BEZ_KLUCZA SELECT * FROM SZEROKA");
        maker.commit();
    }
    // 2 << 20 is 2,097,152 bytes. The 20000 rows carry 200 characters each, about 4 million in
    // all, so they cannot all be held and some must be let go.
    const size_t budget = 2 << 20;
    RowMemoryBudget::setBytes(budget);
    // The budget is set for the whole process, so it is reset on leaving, even when an ASSERT ends
    // the test early; otherwise it would affect the tests that follow.
    const auto restore = qScopeGuard([] { RowMemoryBudget::setBytes(0); });
    for (const bool keyed : {true, false}) {
        SCOPED_TRACE(keyed ? "z kluczem" : "bez klucza");
        auto window = open(keyed ? "SZEROKA" : "SZEROKA_BEZ_KLUCZA");
        // A fixed size keeps the number of rows in a page the same through both walks, which the
        // step check relies on.
        window->resize(493, 600);
        QApplication::processEvents();
        Table& table = *window->IBTable;
        QTest::keyClick(window->DBGrid, Qt::Key_End, Qt::ControlModifier);
        EXPECT_EQ(cell(*window, window->DBGrid->currentIndex().row(), 0), "20000");
        // Reaching the end must already have pushed out the rows at the start.
        EXPECT_TRUE(table.hasRowsBefore());
        size_t peak = table.rowMemory();
        std::vector<int> ids{20000};
        // Walks up page by page, noting the ID reached and the highest memory use. Grid and table
        // must agree on the current row after every key, also when rows have just been read in
        // above and the numbering has shifted.
        while (!table.isFirst()) {
            QTest::keyClick(window->DBGrid, Qt::Key_PageUp);
            ASSERT_EQ(window->DBGrid->currentIndex().row(), table.currentRow());
            ids.push_back(cell(*window, table.currentRow(), 0).toInt());
            peak = std::max(peak, table.rowMemory());
        }
        EXPECT_LE(peak, budget);
        EXPECT_EQ(ids.back(), 1);
        // A page at a time, a shorter step where the rows above come in.
        const int step = ids[0] - ids[1];
        EXPECT_GT(step, 10);
        for (size_t i = 1; i < ids.size(); ++i) {
            ASSERT_GT(ids[i - 1], ids[i]) << i;
            ASSERT_LE(ids[i - 1] - ids[i], step) << i;
        }
        // The rows read back are the table's, in order.
        for (int row = 0; row < table.rowCount(); row += 97) {
            ASSERT_EQ(cell(*window, row, 0), QString::number(row + 1));
        }
        // And PageDown all the way down again, past the rows let go of below.
        ids.assign(1, 1);
        while (!table.isLast()) {
            QTest::keyClick(window->DBGrid, Qt::Key_PageDown);
            ASSERT_EQ(window->DBGrid->currentIndex().row(), table.currentRow());
            ids.push_back(cell(*window, table.currentRow(), 0).toInt());
            ASSERT_GT(ids.back(), ids[ids.size() - 2]);
            ASSERT_LE(ids.back() - ids[ids.size() - 2], step);
            peak = std::max(peak, table.rowMemory());
        }
        EXPECT_EQ(ids.back(), 20000);
        EXPECT_LE(peak, budget);
        // A table with a key can find its way back to far rows, so the notice belongs to the
        // keyless one alone.
        EXPECT_EQ(window->Label_Pamiec->isVisible(), !keyed);
        if (!keyed) {
            EXPECT_EQ(window->Label_Pamiec->text(), rowsNotKeptNotice());
        }
        EXPECT_TRUE(dialogs.messages().isEmpty()) << dialogs.messages().join('\n').toStdString();
    }
}

TEST_F(TableWindow, MemoButtonReportsColumnsThatAreNoMemo) {
    auto window = open("KLIENCI");
    select(*window, 0, 1);
    QTest::mouseClick(window->b_Editmemo, Qt::LeftButton);
    EXPECT_EQ(dialogs.messages(), QStringList{"Kolumna \"NAZWA\" nie jest typu MEMO"});
    // Compared with the full record, not just the text, because the message must also appear
    // without an icon.
    EXPECT_EQ(dialogs.asked()[0].icon, MessageIcon::None);
    dialogs.clear();
    // Clicking an ordinary cell that is no memo either must only select it; the message belongs to
    // the button. The record was cleared above so that any new dialog stands out.
    const QRect cellRect = window->DBGrid->visualRect(window->DataSource1->index(1, 1));
    QTest::mouseClick(window->DBGrid->viewport(), Qt::LeftButton, {}, cellRect.center());
    EXPECT_TRUE(dialogs.asked().empty());
    EXPECT_EQ(window->DBGrid->currentIndex().row(), 1);
}

TEST_F(TableWindow, ColumnChooserHidesTheColumnsLeftUnchecked) {
    auto window = open("KLIENCI");
    // The flags follow the table's column order, so MIASTO and LOGO are the ones to hide.
    dialogs.answerColumns(std::vector<bool>{true, true, false, true, false});
    QTest::mouseClick(window->DBGrid->cornerButton(), Qt::LeftButton);
    ASSERT_EQ(dialogs.asked().size(), 1u);
    EXPECT_EQ(dialogs.asked()[0].columns.titles,
              QStringList({"ID", "NAZWA", "MIASTO", "UWAGI", "LOGO"}));
    EXPECT_EQ(dialogs.asked()[0].columns.visible, std::vector<bool>(5, true));
    EXPECT_TRUE(window->DBGrid->isColumnHidden(2));
    EXPECT_TRUE(window->DBGrid->isColumnHidden(4));
    EXPECT_FALSE(window->DBGrid->isColumnHidden(3));

    // No answer stands for a cancelled chooser, which must leave the hidden columns hidden.
    dialogs.answerColumns(std::nullopt);
    window->DBGrid->chooseColumns();
    EXPECT_TRUE(window->DBGrid->isColumnHidden(2));
}

TEST_F(TableWindow, TwoWindowsOnOneTableSeeEachOthersPostsAfterRefresh) {
    auto first = open("KLIENCI");
    auto second = open("KLIENCI");
    first->IBTable->setText(2, "Opole");
    first->IBTable->post();
    // Both windows share one transaction, but each shows the rows it has read itself, so the
    // change appears here only after Refresh.
    EXPECT_EQ(cell(*second, 0, 2), "Kraków");
    press(*second, Navigator::Refresh);
    EXPECT_EQ(cell(*second, 0, 2), "Opole");

    // Each window's post keeps the other's change to another column of the row.
    second->IBTable->setText(1, "Zofia");
    // Both rows are in edit at once, and this window still holds the old name. If its post wrote
    // the whole row, "Żaneta" would replace "Zofia" again. It must write just the changed column
    // and then show the name the other window stored.
    first->IBTable->setText(2, "Nysa");
    second->IBTable->post();
    first->IBTable->post();
    EXPECT_EQ(cell(*first, 0, 1), "Zofia");
    database.disconnect();
    SecondConnection other(db);
    EXPECT_EQ(other.column("SELECT NAZWA || '/' || MIASTO FROM KLIENCI WHERE ID = 1"),
              QStringList{"Zofia/Nysa"});
}

TEST_F(TableWindow, ClosingClosesTheTable) {
    auto window = open("KLIENCI");
    window->close();
    EXPECT_FALSE(window->isVisible());
    EXPECT_FALSE(window->IBTable->isOpen());

    // The window deletes itself after its own close button is used, so the unique_ptr has to give
    // it up or it would be deleted twice. The QPointer turns null once the window is gone.
    QPointer<TFormTablica> closed = open("KLIENCI").release();
    QTest::mouseClick(closed->b_close, Qt::LeftButton);
    EXPECT_FALSE(closed->IBTable->isOpen());
    // Deferred deletions wait for an event loop to come round, which does not happen inside the
    // test, so they are delivered here by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(closed.isNull());
}

// A committed change of the table's shape shows in an open editor as the transaction ends: a
// dropped column is gone, an added one is there, and the columns that remain keep the widths and
// the visibility the user gave them; editing goes on with the new columns.
TEST_F(TableWindow, AnOpenEditorFollowsItsTableChangingShape) {
    auto window = open("KLIENCI");
    DataGrid& grid = *window->DBGrid;
    // Width, visibility and current row are set before the changes, so the loop can check that
    // they outlast both of them. Column 2 is MIASTO, just before the UWAGI that is dropped.
    grid.setColumnWidth(1, 217);
    grid.setColumnHidden(2, true);
    window->IBTable->moveTo(1);
    for (const char* change :
         {"ALTER TABLE KLIENCI DROP UWAGI", "ALTER TABLE KLIENCI ADD NOWA INTEGER"}) {
        SCOPED_TRACE(change);
        database.execute(QString::fromLatin1(change));
        database.transactionControl().commit();
        QStringList titles;
        for (int column = 0; column < window->DataSource1->columnCount(); ++column) {
            titles << window->DataSource1->headerData(column, Qt::Horizontal, Qt::DisplayRole)
                          .toString();
        }
        EXPECT_FALSE(titles.contains("UWAGI"));
        // Holds in both rounds: NOWA must be missing after the drop and present after the
        // addition.
        EXPECT_EQ(titles.contains("NOWA"),
                  QString::fromLatin1(change).contains(QStringLiteral("ADD")));
        EXPECT_EQ(grid.columnWidth(1), 217);
        EXPECT_TRUE(grid.isColumnHidden(2));
        // With UWAGI gone, LOGO moves from place 4 to 3. It was visible before and must stay so
        // under its new number.
        EXPECT_FALSE(grid.isColumnHidden(3));
        EXPECT_EQ(window->IBTable->currentRow(), 1);
        EXPECT_EQ(cell(*window, 1, 1), "Józef");
    }
    // The added column comes last: ID, NAZWA, MIASTO, LOGO and NOWA make five fields, so the index
    // is 4. The row is still Józef's, ID 2.
    window->IBTable->setText(window->IBTable->fieldCount() - 1, "7");
    press(*window, Navigator::Post);
    EXPECT_TRUE(dialogs.asked().empty());
    database.transactionControl().commit();
    SecondConnection other(db);
    EXPECT_EQ(other.column("SELECT NOWA FROM KLIENCI WHERE ID = 2"), QStringList{"7"});
}
