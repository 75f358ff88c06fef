/*
 * Runs the application's windows against a test database made on a newer Firebird server and
 * compares what they show, copy, write to a file and store with shared expected texts. SetUp makes
 * the database, fills in the main window and presses its open button; openTable and openSql then
 * press further buttons there and return the window that appeared. The tests go on with simulated
 * keys and clicks. Dialogs are answered by script and recorded, so a refused step can be seen in
 * their messages. Committed results are read back through a second connection, independent of the
 * windows' own transaction.
 */
#include "app/dm_main.h"
#include "app/frm_Main.h"
#include "db/Query.h"
#include "db/Table.h"
#include "sql/frm_SQL.h"
#include "tables/frm_Tablica.h"
#include "text/SystemCodePage.h"
#include "ui/DataGrid.h"
#include "ui/DatasetModel.h"
#include "ui/FileNameEdit.h"
#include "ui/Navigator.h"
#include "ui/OwnedWindows.h"

#include "../support/Firebird4Fixtures.h"
#include "../support/ScriptedDialogs.h"
#include "../support/ShownWindows.h"
#include "../support/TestDatabase.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <optional>

// The windows against a real Firebird 4.0 server and a 5.0 one, as a user works with them: the
// new types and the long names go through the main window, the table editor, the SQL window, its
// search, copy and listing exactly as the server holds them.

namespace {

class NewerServerWindows : public ServerTest {
protected:
    void SetUp() override {
        ServerTest::SetUp();
        // A skip in the base SetUp leaves only that function, so the skipped state has to be asked
        // for here. Without the return, a database would be made for a server the test is not to
        // use.
        if (IsSkipped()) {
            return;
        }
        // The long names go through quoted both here and in the queries of the tests, so table and
        // column keep the same spelling everywhere. The single row, 1 and 'pierwszy', is the
        // starting value later tests change or read.
        db.emplace(newTypes + QStringList{QStringLiteral("CREATE TABLE %1 (ID INTEGER NOT NULL "
                                                         "PRIMARY KEY, %2 VARCHAR(20))")
                                              .arg(quoted(longTable), quoted(longColumn)),
                                          QStringLiteral("INSERT INTO %1 VALUES (1, 'pierwszy')")
                                              .arg(quoted(longTable))},
                   GetParam().options());
        form.setDataModule(&dm);
        form.setWindowOwner(&windows);
        form.show();
        form.fn_ib->setText(db->name());
        form.e_Pass->setText(db->password());
        // Nothing here checks that the connection was made. A test notices a failure by
        // isConnected or by a null window, and prints the recorded dialog messages to tell the
        // reason.
        click(form.b_open);
    }

    static void click(QPushButton* button) { QTest::mouseClick(button, Qt::LeftButton); }

    // A name the list lacks gives index -1, which deselects instead of failing. The result is null
    // when no table window came up, so callers assert on it before they use it.
    TFormTablica* openTable(const QString& name) {
        form.ComboBox_Tables->setCurrentIndex(form.ComboBox_Tables->findText(name));
        click(form.b_OpenTable);
        auto* window = shownWindow<TFormTablica>();
        if (window != nullptr) {
            // Keys reach the focus widget of the active window. The window therefore has to be
            // exposed, activated and its grid focused before typeIntoCell can find the cell editor
            // through QApplication::focusWidget.
            EXPECT_TRUE(QTest::qWaitForWindowExposed(window));
            window->activateWindow();
            window->DBGrid->setFocus();
        }
        return window;
    }

    // The window is returned whether or not the statement succeeded. A caller that needs the rows
    // has to check Query_AK->isOpen() for itself.
    TForm_kwSQL* openSql(const QString& sql) {
        click(form.b_SQL);
        auto* window = shownWindow<TForm_kwSQL>();
        if (window != nullptr) {
            window->Memo_SQL->setPlainText(sql);
            click(window->Button_OpenSQL);
        }
        return window;
    }

    // F2 opens the cell editor; the text replaces the cell's and Enter hands it to the row.
    static void typeIntoCell(DataGrid& grid, const QString& text) {
        QTest::keyClick(&grid, Qt::Key_F2);
        auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
        // A failed assertion leaves only this helper, and the calling test runs on with the cell
        // unchanged.
        ASSERT_NE(editor, nullptr);
        editor->selectAll();
        QTest::keyClicks(editor, text);
        QTest::keyClick(editor, Qt::Key_Return);
        // Qt's stock item delegate hands the text over through a queued call after Return, so
        // pending events are run before the caller looks at the row or at the messages.
        QApplication::processEvents();
    }

    // The texts of shownTexts with the decimal point of the system's locale, as the windows
    // the main window opens show numbers.
    static QList<QStringList> shownHere() {
        QList<QStringList> rows = shownTexts;
        const QString point = QLocale::system().decimalPoint();
        for (QStringList& row : rows) {
            // The first four texts of a row are numbers written with a comma; the two time-zone
            // texts after them are left alone. With a system point of "." the text "0,0001"
            // becomes "0.0001", and with "," nothing changes.
            for (int column = 0; column < 4; ++column) {
                row[column].replace(QLatin1Char(','), point);
            }
        }
        return rows;
    }

    // Reads six columns of the rows the model holds at that moment, so the tests call fetchAll
    // first. With firstColumn 1 the ID column is left out, which makes the result comparable with
    // shownHere.
    static QList<QStringList> shownCells(QAbstractItemModel& model, int firstColumn) {
        QList<QStringList> rows;
        for (int row = 0; row < model.rowCount(); ++row) {
            QStringList cells;
            for (int column = firstColumn; column < firstColumn + 6; ++column) {
                cells << model.index(row, column).data().toString();
            }
            rows << cells;
        }
        return rows;
    }

    // Members are destroyed from the last to the first: the owner of the opened windows goes
    // first, then the data module, the main window, the folder and the database.
    ScriptedDialogs dialogs;
    std::optional<TestDatabase> db;
    QTemporaryDir folder;
    TFormMain form;
    // The folder has to be declared above this member, because the initialiser asks it for its
    // paths. The Polish code page is given explicitly, so the machine's own locale does not choose
    // it.
    TDM dm{{ClientLibrary::defaultFileName, folder.path(), systemCodec(QLocale(QLocale::Polish)),
            folder.filePath("password.key")}};
    OwnedWindows windows;
};

INSTANTIATE_TEST_SUITE_P(On, NewerServerWindows, testing::ValuesIn(newerServers), serverName);

} // namespace

TEST_P(NewerServerWindows, TheLongNamedTableIsListedOpenedEditedAndCommittedWhole) {
    // Everything below needs the connection, so this stops the test at once instead of letting
    // each later check fail for the same reason.
    ASSERT_TRUE(dm.IBDatabase().isConnected()) << dialogs.messages().join('\n').toStdString();
    ASSERT_GE(form.ComboBox_Tables->findText(longTable), 0);
    TFormTablica* window = openTable(longTable);
    ASSERT_NE(window, nullptr) << dialogs.messages().join('\n').toStdString();
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Tablica \"%1\"").arg(longTable));
    EXPECT_EQ(window->DataSource1->headerData(1, Qt::Horizontal, Qt::DisplayRole).toString(),
              longColumn);

    window->DBGrid->setCurrentIndex(window->DataSource1->index(0, 1));
    typeIntoCell(*window->DBGrid, QStringLiteral("zmieniony"));
    // Post sends the row to the server inside the open transaction. The second connection below
    // can read "zmieniony" instead of "pierwszy" only after the commit that follows.
    QTest::mouseClick(window->DBNavigator1->button(Navigator::Post), Qt::LeftButton);
    click(form.b_Commit);
    EXPECT_TRUE(dialogs.asked().empty()) << dialogs.messages().join('\n').toStdString();

    SecondConnection other(*db);
    EXPECT_EQ(other.column(
                  QStringLiteral("SELECT %1 FROM %2").arg(quoted(longColumn), quoted(longTable))),
              QStringList{"zmieniony"});
}

TEST_P(NewerServerWindows, TheTableEditorShowsTheNewTypesAndPostsWhatIsTyped) {
    TFormTablica* window = openTable(QStringLiteral("T4"));
    ASSERT_NE(window, nullptr) << dialogs.messages().join('\n').toStdString();
    window->IBTable->fetchAll();
    DatasetModel& model = *window->DataSource1;
    EXPECT_EQ(shownCells(model, 1), shownHere());
    // Numbers to the right, time-zone values as text to the left.
    for (int column = 1; column <= 6; ++column) {
        const auto alignment =
            Qt::Alignment(model.index(0, column).data(Qt::TextAlignmentRole).toInt());
        // Columns 1 to 4 are I, N, D16 and D34 and must be right-aligned; 5 and 6 are TZ and TSZ
        // and must not be.
        EXPECT_EQ(alignment.testFlag(Qt::AlignRight), column <= 4) << column;
    }

    // A text that is no number is refused in the window, before the server sees it.
    window->DBGrid->setCurrentIndex(model.index(3, 1));
    typeIntoCell(*window->DBGrid, QStringLiteral("12a"));
    EXPECT_EQ(dialogs.messages(), QStringList{"'12a' is not a valid integer value."});
    // Escape abandons the refused "12a", and the message is cleared so that the later check for an
    // empty dialog list counts only what the new values cause.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    dialogs.clear();

    // Row 4 takes row 2's values as the user types them, column by column.
    for (int column = 1; column <= 6; ++column) {
        window->DBGrid->setCurrentIndex(model.index(3, column));
        // Index 1 is the row with ID 2, and shownHere has no ID column, so grid column 1 takes
        // text 0 and column 6 takes text 5.
        typeIntoCell(*window->DBGrid, shownHere()[1][column - 1]);
    }
    QTest::mouseClick(window->DBNavigator1->button(Navigator::Post), Qt::LeftButton);
    click(form.b_Commit);
    EXPECT_TRUE(dialogs.asked().empty()) << dialogs.messages().join('\n').toStdString();
    EXPECT_EQ(shownCells(model, 1)[3], shownHere()[1]);

    SecondConnection other(*db);
    // The server turns all six values into text and joins them into one string. Comparing ID 4
    // with ID 2 this way tests the stored values, with no part played by the formatting of the
    // windows.
    const QString row = QStringLiteral(
        "SELECT CAST(I AS VARCHAR(60)) || '|' || CAST(N AS VARCHAR(60)) || '|' || "
        "CAST(D16 AS VARCHAR(60)) || '|' || CAST(D34 AS VARCHAR(60)) || '|' || "
        "CAST(TZ AS VARCHAR(80)) || '|' || CAST(TSZ AS VARCHAR(80)) FROM T4 WHERE ID = %1");
    EXPECT_EQ(other.column(row.arg(4)), other.column(row.arg(2)));
}

// The filter boxes compare the new types exactly: a value that a double would round finds its
// row, and time-zone values compare as the server compares them.
TEST_P(NewerServerWindows, TheFilterBoxesFindTheNewTypesExactly) {
    TFormTablica* window = openTable(QStringLiteral("T4"));
    ASSERT_NE(window, nullptr) << dialogs.messages().join('\n').toStdString();
    const QString point = QLocale::system().decimalPoint();
    struct Case {
        const char* column;
        QString text;
        QString condition;
    };
    // The text is what a user types, with the system's decimal point; the condition is its meaning
    // in SQL. A bare value means equality and NULL means IS NULL. The first two cases differ only
    // in their last digit, 727 against 726, which a double cannot keep apart.
    const std::vector<Case> cases{
        {"I", "170141183460469231731687303715884105727",
         "I = 170141183460469231731687303715884105727"},
        {"I", "170141183460469231731687303715884105726",
         "I = 170141183460469231731687303715884105726"},
        {"I", "<0", "I < 0"},
        {"N", "-9999999999999999999999999999999999" + point + "9999",
         "N = -9999999999999999999999999999999999.9999"},
        {"N", ">=0" + point + "0001", "N >= 0.0001"},
        {"D34", "1234567890123456789012345678901234", "D34 = 1234567890123456789012345678901234"},
        {"D34", "1234567890123456789012345678901235", "D34 = 1234567890123456789012345678901235"},
        {"D34", "<0", "D34 < 0"},
        {"TSZ", "=2024-02-29 23:59:59.9999 +05:30", "TSZ = '2024-02-29 23:59:59.9999 +05:30'"},
        {"TSZ", ">2000-01-01 00:00:00 UTC", "TSZ > '2000-01-01 00:00:00 UTC'"},
        {"TZ", "NULL", "TZ IS NULL"},
    };
    SecondConnection other(*db);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        QLineEdit* box = nullptr;
        for (QLineEdit* edit : window->findChildren<QLineEdit*>()) {
            // Each box is known by its accessible name, for example "Filtr: D34" for column D34.
            if (edit->accessibleName() == QStringLiteral("Filtr: ") + c.column) {
                box = edit;
            }
        }
        ASSERT_NE(box, nullptr);
        box->setText(c.text);
        QTest::keyClick(box, Qt::Key_Return);
        EXPECT_EQ(dialogs.messages(), QStringList());
        dialogs.clear();
        window->IBTable->fetchAll();
        QStringList ids;
        for (int row = 0; row < window->DataSource1->rowCount(); ++row) {
            ids << window->DataSource1->index(row, 0).data().toString();
        }
        // The expected rows come from the server's own comparison rather than a fixed list, so the
        // filter is held to the server's answer on each version.
        EXPECT_EQ(ids, other.column("SELECT ID FROM T4 WHERE " + c.condition + " ORDER BY ID"));
        // The next case may use another box, and a filter left standing in this one could narrow
        // its rows too.
        QTest::keyClick(box, Qt::Key_Escape);
    }
}

TEST_P(NewerServerWindows, TheSqlWindowSearchesCopiesAndListsTheNewTypesExactly) {
    TForm_kwSQL* window =
        openSql(QStringLiteral("SELECT ID, I, N, D16, D34, TZ, TSZ FROM T4 ORDER BY ID"));
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(window->Query_AK->isOpen()) << dialogs.messages().join('\n').toStdString();
    window->Query_AK->fetchAll();
    EXPECT_EQ(shownCells(*window->DataSource_AK, 1), shownHere());

    // The search compares the whole value text of numbers and the start of other texts.
    const struct {
        int column;
        const char* text;
        int found;
    } searches[]{
        {1, "-170141183460469231731687303715884105727", 1},
        {2, "0,0001", 2},
        {4, "-1,000000000000000000000000000000000E+6144", 2},
        {3, "Infinity", 3},
        {6, "0001-01-01 00:00:00.0000 America/Argentina/ComodRivadavia", 1},
        {6, "0001-01-01 00:00:00.0000 America/Arg", 0},
        {5, "12:00:00.0000 UTC", 2},
    };
    for (const auto& search : searches) {
        // Each search starts from row 0 with the searched column current. In column 6 the full
        // zone name must end on row 1, while the shortened "America/Arg" must end on row 0.
        window->Query_AK->moveTo(0);
        window->DBGrid_AK->setCurrentIndex(window->DataSource_AK->index(0, search.column));
        window->Edit_FIND->clear();
        window->Edit_FIND->setText(
            QString::fromUtf8(search.text)
                .replace(QLatin1Char(','), QLocale::system().decimalPoint()));
        EXPECT_EQ(window->Query_AK->currentRow(), search.found) << search.text;
    }

    // Copied as shown.
    const QAbstractItemModel& model = *window->DBGrid_AK->model();
    window->DBGrid_AK->setFocus();
    QApplication::processEvents();
    // Selects columns 1 to 6 of the second row, leaving out ID. The clipboard must hold the six
    // texts with tabs between them and a closing CR LF, even for a single row.
    window->DBGrid_AK->selectionModel()->select(
        QItemSelection(model.index(1, 1), model.index(1, 6)), QItemSelectionModel::ClearAndSelect);
    QTest::keyClick(window->DBGrid_AK, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), shownHere()[1].join('\t') + "\r\n");

    // Listed with every digit and zone, each value in a cell as wide as its type needs.
    dialogs.answerSaveFile(folder.filePath("wynik.txt"));
    click(window->Button_Save);
    QFile listing(folder.filePath("wynik.txt"));
    ASSERT_TRUE(listing.open(QIODevice::ReadOnly));
    // Two lines stand before the data, so row 0 is lines[2] and row 3 is lines[5]; that is why at
    // least six lines are required.
    const QList<QByteArray> lines = listing.readAll().split('\n');
    ASSERT_GE(lines.size(), 6);
    const QList<QStringList> expected = shownHere();
    for (int row = 0; row < 4; ++row) {
        for (const QString& value : expected[row]) {
            EXPECT_TRUE(lines[row + 2].contains(value.toLatin1()))
                << lines[row + 2].constData() << " lacks " << value.toLatin1().constData();
        }
    }
    EXPECT_TRUE(dialogs.messages().isEmpty()) << dialogs.messages().join('\n').toStdString();
}

TEST_P(NewerServerWindows, TheSqlWindowsBoxesHoldTheWholeLongNames) {
    click(form.b_SQL);
    TForm_kwSQL* window = shownWindow<TForm_kwSQL>();
    ASSERT_NE(window, nullptr);
    window->cb_Tablice->setCurrentIndex(window->cb_Tablice->findText(longTable));
    EXPECT_EQ(window->cb_Tablice->currentText(), longTable);
    // The field box must list the two columns of the chosen table: ID first, then the long name at
    // index 1.
    ASSERT_EQ(window->cb_Pola->count(), 2);
    EXPECT_EQ(window->cb_Pola->itemText(1), longColumn);

    window->Memo_SQL->setPlainText(
        QStringLiteral("SELECT %1 FROM %2").arg(quoted(longColumn), quoted(longTable)));
    click(window->Button_OpenSQL);
    EXPECT_EQ(window->DataSource_AK->headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(),
              longColumn);
    EXPECT_EQ(window->DataSource_AK->index(0, 0).data().toString(), "pierwszy");
    EXPECT_TRUE(dialogs.asked().empty()) << dialogs.messages().join('\n').toStdString();
}
