#include "app/dm_main.h"
#include "app/frm_Main.h"
#include "db/Table.h"
#include "sql/frm_SQL.h"
#include "tables/frm_Memo.h"
#include "tables/frm_Tablica.h"
#include "text/SystemCodePage.h"
#include "ui/DataGrid.h"
#include "ui/DatasetModel.h"
#include "ui/FileNameEdit.h"
#include "ui/OwnedWindows.h"

#include "../support/ScriptedDialogs.h"
#include "../support/TestDatabase.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

// One run of the program: main window first, data module second, owned windows; torn down in
// the program's order when it goes out of scope.
class ProgramRun {
public:
    explicit ProgramRun(const QTemporaryDir& folder)
        : dm(std::make_unique<TDM>(StartupEnvironment{ClientLibrary::defaultFileName, folder.path(),
                                                      systemCodec(QLocale(QLocale::Polish)),
                                                      folder.filePath("password.key")})) {
        form.setDataModule(dm.get());
        form.setWindowOwner(&windows);
        form.show();
    }
    ~ProgramRun() {
        windows.destroyAll();
        form.setDataModule(nullptr);
        dm.reset();
    }

    template <typename Window>
    Window* shown() {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (auto* window = qobject_cast<Window*>(widget); window && window->isVisible()) {
                return window;
            }
        }
        return nullptr;
    }

    TFormMain form;
    std::unique_ptr<TDM> dm;
    OwnedWindows windows;
};

// Section names, each with its keys, in file order.
QStringList outline(const QString& path) {
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    QStringList lines;
    static const QRegularExpression desktop(QStringLiteral("\\(\\d+x\\d+\\)"));
    for (const QString& line : QString::fromLatin1(file.readAll()).split("\r\n")) {
        if (line.startsWith('[')) {
            lines << line;
        } else if (line.contains('=')) {
            lines << "  " + line.section('=', 0, 0).replace(desktop, "(WxH)");
        }
    }
    return lines;
}

} // namespace

TEST(SettingsRun, EveryWindowKeepsItsPlacementAndInputsBetweenRuns) {
    ScriptedDialogs dialogs;
    QTemporaryDir folder;
    TestDatabase db({"CREATE TABLE CUSTOMERS (ID INTEGER NOT NULL PRIMARY KEY, "
                     "CITY VARCHAR(30), NOTES BLOB SUB_TYPE TEXT)",
                     "INSERT INTO CUSTOMERS VALUES (1, 'Kraków', 'notatka')"});
    {
        ProgramRun run(folder);
        run.form.fn_ib->setText(db.name());
        run.form.e_Pass->setText("tajne haslo");
        run.form.b_open->click();
        run.form.ComboBox_Tables->setEditText("CUSTOMERS");
        run.form.b_OpenTable->click();
        auto* table = run.shown<TFormTablica>();
        ASSERT_NE(table, nullptr) << dialogs.messages().join('\n').toStdString();
        table->DBGrid->setCurrentIndex(table->DataSource1->index(0, 2));
        dialogs.whileModal([&](QDialog& memo) {
            static_cast<TFormMemo&>(memo).openFileName = folder.filePath("notes.txt");
        });
        table->b_EditmemoClick();
        table->b_close->click();

        run.form.b_SQL->click();
        auto* sql = run.shown<TForm_kwSQL>();
        ASSERT_NE(sql, nullptr);
        sql->Memo_SQL->setPlainText("SELECT * FROM CUSTOMERS\nWHERE CITY = 'Kraków'");
        sql->CheckBox_FSEP->setChecked(true);
        dialogs.answerSaveFile(folder.filePath("customers.SQL"));
        sql->Button_WriteSQL->click();
        sql->close();
        run.form.close();
    }
    EXPECT_EQ(dialogs.messages(), QStringList());
    const QStringList placement{"  FormVersion",   "  ShowCmd",        "  Flags",
                                "  PixelsPerInch", "  MinMaxPos(WxH)", "  MinMaxPos",
                                "  NormPos(WxH)",  "  NormPos"};
    QStringList expected;
    expected << "[CUSTOMERS:NOTES]" << placement << "  OpenDialog_FileName"
             << "  SaveDialog_FileName"
             << "[CUSTOMERS]" << placement << "[Form_kwSQL]" << placement
             << "  CheckBox_Clean_Checked"
             << "  CheckBox_FSEP_Checked"
             << "  CheckBox_NoNR_Checked"
             << "  CheckBox_NoPAD_Checked"
             << "  SaveDialog_FileName"
             << "  SaveDialog1_FileName"
             << "  OpenDialog1_FileName"
             << "[Form_kwSQL\\Memo_SQL_Lines]"
             << "  Item0"
             << "  Item1"
             << "  Count"
             << "[MAIN]";
    QStringList mainKeys = placement;
    mainKeys.removeAt(1);
    expected << mainKeys << "  chb_loginprompt_Checked"
             << "  e_User_Text"
             << "  e_Pass_Text"
             << "  fn_ib_Text"
             << "  e_code_Text";
    const QString file = folder.filePath("Lumbra.INI");
    EXPECT_EQ(outline(file), expected);

    QFile text(file);
    ASSERT_TRUE(text.open(QIODevice::ReadOnly));
    const QByteArray content = text.readAll();
    text.close();
    EXPECT_FALSE(content.contains("tajne"));
    EXPECT_TRUE(content.contains("e_Pass_Text={secretbox}"));
    EXPECT_TRUE(content.contains("Item1=WHERE CITY = 'Krak\xf3w'\r\n"));

    // An edited file: the login prompt box restored as checked sets the connection's flag.
    QByteArray edited = content;
    edited.replace("chb_loginprompt_Checked=FALSE", "chb_loginprompt_Checked=y");
    ASSERT_TRUE(text.open(QIODevice::WriteOnly | QIODevice::Truncate));
    text.write(edited);
    text.close();
    {
        ProgramRun run(folder);
        EXPECT_EQ(run.form.fn_ib->text(), db.name());
        EXPECT_EQ(run.form.e_Pass->text(), "tajne haslo");
        EXPECT_EQ(run.form.e_code->currentText(), "WIN1250");
        EXPECT_TRUE(run.form.chb_loginprompt->isChecked());
        EXPECT_TRUE(run.dm->IBDatabase().loginPrompt());
        run.form.b_SQLClick();
        auto* sql = run.shown<TForm_kwSQL>();
        ASSERT_NE(sql, nullptr);
        EXPECT_EQ(sql->Memo_SQL->toPlainText(), "SELECT * FROM CUSTOMERS\nWHERE CITY = 'Kraków'");
        EXPECT_TRUE(sql->CheckBox_FSEP->isChecked());
        EXPECT_EQ(sql->saveDialog1FileName, folder.filePath("customers.SQL"));
    }
}

TEST(SettingsRun, PasswordSealedUnderAnotherKeyLeavesTheBoxEmpty) {
    ScriptedDialogs dialogs;
    QTemporaryDir folder;
    QFile file(folder.filePath("Lumbra.INI"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(
        "[MAIN]\r\ne_Pass_Text={secretbox}AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA\r\n"
        "e_User_Text=ADAM\r\n");
    file.close();
    {
        ProgramRun run(folder);
        EXPECT_EQ(run.form.e_Pass->text(), "");
        EXPECT_EQ(run.form.e_User->text(), "ADAM");
    }
    // An old plain password is used, and protected at the next save.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write("[MAIN]\r\ne_Pass_Text=stare\r\n");
    file.close();
    {
        ProgramRun run(folder);
        EXPECT_EQ(run.form.e_Pass->text(), "stare");
        run.form.close();
    }
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray saved = file.readAll();
    EXPECT_FALSE(saved.contains("stare"));
    EXPECT_TRUE(saved.contains("e_Pass_Text={secretbox}"));
    EXPECT_TRUE(dialogs.asked().empty());
}
