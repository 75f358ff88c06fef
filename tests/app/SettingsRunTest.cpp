/*
 * Runs the program several times over one settings folder and compares what one run writes with
 * what the next one reads. A helper queues the user's actions as a timer callback, starts the
 * program's own event loop, and closes the main window when the actions are done, so that saving
 * at exit is part of what is tested. Scripted answers stand in for the dialogs and record the
 * messages. The checks then read Lumbra.INI as raw bytes or as an outline of its sections and
 * keys. An answer has to be set before the click that needs it, and the file is read after the run
 * has returned.
 */
#include "app/Startup.h"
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

#include "../support/FileSystemFixtures.h"
#include "../support/ScriptedDialogs.h"
#include "../support/ShownWindows.h"
#include "../support/TestDatabase.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

#include <sys/stat.h>

namespace {

// One run of the program through its own start-up, event loop and teardown, with the settings
// file in `folder`: `user` acts on the main window once the event loop runs, and the run ends as
// the user ends it, by closing the main window. Returns the program's exit code.
int runProgram(const QString& folder, const QString& keyFile,
               const std::function<void(TFormMain&)>& user, const QString& databaseName = {}) {
    // The environment gives the folder and the key file explicitly, so a run depends on neither
    // the real home folder nor the settings of whoever runs the tests.
    const StartupEnvironment environment{ClientLibrary::defaultFileName, folder,
                                         systemCodec(QLocale(QLocale::Polish)), keyFile};
    // Queued before the event loop exists, the callback waits until runLumbra starts the loop.
    // Capturing by reference works because runLumbra does not return before the loop ends, so this
    // frame and `user` are still alive.
    QTimer::singleShot(0, [&] {
        TFormMain* form = shownWindow<TFormMain>();
        // Without a main window there is nothing to close, and the loop would go on forever. Exit
        // code 2 ends it and also fails the tests that expect 0.
        if (form == nullptr) {
            ADD_FAILURE() << "the main window was not shown";
            QCoreApplication::exit(2);
            return;
        }
        user(*form);
        // An ASSERT that fails inside `user` returns from that function alone, so control still
        // gets here and the run ends instead of hanging.
        form->close();
    });
    return runLumbra(*qApp, environment, databaseName);
}

// Keeps the key file beside the settings file, so two runs with the same folder share both, and a
// password sealed in the first can be opened in the second.
int runProgram(const QTemporaryDir& folder, const std::function<void(TFormMain&)>& user,
               const QString& databaseName = {}) {
    return runProgram(folder.path(), folder.filePath("password.key"), user, databaseName);
}

// A file that cannot be opened gives an empty array, the same as an empty file. A check that some
// text is absent therefore needs a second check that other text is present.
QByteArray bytesOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Section names, each with its keys, in file order.
QStringList outline(const QString& path) {
    QFile file(path);
    // EXPECT rather than ASSERT, because ASSERT returns without a value and so cannot be used in a
    // function that returns a list.
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    QStringList lines;
    // Matches a size inside a key name, so that the expected list holds on a screen of any size:
    // "MinMaxPos(800x600)" becomes "MinMaxPos(WxH)", while plain "MinMaxPos" stays as it is.
    static const QRegularExpression desktop(QStringLiteral("\\(\\d+x\\d+\\)"));
    // Latin-1 maps each byte to one character, so the bytes of an 8-bit code page cannot make the
    // decoding fail. Only the key names are used from the result.
    for (const QString& line : QString::fromLatin1(file.readAll()).split("\r\n")) {
        if (line.startsWith('[')) {
            lines << line;
        } else if (line.contains('=')) {
            // Takes the text before the first equals sign, as a value may hold more of them:
            // "Item1=WHERE CITY = 'Kraków'" gives "Item1". The two blanks set keys apart from
            // section lines.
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
    // The memo editor is closed; the table editor and the SQL window are left open at exit, so
    // they save when the program destroys them, the newest first, after the main window's close.
    const int exitCode = runProgram(folder, [&](TFormMain& form) {
        form.fn_ib->setText(db.name());
        form.e_Pass->setText("tajne haslo");
        form.b_open->click();
        form.ComboBox_Tables->setEditText("CUSTOMERS");
        form.b_OpenTable->click();
        auto* table = shownWindow<TFormTablica>();
        ASSERT_NE(table, nullptr) << dialogs.messages().join('\n').toStdString();
        // Row 0, column 2 is NOTES, after ID and CITY. The memo editor opens for the current cell,
        // so the cell has to be chosen before the click.
        table->DBGrid->setCurrentIndex(table->DataSource1->index(0, 2));
        // Has to be set before b_EditmemoClick, as the modal editor keeps that call from returning
        // until it is closed. The cast relies on the memo editor being the dialog that this click
        // opens.
        dialogs.whileModal([&](QDialog& memo) {
            static_cast<TFormMemo&>(memo).openFileName = folder.filePath("notes.txt");
        });
        table->b_EditmemoClick();

        form.b_SQL->click();
        auto* sql = shownWindow<TForm_kwSQL>();
        ASSERT_NE(sql, nullptr);
        sql->Memo_SQL->setPlainText("SELECT * FROM CUSTOMERS\nWHERE CITY = 'Kraków'");
        sql->CheckBox_FSEP->setChecked(true);
        // The file name is queued first, since the click asks for it at once. The second run
        // expects to find this name again in saveDialog1FileName.
        dialogs.answerSaveFile(folder.filePath("customers.SQL"));
        sql->Button_WriteSQL->click();
    });
    EXPECT_EQ(exitCode, 0);
    EXPECT_EQ(dialogs.messages(), QStringList());
    const QStringList placement{"  FormVersion",   "  ShowCmd",        "  Flags",
                                "  PixelsPerInch", "  MinMaxPos(WxH)", "  MinMaxPos",
                                "  NormPos(WxH)",  "  NormPos"};
    QStringList mainKeys = placement;
    // Index 1 is "  ShowCmd", which the main window does not write, so [MAIN] starts with
    // FormVersion, Flags and PixelsPerInch. The other three windows have the full list of eight
    // keys.
    mainKeys.removeAt(1);
    QStringList expected;
    // Sections stand in the order in which the windows saved: the memo editor closed during the
    // run, then the main window, then the SQL window and last the table editor, which was opened
    // before it. A change in the order of destruction shows up here.
    expected << "[CUSTOMERS:NOTES]" << placement << "  OpenDialog_FileName"
             << "  SaveDialog_FileName"
             << "[MAIN]" << mainKeys << "  chb_loginprompt_Checked"
             << "  e_User_Text"
             << "  e_Pass_Text"
             << "  fn_ib_Text"
             << "  e_code_Text"
             << "  chb_compression_Checked"
             << "  se_memory_Value"
             << "[Form_kwSQL]" << placement << "  CheckBox_Clean_Checked"
             << "  CheckBox_FSEP_Checked"
             << "  CheckBox_NoNR_Checked"
             << "  CheckBox_NoPAD_Checked"
             << "  SaveDialog_FileName"
             << "  SaveDialog1_FileName"
             << "  OpenDialog1_FileName"
             << "  Splitter_SQL_Position"
             << "  CheckBox_Editable_Checked"
             << "[Form_kwSQL\\Memo_SQL_Lines]"
             << "  Item0"
             << "  Item1"
             << "  Count"
             << "[CUSTOMERS]" << placement;
    const QString file = folder.filePath("Lumbra.INI");
    EXPECT_EQ(outline(file), expected);

    const QByteArray content = bytesOf(file);
    // The typed password must not appear as plain text. The marker checked next shows that it was
    // written in sealed form and not simply dropped.
    EXPECT_FALSE(content.contains("tajne"));
    EXPECT_TRUE(content.contains("e_Pass_Text={secretbox}"));
    // The letter ó is the single byte F3 here, so the file is written in the 8-bit code page. In
    // UTF-8 it would take the two bytes C3 B3. The second line of the query has its own item,
    // numbered from 0.
    EXPECT_TRUE(content.contains("Item1=WHERE CITY = 'Krak\xf3w'\r\n"));

    // An edited file: the login prompt box restored as checked sets the connection's flag.
    QByteArray edited = content;
    // The program writes FALSE itself, but it also has to take "y" for true. If the text to
    // replace were not in the file, nothing would change and the isChecked test in the second run
    // would fail.
    edited.replace("chb_loginprompt_Checked=FALSE", "chb_loginprompt_Checked=y");
    QFile text(file);
    ASSERT_TRUE(text.open(QIODevice::WriteOnly | QIODevice::Truncate));
    text.write(edited);
    text.close();
    dialogs.clear();
    // The second run uses the same folder, and with it the same key file, so the password can be
    // opened again. The values checked here come from the file, as this run sets none of them
    // before reading them.
    runProgram(folder, [&](TFormMain& form) {
        EXPECT_EQ(form.fn_ib->text(), db.name());
        EXPECT_EQ(form.e_Pass->text(), "tajne haslo");
        EXPECT_EQ(form.e_code->currentText(), "WIN1250");
        EXPECT_TRUE(form.chb_loginprompt->isChecked());
        // With the prompt flag restored, opening the database asks for a login. The single
        // recorded question shows that the restored box reached the connection and not just the
        // screen.
        dialogs.answerLogin(LoginCredentials{"SYSDBA", "x"});
        form.b_open->click();
        EXPECT_EQ(dialogs.asked().size(), 1u);
        EXPECT_EQ(dialogs.asked().front().kind, ScriptedDialogs::Asked::Login);
        form.b_SQLClick();
        auto* sql = shownWindow<TForm_kwSQL>();
        ASSERT_NE(sql, nullptr);
        EXPECT_EQ(sql->Memo_SQL->toPlainText(), "SELECT * FROM CUSTOMERS\nWHERE CITY = 'Kraków'");
        EXPECT_TRUE(sql->CheckBox_FSEP->isChecked());
        EXPECT_EQ(sql->saveDialog1FileName, folder.filePath("customers.SQL"));
    });
}

TEST(SettingsRun, ADatabaseNameWithLineBreaksComesBackWholeAndAddsNothingToTheFile) {
    ScriptedDialogs dialogs;
    QTemporaryDir folder;
    // Written as it is, this name would end its own line, start a second [MAIN] section and set
    // another character set there. The test expects both line breaks to be escaped, so that the
    // whole name stays the value of one key.
    const QString name = "a.fdb\r\n[MAIN]\r\ne_code_Text=EVIL";
    EXPECT_EQ(runProgram(
                  folder, [&](TFormMain& form) { EXPECT_EQ(form.fn_ib->text(), name); }, name),
              0);
    const QByteArray saved = bytesOf(folder.filePath("Lumbra.INI"));
    // Splitting at the line feed leaves the carriage return on the line, so "[MAIN]\r" matches a
    // real section line. The same text inside the escaped name is in the middle of a longer line
    // and is not counted.
    EXPECT_EQ(saved.split('\n').count("[MAIN]\r"), 1) << saved.constData();
    // The leading line break matters: the escaped value does contain "e_code_Text=EVIL", but after
    // "%0D%0A" and not at the start of a line.
    EXPECT_FALSE(saved.contains("\r\ne_code_Text=EVIL")) << saved.constData();
    EXPECT_TRUE(saved.contains("fn_ib_Text=a.fdb%0D%0A[MAIN]%0D%0Ae_code_Text=EVIL\r\n"));
    // No database name is passed this time, so the box can have its text only from the file, which
    // tests that the escapes are turned back into line breaks.
    runProgram(folder, [&](TFormMain& form) {
        EXPECT_EQ(form.fn_ib->text(), name);
        EXPECT_EQ(form.e_code->currentText(), "WIN1250");
    });
    EXPECT_EQ(dialogs.messages(), QStringList());
}

TEST(SettingsRun, APipeNamedLikeTheSettingsFileIsReportedAndTheProgramRuns) {
    ScriptedDialogs dialogs;
    QTemporaryDir folder;
    const QString settings = folder.filePath("Lumbra.INI");
    // Opening a pipe for reading blocks until some process opens it for writing. The program
    // therefore has to look at the type of the file before it opens it, or this run would hang.
    ASSERT_EQ(::mkfifo(QFile::encodeName(settings).constData(), 0600), 0);
    bool shown = false;
    EXPECT_EQ(runProgram(folder,
                         [&](TFormMain& form) {
                             shown = true;
                             EXPECT_EQ(form.e_User->text(), "SYSDBA");
                             // Changes a value, so that there is something new to save when the
                             // window closes and the refusal to write is put to the test.
                             form.e_User->setText("ADAM");
                         }),
              0);
    EXPECT_TRUE(shown);
    EXPECT_EQ(dialogs.messages(),
              QStringList{QStringLiteral("The settings file \"%1\" is not a regular file; the "
                                         "program runs with its default settings and keeps none.")
                              .arg(settings)});
    struct stat status {};
    ASSERT_EQ(::stat(QFile::encodeName(settings).constData(), &status), 0);
    // The pipe must still be a pipe. Saving through a temporary file and a rename would have put a
    // regular file in its place.
    EXPECT_TRUE(S_ISFIFO(status.st_mode));
}

// Started without $HOME (a service, `env -i`): no folder for the settings file nor the key file.
// The program says so once, runs with its defaults, and writes nothing anywhere, not even into
// the working folder.
TEST(SettingsRun, WithoutAUserFolderTheProgramSaysSoAndKeepsNothing) {
    ScriptedDialogs dialogs;
    QTemporaryDir workingFolder;
    const QString before = QDir::currentPath();
    // A file name without a folder would resolve against the working folder. Moving to an empty
    // folder makes such a stray write visible in the listing at the end.
    QDir::setCurrent(workingFolder.path());
    bool shown = false;
    EXPECT_EQ(runProgram(QString(), QString(),
                         [&](TFormMain& form) {
                             shown = true;
                             EXPECT_EQ(form.e_User->text(), "SYSDBA");
                             form.e_User->setText("ADAM");
                             form.e_Pass->setText("tajne");
                         }),
              0);
    // The working folder is process-wide, and the temporary one is deleted when the test ends, so
    // later tests need the old one back.
    QDir::setCurrent(before);
    EXPECT_TRUE(shown);
    EXPECT_EQ(dialogs.messages(),
              QStringList{"There is no folder for the settings file: neither $XDG_CONFIG_HOME nor "
                          "$HOME names one; the program runs with its default settings and keeps "
                          "none."});
    EXPECT_EQ(QDir(workingFolder.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              QStringList());
}

TEST(SettingsRun, PasswordSealedUnderAnotherKeyLeavesTheBoxEmpty) {
    ScriptedDialogs dialogs;
    QTemporaryDir folder;
    // The folder is new and holds no key file, so no key found there can have sealed this value.
    // The user name beside it still has to be read.
    QFile file(folder.filePath("Lumbra.INI"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(
        "[MAIN]\r\ne_Pass_Text={secretbox}AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA\r\n"
        "e_User_Text=ADAM\r\n");
    // Closing writes out the buffer, so the program sees the whole file. It also lets the same
    // QFile be opened again for the second half of the test.
    file.close();
    runProgram(folder, [&](TFormMain& form) {
        EXPECT_EQ(form.e_Pass->text(), "");
        EXPECT_EQ(form.e_User->text(), "ADAM");
    });
    // It stays in the file, as it may belong to a key that comes back.
    EXPECT_TRUE(bytesOf(file.fileName())
                    .contains("e_Pass_Text={secretbox}"
                              "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA\r\n"));
    // An old plain password is used, and protected at the next save.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write("[MAIN]\r\ne_Pass_Text=stare\r\n");
    file.close();
    runProgram(folder, [&](TFormMain& form) { EXPECT_EQ(form.e_Pass->text(), "stare"); });
    // The value came in as plain text and was not touched by the user, yet saving at exit has to
    // write it sealed.
    const QByteArray saved = bytesOf(file.fileName());
    EXPECT_FALSE(saved.contains("stare"));
    EXPECT_TRUE(saved.contains("e_Pass_Text={secretbox}"));
    EXPECT_TRUE(dialogs.asked().empty());
}

TEST(SettingsRun, ARefusedKeyFileIsNamedOnceAndThePasswordStaysOutOfTheFile) {
    ScriptedDialogs dialogs;
    QTemporaryDir folder;
    QTemporaryDir elsewhere;
    const QString keyFile = folder.filePath("password.key");
    // Protecting a value creates the key file in the other folder, so the link made next leads to
    // a real key. The refusal is then due to the link itself and not to a key that cannot be
    // found.
    PasswordProtection(elsewhere.filePath("password.key")).protect("x");
    ASSERT_TRUE(QFile::link(elsewhere.filePath("password.key"), keyFile));
    runProgram(folder.path(), keyFile, [&](TFormMain& form) {
        form.e_Pass->setText("tajne haslo");
        // Closing here saves while the callback can still look at the box afterwards. The helper
        // then closes the window a second time, and the message must still be counted once.
        form.close();
        // The run keeps what was typed.
        EXPECT_EQ(form.e_Pass->text(), "tajne haslo");
    });
    ASSERT_EQ(dialogs.asked().size(), 1u);
    EXPECT_EQ(dialogs.asked()[0].icon, MessageIcon::Error);
    EXPECT_EQ(dialogs.asked()[0].text,
              QStringLiteral("The password is not stored: the key file \"%1\" is a symbolic link.")
                  .arg(keyFile));
    const QByteArray saved = bytesOf(folder.filePath("Lumbra.INI"));
    EXPECT_TRUE(saved.contains("e_Pass_Text=\r\n")) << saved.constData();
    EXPECT_FALSE(saved.contains("tajne"));
    // The link is left in place and not replaced by a new key file.
    EXPECT_TRUE(QFileInfo(keyFile).isSymLink());
}

TEST(SettingsRun, AStoredPasswordOutlivesARefusedKeyFile) {
    ScriptedDialogs dialogs;
    QTemporaryDir folder;
    const QString keyFile = folder.filePath("password.key");
    const QString settings = folder.filePath("Lumbra.INI");
    runProgram(folder, [&](TFormMain& form) { form.e_Pass->setText("tajne hasło"); });
    // The whole file is kept as the reference, so the later comparison covers the window
    // placements and the other values too, not just the password.
    const QByteArray sealed = bytesOf(settings);
    ASSERT_TRUE(sealed.contains("e_Pass_Text={secretbox}"));
    const QString refusal =
        QStringLiteral("The stored password cannot be read: the key file \"%1\" has mode 0644, "
                       "not 0600.")
            .arg(keyFile);

    // Each run with the key file readable by others, and what the user does in it.
    const std::pair<const char*, std::function<void(TFormMain&)>> runs[] = {
        {"untouched", [](TFormMain&) {}},
        // Typing a new password cannot replace the sealed one while no key can be had.
        {"typed", [](TFormMain& form) { QTest::keyClicks(form.e_Pass, "nowe"); }},
    };
    for (const auto& [name, user] : runs) {
        SCOPED_TRACE(name);
        dialogs.clear();
        // Owner read and write make 0600; read for the group adds 0040 and read for others 0004,
        // which gives the 0644 named in the message. Set again for each run, so neither depends on
        // what the one before did to the file.
        ASSERT_TRUE(
            QFile::setPermissions(keyFile, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                               QFileDevice::ReadGroup | QFileDevice::ReadOther));
        runProgram(folder, [&](TFormMain& form) {
            // The message is already there when the user can first act, so the refusal is reported
            // at start-up. The same check after the run shows that saving at exit does not repeat
            // it.
            EXPECT_EQ(dialogs.messages(), QStringList{refusal});
            EXPECT_EQ(form.e_Pass->text(), "");
            user(form);
        });
        EXPECT_EQ(dialogs.messages(), QStringList{refusal});
        // Compared with == inside EXPECT_TRUE, so that a failure prints the file as text.
        EXPECT_TRUE(bytesOf(settings) == sealed) << bytesOf(settings).constData();
    }

    // Once the key file is put right, the password is back.
    dialogs.clear();
    ASSERT_TRUE(QFile::setPermissions(keyFile, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    runProgram(folder, [&](TFormMain& form) { EXPECT_EQ(form.e_Pass->text(), "tajne hasło"); });
    EXPECT_EQ(dialogs.messages(), QStringList());

    // Emptying the box on purpose empties the value.
    runProgram(folder, [&](TFormMain& form) {
        // An empty box alone does not clear the stored value, as the runs above show. Here the
        // password has been read and the user deletes it, and that has to reach the file.
        form.e_Pass->selectAll();
        QTest::keyClick(form.e_Pass, Qt::Key_Delete);
    });
    EXPECT_TRUE(bytesOf(settings).contains("e_Pass_Text=\r\n"));
}

TEST(SettingsRun, AFullDiskLeavesEveryFileTheUserHasAsItWas) {
    SmallDisk disk(64);
    // Where the small disk cannot be mounted, the test is skipped with the reason, as a full disk
    // cannot be had otherwise.
    if (!disk.isMounted()) {
        GTEST_SKIP() << disk.reason().toStdString();
    }
    ScriptedDialogs dialogs;
    // The key file lives off the small disk, so sealing the password does not fail for lack of
    // space and the test is about the other files.
    QTemporaryDir keys;
    TestDatabase db({"CREATE TABLE CUSTOMERS (ID INTEGER NOT NULL PRIMARY KEY, "
                     "NOTES BLOB SUB_TYPE TEXT)",
                     "INSERT INTO CUSTOMERS VALUES (1, 'notatka')"});
    // ASSERT needs a function that returns nothing, and a failure leaves just this lambda. The
    // file is closed when the lambda returns, before the program starts.
    const auto put = [](const QString& path, const QByteArray& bytes) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(bytes), bytes.size());
    };
    QByteArray settings = "[Form_kwSQL\\Memo_SQL_Lines]\r\nCount=1\r\nItem0=SELECT 1 FROM "
                          "RDB$DATABASE\r\n\r\n[MAIN]\r\ne_User_Text=ADAM\r\n"
                          "e_Pass_Text={secretbox}AAAA\r\n";
    settings += "fn_ib_Text=" + QByteArray(16 * 1024, 'x') + "\r\n\r\n";
    const QByteArray query = "SELECT * FROM CUSTOMERS\r\n" + QByteArray(8 * 1024, ' ');
    const QByteArray notes = "notatka\r\n" + QByteArray(8 * 1024, '.');
    put(disk.filePath("Lumbra.INI"), settings);
    put(disk.filePath("query.sql"), query);
    put(disk.filePath("notes.txt"), notes);
    // What is left is less than any of the new files needs, even beside an emptied old one.
    put(disk.filePath("other"), QByteArray(12 * 1024, 'f'));
    // With 40 KiB, any file that takes this text outgrows the old files, the largest of which is a
    // little over 16 KiB. Emptying one old file first would not make enough room.
    const QString longText(40 * 1024, 'y');

    const int exitCode = runProgram(
        QFileInfo(disk.filePath("Lumbra.INI")).absolutePath(), keys.filePath("password.key"),
        [&](TFormMain& form) {
            // The name loaded from the settings file is 16 KiB of filler, so it has to be replaced
            // before the database can be opened. The same goes for the user name.
            form.fn_ib->setText(db.name());
            form.e_User->setText("SYSDBA");
            form.b_open->click();
            form.ComboBox_Tables->setEditText("CUSTOMERS");
            form.b_OpenTable->click();
            auto* table = shownWindow<TFormTablica>();
            ASSERT_NE(table, nullptr) << dialogs.messages().join('\n').toStdString();
            // This table has no CITY, so NOTES is column 1.
            table->DBGrid->setCurrentIndex(table->DataSource1->index(0, 1));
            // "zapisz" fails without a word.
            dialogs.whileModal([&](QDialog& dialog) {
                auto& memo = static_cast<TFormMemo&>(dialog);
                memo.DBMemo->setPlainText(longText);
                dialogs.answerSaveFile(disk.filePath("notes.txt"));
                memo.bb_SaveClick();
            });
            table->b_EditmemoClick();
            // No message so far, so the one expected after the SQL window's save is surely its
            // own.
            EXPECT_EQ(dialogs.messages(), QStringList());

            // "Save" says why.
            form.b_SQL->click();
            auto* sql = shownWindow<TForm_kwSQL>();
            ASSERT_NE(sql, nullptr);
            sql->Memo_SQL->setPlainText(longText);
            dialogs.answerSaveFile(disk.filePath("query.sql"));
            sql->Button_WriteSQL->click();
            EXPECT_EQ(dialogs.messages(),
                      QStringList{QStringLiteral("Cannot create file \"%1\". No space left on "
                                                 "device.")
                                      .arg(disk.filePath("query.sql"))});
            // Both values now differ from the file, so saving at exit has something to write and
            // too little room for it. The long name has to wait until here, as the database was
            // opened with the real one.
            form.e_User->setText("EWA");
            form.fn_ib->setText(longText);
        });
    EXPECT_EQ(exitCode, 0);
    EXPECT_TRUE(bytesOf(disk.filePath("notes.txt")) == notes);
    EXPECT_TRUE(bytesOf(disk.filePath("query.sql")) == query);
    // The settings file is written at exit without a word, or not at all.
    EXPECT_TRUE(bytesOf(disk.filePath("Lumbra.INI")) == settings)
        << bytesOf(disk.filePath("Lumbra.INI")).size() << " bytes";
    // Still the one message from the SQL window: the failed save of the settings adds none.
    EXPECT_EQ(dialogs.messages().size(), 1);
    // Exactly the four files put there at the start, so a failed save leaves no partial or
    // temporary file behind.
    EXPECT_EQ(QDir(QFileInfo(disk.filePath("Lumbra.INI")).absolutePath()).entryList(QDir::Files),
              QStringList({"Lumbra.INI", "notes.txt", "other", "query.sql"}));
}
