/*
 * Drives the table editor window with simulated clicks and keys to check that a click on a column
 * title sorts the rows without disturbing edits, column layout or piecemeal fetching. The fixture
 * builds a database from a script, points the connection at it and opens a window on a named
 * table. Helpers act on the grid, its header and the navigator, then read the results back through
 * the grid's model. A second connection confirms what reached the database, which works only after
 * the window's shared transaction has been committed. Repeated clicks on one title go from
 * ascending to descending and then back to no chosen order.
 */
#include "db/Database.h"
#include "db/Table.h"
#include "db/Transaction.h"
#include "db/TransactionControl.h"
#include "tables/frm_Memo.h"
#include "tables/frm_Tablica.h"
#include "text/SystemCodePage.h"
#include "ui/DataGrid.h"
#include "ui/DatasetModel.h"
#include "ui/Navigator.h"

#include "../support/ScriptedDialogs.h"
#include "../support/TestDatabase.h"

#include <QApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <memory>

namespace {

// The IDs run against the names on purpose: by NAZWA the rows come as 3, 4, 2, 1, which is neither
// key order nor its reverse, so a write that reaches the wrong row shows up. DUZA holds 0 to 4999,
// so in descending order row 0 is 4999 and row 1 is 4998.
const QStringList people{
    "CREATE TABLE KLIENCI (ID INTEGER NOT NULL PRIMARY KEY, NAZWA VARCHAR(40) NOT NULL, "
    "MIASTO VARCHAR(30), UWAGI BLOB SUB_TYPE TEXT)",
    "INSERT INTO KLIENCI VALUES (1, 'Żaneta', 'Kraków', 'pierwsza')",
    "INSERT INTO KLIENCI VALUES (2, 'Józef', NULL, NULL)",
    "INSERT INTO KLIENCI VALUES (3, 'Adam', 'Opole', 'trzecia')",
    "INSERT INTO KLIENCI VALUES (4, 'Basia', 'Gdańsk', NULL)",
    "CREATE TABLE DUZA (ID INTEGER NOT NULL PRIMARY KEY, T VARCHAR(10))",
    "EXECUTE BLOCK AS DECLARE I INTEGER = 0; BEGIN WHILE (I < 5000) DO BEGIN "
    "INSERT INTO DUZA VALUES (:I, 'w' || :I); I = I + 1; END END",
};

class TableSort : public testing::Test {
protected:
    // The name and parameters have to be set before open() is called, because opening the table
    // there is what needs the connection.
    TableSort() {
        database.setDefaultTransaction(&shared);
        database.setParameters(db.parameters());
        database.setDatabaseName(db.name());
    }

    // The caller owns the window and must let it go before the fixture's database members are
    // destroyed; a local variable in the test body does that. A failed exposure is reported with
    // EXPECT because ASSERT cannot be used in a function that returns a value.
    std::unique_ptr<TFormTablica> open(const QString& name) {
        auto window = std::make_unique<TFormTablica>(database, nullptr);
        window->IBTable->setTableName(name);
        window->IBTable->open();
        window->resize(700, 300);
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        // QApplication::focusWidget() looks in the active window only, so typeInto() depends on
        // this activation to find the cell editor.
        window->activateWindow();
        window->DBGrid->setFocus();
        return window;
    }

    // Aims at the middle of the title, since a press near its edge would start a resize instead. A
    // title at 100 that is 80 wide is hit at x = 140. The column is a logical number, so a title
    // the user has moved is still found, but it must lie within the visible width.
    static void clickTitle(TFormTablica& window, int column) {
        QHeaderView* header = window.DBGrid->horizontalHeader();
        const QPoint at(header->sectionViewportPosition(column) + header->sectionSize(column) / 2,
                        header->viewport()->height() / 2);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
    }

    // Gives the logical section and direction, such as "1 asc". A hidden indicator and a shown one
    // with no section both count as "none".
    static QString arrow(TFormTablica& window) {
        const QHeaderView* header = window.DBGrid->horizontalHeader();
        if (!header->isSortIndicatorShown() || header->sortIndicatorSection() < 0) {
            return QStringLiteral("none");
        }
        return QStringLiteral("%1 %2")
            .arg(header->sortIndicatorSection())
            .arg(header->sortIndicatorOrder() == Qt::AscendingOrder ? "asc" : "desc");
    }

    // A column of every row, as the grid shows it.
    static QStringList column(TFormTablica& window, int index) {
        // Rows arrive as the grid needs them, so without this the list could stop at the rows read
        // so far.
        window.IBTable->fetchAll();
        QStringList values;
        for (int row = 0; row < window.DataSource1->rowCount(); ++row) {
            values << window.DataSource1->index(row, index).data().toString();
        }
        return values;
    }

    static void press(TFormTablica& window, Navigator::Button button) {
        QTest::mouseClick(window.DBNavigator1->button(button), Qt::LeftButton);
    }

    // Leaves the row in edit; the caller posts it or lets a later action do so. A failed ASSERT
    // returns from this helper only, and the test itself carries on.
    static void typeInto(TFormTablica& window, int row, int column, const QString& text) {
        window.DBGrid->setCurrentIndex(window.DataSource1->index(row, column));
        QTest::keyClick(window.DBGrid, Qt::Key_F2);
        auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
        ASSERT_NE(editor, nullptr);
        editor->selectAll();
        QTest::keyClicks(editor, text);
        QTest::keyClick(editor, Qt::Key_Return);
        // The editor passes its text on after the key event, so the pending events must run before
        // the caller looks at the table.
        QApplication::processEvents();
    }

    // The order of these members matters: the connection settings come from db, and shared is
    // built on database. Destruction runs the other way, so the transaction goes before its
    // connection and the connection before the test database.
    ScriptedDialogs dialogs;
    TestDatabase db{people};
    Database database{testLibrary(), systemCodec(QLocale(QLocale::Polish))};
    Transaction shared{database, Transaction::sharedParameterBlock()};
};

} // namespace

// Rows are addressed by their row identifier, so edits, new rows, deletions and the memo editor
// reach the right rows whatever the order; refresh and commit keep the order.
TEST_F(TableSort, SortedRowsStayEditable) {
    auto window = open("KLIENCI");
    clickTitle(*window, 1);
    EXPECT_EQ(arrow(*window), "1 asc");
    EXPECT_EQ(window->IBTable->currentRow(), 0);
    EXPECT_EQ(column(*window, 1), QStringList({"Adam", "Basia", "Józef", "Żaneta"}));

    // Row 2 in name order is Józef, ID 2, whose town was NULL. In key order the same row number
    // would be Adam.
    typeInto(*window, 2, 2, "Gniezno");
    press(*window, Navigator::Post);
    EXPECT_EQ(column(*window, 2), QStringList({"Opole", "Gdańsk", "Gniezno", "Kraków"}));

    window->DBGrid->setCurrentIndex(window->DataSource1->index(1, 0));
    // The answer is scripted before the click, because the question comes up while the click is
    // being handled. Row 1 is Basia, ID 4.
    dialogs.answerConfirm(true);
    press(*window, Navigator::Delete);
    EXPECT_EQ(column(*window, 1), QStringList({"Adam", "Józef", "Żaneta"}));

    press(*window, Navigator::Insert);
    window->IBTable->setText(0, "5");
    window->IBTable->setText(1, "Celina");
    press(*window, Navigator::Post);

    // The memo editor writes the blob of the row it was opened on.
    window->DBGrid->setCurrentIndex(window->DataSource1->index(3, 3));
    // The steps are registered first, since b_EditmemoClick() does not return until the modal
    // dialog closes. Ctrl+End puts the cursor behind the existing text, so "pierwsza" becomes
    // "pierwsza dopisek".
    dialogs.whileModal([](QDialog& dialog) {
        auto& memo = static_cast<TFormMemo&>(dialog);
        memo.DBMemo->setFocus();
        QTest::keyClick(memo.DBMemo, Qt::Key_End, Qt::ControlModifier);
        QTest::keyClicks(memo.DBMemo, " dopisek");
        QTest::mouseClick(memo.DBNavigatorMemo->button(Navigator::Post), Qt::LeftButton);
    });
    window->b_EditmemoClick();

    press(*window, Navigator::Refresh);
    EXPECT_EQ(arrow(*window), "1 asc");
    EXPECT_EQ(column(*window, 1), QStringList({"Adam", "Celina", "Józef", "Żaneta"}));
    database.transactionControl().commit();
    EXPECT_EQ(arrow(*window), "1 asc");
    EXPECT_EQ(column(*window, 1), QStringList({"Adam", "Celina", "Józef", "Żaneta"}));

    SecondConnection other(db);
    EXPECT_EQ(other.column("SELECT ID || ':' || NAZWA || ':' || COALESCE(MIASTO, '-') || ':' || "
                           "COALESCE(CAST(UWAGI AS VARCHAR(40)), '-') FROM KLIENCI ORDER BY ID"),
              QStringList({"1:Żaneta:Kraków:pierwsza dopisek", "2:Józef:Gniezno:-",
                           "3:Adam:Opole:trzecia", "5:Celina:-:-"}));

    // Going down, then back to the primary key's order.
    clickTitle(*window, 1);
    EXPECT_EQ(arrow(*window), "1 desc");
    // Żaneta, ID 1, is first when going down. The edit is not posted here, so the next title click
    // has to hand it over before the rows are reordered; "Nysa" must then stand in the first row
    // by key.
    typeInto(*window, 0, 2, "Nysa");
    clickTitle(*window, 1);
    EXPECT_EQ(arrow(*window), "none");
    EXPECT_EQ(column(*window, 0), QStringList({"1", "2", "3", "5"}));
    EXPECT_EQ(column(*window, 2), QStringList({"Nysa", "Gniezno", "Opole", ""}));
    EXPECT_TRUE(dialogs.messages().isEmpty()) << dialogs.messages().join('\n').toStdString();
}

// A blob has no order: its title does nothing. The columns the user chose and sized stay.
TEST_F(TableSort, BlobTitlesDoNothingAndColumnChoicesStay) {
    auto window = open("KLIENCI");
    clickTitle(*window, 3);
    EXPECT_EQ(arrow(*window), "none");
    EXPECT_EQ(window->IBTable->columnOrder().column, -1);
    EXPECT_EQ(column(*window, 0), QStringList({"1", "2", "3", "4"}));

    // One flag for each column in table order; the third one hides MIASTO.
    dialogs.answerColumns(std::vector<bool>{true, true, false, true});
    window->DBGrid->chooseColumns();
    QHeaderView* header = window->DBGrid->horizontalHeader();
    header->resizeSection(1, 133);
    header->moveSection(3, 0);
    // Two clicks on the same title, ascending and then descending, so the layout has to survive
    // two reorderings.
    clickTitle(*window, 0);
    clickTitle(*window, 0);
    EXPECT_EQ(arrow(*window), "0 desc");
    EXPECT_EQ(column(*window, 0), QStringList({"4", "3", "2", "1"}));
    EXPECT_TRUE(window->DBGrid->isColumnHidden(2));
    EXPECT_EQ(header->sectionSize(1), 133);
    EXPECT_EQ(header->visualIndex(3), 0);
    // The column chooser is the one dialog expected; neither the blob title nor the sorting may
    // raise another.
    EXPECT_EQ(dialogs.asked().size(), 1u);
}

// A title click only sorts: the row in edit is handed over once, and a title that cannot sort
// leaves the current row where it was.
TEST_F(TableSort, ATitleClickMovesNoRowAndReportsARefusedPostOnce) {
    auto window = open("KLIENCI");
    window->DBGrid->setCurrentIndex(window->DataSource1->index(2, 1));
    clickTitle(*window, 3);
    EXPECT_EQ(window->IBTable->currentRow(), 2);
    EXPECT_EQ(window->DBGrid->currentIndex().row(), 2);

    window->DBGrid->setCurrentIndex(window->DataSource1->index(2, 1));
    // Ctrl+0 sets NAZWA to NULL, which the table forbids, so the post that the title click sets
    // off must be refused.
    QTest::keyClick(window->DBGrid, Qt::Key_0, Qt::ControlModifier);
    ASSERT_TRUE(window->IBTable->isEditing());
    clickTitle(*window, 2);
    // A click that also moved the current row would try the post a second time and give two
    // messages. The refusal also has to stop the sort, which is why no arrow appears.
    EXPECT_EQ(dialogs.messages().size(), 1) << dialogs.messages().join('\n').toStdString();
    EXPECT_TRUE(window->IBTable->isEditing());
    EXPECT_EQ(window->IBTable->currentRow(), 2);
    EXPECT_EQ(arrow(*window), "none");
}

// Sorted on the server, a large table still comes a screenful at a time.
TEST_F(TableSort, SortedRowsAreFetchedAsTheGridNeedsThem) {
    auto window = open("DUZA");
    clickTitle(*window, 0);
    clickTitle(*window, 0);
    QApplication::processEvents();
    Table& table = *window->IBTable;
    EXPECT_EQ(table.valueText(0, 0), "4999");
    // With 4999 already on top, so few of the 5000 rows read shows that the order did not come
    // from sorting them in the client.
    EXPECT_LT(table.fetchCount(), 500);
    EXPECT_FALSE(table.allFetched());
    typeInto(*window, 1, 1, "zmieniony");
    press(*window, Navigator::Post);
    EXPECT_LT(table.fetchCount(), 500);
    press(*window, Navigator::Last);
    EXPECT_EQ(table.fetchCount(), 5000);
    EXPECT_EQ(table.valueText(4999, 0), "0");

    SecondConnection other(db);
    database.transactionControl().commit();
    EXPECT_EQ(other.column("SELECT ID FROM DUZA WHERE T = 'zmieniony'"), QStringList{"4998"});
}
