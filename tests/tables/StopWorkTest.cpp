/*
 * Interrupts long database work in the table window and its memo dialog, then checks what is left:
 * the current row in dataset and grid, the text in the memo and the bytes in the column. In all
 * but the last test a StopPresser lives in a block of its own around the action to be stopped, and
 * what follows the block runs undisturbed. Work inside the memo is handed to the scripted dialogs
 * beforehand and runs once the modal dialog is up. The fixture holds the database, transaction and
 * dialog script, and googletest builds it anew for each test.
 */
#include "db/Database.h"
#include "db/Table.h"
#include "db/Transaction.h"
#include "tables/frm_Memo.h"
#include "tables/frm_Tablica.h"
#include "text/SystemCodePage.h"
#include "ui/DataGrid.h"
#include "ui/DatasetModel.h"
#include "ui/LongWork.h"
#include "ui/Navigator.h"

#include "../support/ScriptedDialogs.h"
#include "../support/StopPresser.h"
#include "../support/TestDatabase.h"

#include <QPlainTextEdit>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

// DUZA gets 5000 rows with ID 0 to 4999, and BEZ_KLUCZA the same rows without a primary key.
// NOTATKA has one row whose M starts as NULL, so a test that needs a long text stores it first.
const QStringList data{
    "CREATE TABLE DUZA (ID INTEGER NOT NULL PRIMARY KEY, T VARCHAR(20))",
    "EXECUTE BLOCK AS DECLARE I INTEGER = 0; BEGIN WHILE (I < 5000) DO BEGIN "
    "INSERT INTO DUZA VALUES (:I, 'wiersz ' || :I); I = I + 1; END END",
    "CREATE TABLE BEZ_KLUCZA (ID INTEGER, T VARCHAR(20))",
    "INSERT INTO BEZ_KLUCZA SELECT ID, T FROM DUZA",
    "CREATE TABLE NOTATKA (ID INTEGER NOT NULL PRIMARY KEY, M BLOB SUB_TYPE TEXT)",
    "INSERT INTO NOTATKA (ID) VALUES (1)",
};

class StopWork : public testing::Test {
protected:
    StopWork() {
        database.setDefaultTransaction(&shared);
        database.setParameters(db.parameters());
        database.setDatabaseName(db.name());
    }

    // The caller's window must go before the fixture's database and transaction, which a local
    // variable in the test body ensures. The check is an EXPECT because googletest's ASSERT macros
    // need a function returning void.
    std::unique_ptr<TFormTablica> open(const QString& name) {
        auto window = std::make_unique<TFormTablica>(database, nullptr);
        window->IBTable->setTableName(name);
        window->IBTable->open();
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        return window;
    }

    // Members are destroyed in reverse order: the transaction goes before the database it was
    // built on, and the database before the test database it is pointed at.
    ScriptedDialogs dialogs;
    TestDatabase db{data};
    Database database{testLibrary(), systemCodec(QLocale(QLocale::Polish))};
    Transaction shared{database, Transaction::sharedParameterBlock()};
};

} // namespace

TEST_F(StopWork, StoppingLastKeepsTheRowsFetchedSoFarWithTheLastCurrent) {
    auto window = open("DUZA");
    {
        const StopPresser stop;
        QTest::mouseClick(window->DBNavigator1->button(Navigator::Last), Qt::LeftButton);
        // An ASSERT, since the checks below mean nothing if the fetch ran to its end.
        ASSERT_TRUE(stop.pressed());
        EXPECT_EQ(stop.what(), "Pobieranie wierszy");
    }
    // The last row fetched when the work stopped is current; the grid then fetches the next
    // screenful below it, as it does whenever it shows the last fetched row.
    const int current = window->IBTable->currentRow();
    // Row indexes run from 0 to 4999, so a current row of 2 to 4998 shows a fetch that began and
    // was cut short.
    EXPECT_GT(current, 1);
    EXPECT_LT(current, 4999);
    EXPECT_FALSE(window->IBTable->allFetched());
    EXPECT_EQ(window->DBGrid->currentIndex().row(), current);
    EXPECT_TRUE(dialogs.messages().isEmpty());

    // With no presser alive the same click fetches the rest: 5000 rows, the last at index 4999.
    QTest::mouseClick(window->DBNavigator1->button(Navigator::Last), Qt::LeftButton);
    EXPECT_EQ(window->IBTable->rowCount(), 5000);
    EXPECT_EQ(window->DBGrid->currentIndex().row(), 4999);
}

TEST_F(StopWork, AStoppedBlobReadLeavesTheMemoAsItWasAndUnwritable) {
    // 22 bytes repeated 150000 times make 3300000 bytes, enough for the read to last until it is
    // stopped.
    const QByteArray text = QByteArray("0123456789abcdefghij\r\n").repeated(150000);
    auto window = open("NOTATKA");
    window->IBTable->setBlob(1, text);
    window->IBTable->post();
    window->DBGrid->setCurrentIndex(window->DataSource1->index(0, 1));

    // Stopped while the editor opens, the editor does not open.
    {
        const StopPresser stop;
        window->b_EditmemoClick();
        EXPECT_TRUE(stop.pressed());
    }
    EXPECT_TRUE(dialogs.asked().empty());

    // Only registered here: the lambda runs inside the second b_EditmemoClick below, while the
    // dialog is open. It captures by reference, so the window and text must outlive that call.
    dialogs.whileModal([&](QDialog& dialog) {
        auto& memo = static_cast<TFormMemo&>(dialog);
        // Counted before the stopped read, so that a partly replaced text would show as a
        // different length.
        const int shown = memo.DBMemo->document()->characterCount();
        memo.DBMemo->setFocus();
        {
            const StopPresser stop;
            QTest::keyClick(memo.DBMemo, Qt::Key_Escape);
            EXPECT_TRUE(stop.pressed());
        }
        EXPECT_EQ(memo.DBMemo->document()->characterCount(), shown);
        // Text that may not be the column's value takes no typing.
        QTest::keyClick(memo.DBMemo, Qt::Key_Z);
        // Browse shows that the key did not even start an edit, so no later post can write a
        // partial text over the column.
        EXPECT_EQ(window->IBTable->state(), Dataset::State::Browse);
        EXPECT_EQ(memo.DBMemo->document()->characterCount(), shown);
        // Esc reads it again; then typing works.
        QTest::keyClick(memo.DBMemo, Qt::Key_Escape);
        // Ctrl+End puts the cursor behind the last line break, so the z lands where the final
        // comparison with text + "z" expects it.
        QTest::keyClick(memo.DBMemo, Qt::Key_End, Qt::ControlModifier);
        QTest::keyClick(memo.DBMemo, Qt::Key_Z);
        QTest::mouseClick(memo.DBNavigatorMemo->button(Navigator::Post), Qt::LeftButton);
    });
    window->b_EditmemoClick();
    EXPECT_TRUE(dialogs.messages().isEmpty()) << dialogs.messages().join('\n').toStdString();
    EXPECT_EQ(window->IBTable->readBlob(0, 1), text + "z");
}

// Without a key to start from, Refresh reads the rows again up to the current one.
TEST_F(StopWork, AStoppedRefreshLeavesTheLastRowReadCurrentInDatasetAndGrid) {
    auto window = open("BEZ_KLUCZA");
    // Column 1 is selected before the move because Set NULL is later expected to clear T, not ID.
    window->DBGrid->setCurrentIndex(window->DataSource1->index(0, 1));
    window->IBTable->moveTo(3000);
    {
        const StopPresser stop;
        QTest::mouseClick(window->DBNavigator1->button(Navigator::Refresh), Qt::LeftButton);
        ASSERT_TRUE(stop.pressed());
        EXPECT_EQ(stop.what(), "Odświeżanie");
    }
    const int current = window->IBTable->currentRow();
    // The steps below read and edit this row, so the test cannot go on without one.
    ASSERT_GE(current, 0);
    EXPECT_LT(current, 3000);
    EXPECT_EQ(window->DBGrid->currentIndex().row(), current);
    EXPECT_TRUE(dialogs.messages().isEmpty()) << dialogs.messages().join('\n').toStdString();

    // Editing and Set NULL act on that row.
    const QString id = window->IBTable->valueText(current, 0);
    window->mi_SetNULL->trigger();
    QTest::mouseClick(window->DBNavigator1->button(Navigator::Post), Qt::LeftButton);
    EXPECT_TRUE(dialogs.messages().isEmpty()) << dialogs.messages().join('\n').toStdString();
    // The ID noted before the edit proves that the cleared T belongs to the row the refresh
    // stopped on, and not to a neighbour.
    EXPECT_TRUE(window->IBTable->isNull(window->IBTable->currentRow(), 1));
    EXPECT_EQ(window->IBTable->valueText(window->IBTable->currentRow(), 0), id);

    // A click moves the dataset with the grid.
    ASSERT_GE(current, 1);
    // The current row is at least 1 here, so arriving at row 0 proves that the dataset really
    // moved.
    window->DBGrid->setCurrentIndex(window->DataSource1->index(0, 1));
    EXPECT_EQ(window->IBTable->currentRow(), 0);
}

namespace {

// Opens the memo on the blob of row 1 and lets `user` work in it.
void inMemo(ScriptedDialogs& dialogs, TFormTablica& window,
            const std::function<void(TFormMemo&)>& user) {
    window.DBGrid->setCurrentIndex(window.DataSource1->index(0, 1));
    // Registered before the click, because the modal dialog holds b_EditmemoClick until it closes.
    // An ASSERT failing inside the user function leaves only that function, and the test goes on
    // after inMemo.
    dialogs.whileModal([&](QDialog& dialog) { user(static_cast<TFormMemo&>(dialog)); });
    window.b_EditmemoClick();
}

void post(TFormMemo& memo) {
    QTest::mouseClick(memo.DBNavigatorMemo->button(Navigator::Post), Qt::LeftButton);
}

} // namespace

// A write stopped by "Przerwij" leaves the memo modified: the next Post writes it.
TEST_F(StopWork, AStoppedMemoWriteIsWrittenByTheNextPost) {
    const QByteArray text = QByteArray("0123456789abcdefghij\r\n").repeated(150000);
    auto window = open("NOTATKA");
    inMemo(dialogs, *window, [&](TFormMemo& memo) {
        memo.DBMemo->setFocus();
        QTest::keyClick(memo.DBMemo, Qt::Key_A);
        // Selecting everything makes the insert replace the typed a, so the result can equal the
        // text exactly.
        memo.DBMemo->selectAll();
        // The text goes in with bare line feeds but is compared with its CRLF form at the end, so
        // the write has to restore the carriage returns.
        memo.DBMemo->insertPlainText(QString::fromLatin1(text).replace("\r\n", "\n"));
        {
            const StopPresser stop;
            post(memo);
            EXPECT_TRUE(stop.pressed());
            EXPECT_EQ(stop.what(), "Zapis pola MEMO");
        }
        EXPECT_TRUE(memo.DBMemo->document()->isModified());
        post(memo);
    });
    EXPECT_EQ(window->IBTable->state(), Dataset::State::Browse);
    const QByteArray stored = window->IBTable->readBlob(0, 1);
    // Compared inside EXPECT_TRUE so that a failure prints the size and the first 30 bytes instead
    // of two texts of 3300000 bytes.
    EXPECT_TRUE(stored == text) << stored.size() << " bytes: " << stored.left(30).toStdString();
}

// Esc drops the typing before the column is read again, and nothing the progress window does
// to the focus writes it.
TEST_F(StopWork, EscInTheMemoDropsTheTypingEvenWhenTheReadShowsProgress) {
    const QByteArray text = QByteArray("0123456789abcdefghij\r\n").repeated(150000);
    auto window = open("NOTATKA");
    window->IBTable->setBlob(1, text);
    window->IBTable->post();
    inMemo(dialogs, *window, [&](TFormMemo& memo) {
        memo.DBMemo->setFocus();
        QTest::keyClick(memo.DBMemo, Qt::Key_Q);
        // Checked before the delay is changed, so a failure here cannot leave the changed delay to
        // later tests.
        ASSERT_EQ(window->IBTable->state(), Dataset::State::Edit);
        // The delay is a static setting that outlives this test, so it is put back right after the
        // key.
        LongWork::setDelay(0);
        QTest::keyClick(memo.DBMemo, Qt::Key_Escape);
        LongWork::setDelay(LongWork::defaultDelay);
        // The q was typed at the start of the text, which itself begins with 0, so the first
        // character tells whether the typing is gone.
        EXPECT_FALSE(memo.DBMemo->document()->toPlainText().startsWith('q'));
        post(memo);
    });
    EXPECT_TRUE(dialogs.messages().isEmpty()) << dialogs.messages().join('\n').toStdString();
    const QByteArray stored = window->IBTable->readBlob(0, 1);
    EXPECT_TRUE(stored == text) << stored.size() << " bytes: " << stored.left(30).toStdString();
}
