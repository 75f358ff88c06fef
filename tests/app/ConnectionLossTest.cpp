/*
 * Plays a session whose connection is ended from outside while a posted change is uncommitted,
 * once for each of five ways the user may go on. Each round connects, posts one change, cuts the
 * attachment through a second connection, lets a post fail, and then takes its action and checks
 * the message, the closed state and the stored rows. Where the main window survives, the round
 * also reconnects. The rounds share one data module and one database, so each must end
 * disconnected, with its windows destroyed and the rows unchanged.
 */
#include "app/dm_main.h"
#include "app/frm_Main.h"
#include "db/Table.h"
#include "tables/frm_Tablica.h"
#include "text/SystemCodePage.h"
#include "ui/DataGrid.h"
#include "ui/DatasetModel.h"
#include "ui/FileNameEdit.h"
#include "ui/Navigator.h"
#include "ui/OwnedWindows.h"

#include "../support/ScriptedDialogs.h"
#include "../support/ShownWindows.h"
#include "../support/TestDatabase.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

class ConnectionLoss : public testing::Test {
protected:
    static void click(QAbstractButton* button) { QTest::mouseClick(button, Qt::LeftButton); }

    // What an administrator or a server restart does to the program's attachment.
    void cutTheConnection() {
        // Ends every user attachment to the database except its own, so any SecondConnection a
        // test needs afterwards must be opened after this call.
        SecondConnection admin(db);
        admin.execute("DELETE FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID <> CURRENT_CONNECTION "
                      "AND MON$SYSTEM_FLAG = 0");
        admin.commit();
    }

    // Members are destroyed in reverse order, so the database, declared first, outlasts the data
    // module that connects to it.
    TestDatabase db{{"CREATE TABLE KLIENCI (ID INTEGER NOT NULL PRIMARY KEY, NAZWA VARCHAR(40))",
                     "INSERT INTO KLIENCI VALUES (1, 'Anna')",
                     "INSERT INTO KLIENCI VALUES (2, 'Bartek')"},
                    {.onServer = true}};
    ScriptedDialogs dialogs;
    QTemporaryDir folder;
    TDM dm{{ClientLibrary::defaultFileName, folder.path(), systemCodec(QLocale(QLocale::Polish)),
            folder.filePath("password.key")}};
    OwnedWindows windows;
};

// The server, the network or an administrator ends the connection under a session with a change
// waiting. Whatever the user then does on the connection, the program says the uncommitted
// changes are gone instead of offering to keep them, closes its side, and "Otwórz" works again.
TEST_F(ConnectionLoss, TheUserLearnsTheChangesAreGoneAndCanConnectAgain) {
    enum Action { Commit, Rollback, Undo, CloseButton, WindowClose };
    const struct {
        const char* name;
        Action action;
    } cases[] = {{"Zatwierdź", Commit},
                 {"Wycofaj", Rollback},
                 {"Cofnij", Undo},
                 {"Zamknij", CloseButton},
                 {"the window closed", WindowClose}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TFormMain window;
        window.setDataModule(&dm);
        window.setWindowOwner(&windows);
        window.show();
        window.fn_ib->setText(db.name());
        window.e_Pass->setText(db.password());
        click(window.b_open);
        window.ComboBox_Tables->setEditText("KLIENCI");
        click(window.b_OpenTable);
        TFormTablica& table = *shownWindow<TFormTablica>();
        // Goes into the first row, Anna's. Once posted but not committed, it is the change that
        // the lost connection takes away.
        table.IBTable->setText(1, "Alicja");
        click(table.DBNavigator1->button(Navigator::Post));
        ASSERT_TRUE(dialogs.asked().empty());

        cutTheConnection();
        // A window's own work shows the server's words and leaves the typing in the row.
        table.IBTable->moveTo(1);
        table.IBTable->setText(1, "Bogna");
        click(table.DBNavigator1->button(Navigator::Post));
        EXPECT_EQ(dialogs.messages(), QStringList{"connection shutdown."});
        EXPECT_EQ(table.IBTable->state(), Dataset::State::Edit);
        // Commit is left with the row still in editing, so it meets the dead connection with
        // unposted typing as well. The other actions start from a cancelled row.
        if (c.action != Commit) {
            click(table.DBNavigator1->button(Navigator::Cancel));
        }
        dialogs.clear();

        QSignalSpy closed(&window, &TFormMain::closed);
        switch (c.action) {
        case Commit:
            click(window.b_Commit);
            break;
        case Rollback:
            // The answer must be waiting before the click, since the question comes up during it.
            dialogs.answerChoice(1);
            click(window.b_Rollback);
            break;
        case Undo:
            click(window.b_Undo);
            break;
        case CloseButton:
            click(window.b_Close);
            break;
        case WindowClose:
            window.close();
            break;
        }
        const QStringList told = dialogs.messages();
        // Exactly one box: a second message, or a question about keeping the changes, would be
        // wrong here. Stopping on failure also protects the told[0] reads below.
        ASSERT_EQ(told.size(), 1) << told.join(" | ").toStdString();
        EXPECT_TRUE(told[0].startsWith("Połączenie z bazą danych zostało przerwane:\n\n"))
            << told[0].toStdString();
        EXPECT_TRUE(
            told[0].endsWith("\n\nNiezatwierdzone zmiany przepadły; połączenie zamknięto."));
        EXPECT_FALSE(dm.IBDatabase().isConnected());
        EXPECT_FALSE(table.IBTable->isOpen());
        // "Zamknij" closes the connection but not the main window, so only closing the window
        // itself emits the signal.
        EXPECT_EQ(closed.count(), c.action == WindowClose ? 1 : 0);

        // Opened after the cut, or it would have been ended too. Neither the posted "Alicja" nor
        // the typed "Bogna" may be there, which also gives the next round its starting rows.
        SecondConnection other(db);
        EXPECT_EQ(other.column("SELECT NAZWA FROM KLIENCI ORDER BY ID"),
                  QStringList({"Anna", "Bartek"}));
        // A closed main window has no buttons left to try, so that round skips the reconnection.
        if (c.action != WindowClose) {
            EXPECT_TRUE(window.b_open->isEnabled());
            EXPECT_FALSE(window.b_Close->isEnabled());
            EXPECT_FALSE(window.b_Commit->isEnabled());
            dialogs.clear();
            click(window.b_open);
            EXPECT_TRUE(dialogs.asked().empty());
            EXPECT_TRUE(dm.IBDatabase().isConnected());
            // The table editor the lost connection left empty works again at its row.
            EXPECT_TRUE(QTest::qWaitFor([&] { return table.IBTable->isOpen(); }, 5000));
            // Rows count from 0, so this is the second row, where the failed edit was made. It
            // shows the stored "Bartek" again.
            EXPECT_EQ(table.IBTable->currentRow(), 1);
            EXPECT_EQ(table.IBTable->valueText(1, 1), "Bartek");
            // Disconnects the shared data module, so that the next round can open it afresh.
            click(window.b_Close);
        }
        // The table windows belong to this owner, not to the round's main window. One left over
        // could be found by the next round's shownWindow; the table reference is not to be used
        // after this.
        windows.destroyAll();
        dialogs.clear();
    }
}

} // namespace
