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
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <optional>

namespace {

class CommitLockConflict : public testing::Test {
protected:
    CommitLockConflict() {
        form.setDataModule(&dm);
        form.setWindowOwner(&windows);
        form.show();
        form.fn_ib->setText(db.name());
        form.e_Pass->setText(db.password());
    }

    static void click(QPushButton* button) { QTest::mouseClick(button, Qt::LeftButton); }

    // F2 opens the cell editor on the row's name; Enter hands the text to the row, unposted.
    static void typeName(TFormTablica& window, int row, const QString& text) {
        window.DBGrid->setCurrentIndex(window.DataSource1->index(row, 1));
        QTest::keyClick(window.DBGrid, Qt::Key_F2);
        auto* editor =
            qobject_cast<QLineEdit*>(window.DBGrid->indexWidget(window.DBGrid->currentIndex()));
        ASSERT_NE(editor, nullptr);
        editor->selectAll();
        QTest::keyClicks(editor, text);
        QTest::keyClick(editor, Qt::Key_Return);
        QApplication::processEvents();
    }

    ScriptedDialogs dialogs;
    TestDatabase db{{"CREATE TABLE KLIENCI (ID INTEGER NOT NULL PRIMARY KEY, NAZWA VARCHAR(40))",
                     "INSERT INTO KLIENCI VALUES (1, 'Anna')",
                     "INSERT INTO KLIENCI VALUES (2, 'Bogdan')"}};
    QTemporaryDir folder;
    TFormMain form;
    TDM dm{{ClientLibrary::defaultFileName, folder.path(), systemCodec(QLocale(QLocale::Polish)),
            folder.filePath("password.key")}};
    OwnedWindows windows;
};

} // namespace

// The row in editing meets another user's uncommitted change of it as "Zatwierdź" posts it: the
// box says that nothing was committed and gives the server's words, the changes posted before
// stay uncommitted, and the row stays in editing with the typed text for the user to try again.
TEST_F(CommitLockConflict, NothingIsCommittedAndTheRowStaysInEditing) {
    click(form.b_open);
    form.ComboBox_Tables->setEditText("KLIENCI");
    click(form.b_OpenTable);
    TFormTablica* window = shownWindows<TFormTablica>().value(0);
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    Table& table = *window->IBTable;
    typeName(*window, 1, "Bogumil");
    QTest::mouseClick(window->DBNavigator1->button(Navigator::Post), Qt::LeftButton);
    ASSERT_EQ(table.state(), Dataset::State::Browse);

    std::optional<SecondConnection> holder(std::in_place, db);
    holder->execute("UPDATE KLIENCI SET NAZWA = 'zajęta' WHERE ID = 1");
    typeName(*window, 0, "Agata");
    ASSERT_EQ(table.state(), Dataset::State::Edit);

    click(form.b_Commit);
    ASSERT_EQ(dialogs.messages().size(), 1);
    const QString message = dialogs.messages()[0];
    EXPECT_TRUE(message.startsWith("Nic nie zatwierdzono: nie udało się zapisać edytowanego "
                                   "wiersza.\ndeadlock\nupdate conflicts with concurrent update\n"
                                   "concurrent transaction number is "))
        << message.toStdString();
    EXPECT_EQ(SecondConnection(db).column("SELECT NAZWA FROM KLIENCI ORDER BY ID"),
              (QStringList{"Anna", "Bogdan"}));
    EXPECT_EQ(table.state(), Dataset::State::Edit);
    EXPECT_EQ(table.currentRow(), 0);
    EXPECT_EQ(table.valueText(0, 1), "Agata");
    EXPECT_EQ(window->DataSource1->index(0, 1).data().toString(), "Agata");

    // Once the other user lets the row go, the same button commits both changes.
    holder.reset();
    dialogs.clear();
    click(form.b_Commit);
    EXPECT_EQ(dialogs.messages(), QStringList());
    EXPECT_EQ(SecondConnection(db).column("SELECT NAZWA FROM KLIENCI ORDER BY ID"),
              (QStringList{"Agata", "Bogumil"}));
}
