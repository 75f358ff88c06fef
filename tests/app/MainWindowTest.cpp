/*
 * Drives the main window and checks what its user sees: enabled buttons, the table list, messages
 * and the count of waiting changes. The MainWindow fixture joins the window to a data module and
 * to an owner for the windows it opens. A typical test makes a database, enters it with fillIn,
 * presses the open button, changes rows through table or SQL windows and then commits, rolls back
 * or disconnects. A second connection shows what was really committed. SessionEnd adds the end by
 * a signal, which goes through TerminationSignals to the window's endSession.
 */
#include "app/TerminationSignals.h"
#include "app/dm_main.h"
#include "app/frm_Main.h"
#include "db/DatabaseError.h"
#include "db/Query.h"
#include "db/RowMemoryBudget.h"
#include "db/SignalShutdown.h"
#include "db/Statement.h"
#include "db/Table.h"
#include "db/TransactionControl.h"
#include "sql/frm_SQL.h"
#include "tables/frm_Memo.h"
#include "tables/frm_Tablica.h"
#include "text/SystemCodePage.h"
#include "ui/DataGrid.h"
#include "ui/DatasetModel.h"
#include "ui/FileNameEdit.h"
#include "ui/Navigator.h"
#include "ui/OwnedWindows.h"

#include "../support/ScriptedDialogs.h"
#include "../support/ShownWindows.h"
#include "../support/StopPresser.h"
#include "../support/TestDatabase.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <csignal>
#include <tuple>

namespace {

// The view is there to be left out: the table list is expected to hold KLIENCI and TOWARY only.
// The name 'Żaneta' has a letter outside ASCII, so reading it back also tests the character set
// conversion.
const QStringList shopTables{
    "CREATE TABLE KLIENCI (ID INTEGER NOT NULL PRIMARY KEY, NAZWA VARCHAR(40))",
    "CREATE TABLE TOWARY (ID INTEGER)",
    "CREATE VIEW V_KLIENCI AS SELECT ID, NAZWA FROM KLIENCI",
    "INSERT INTO KLIENCI VALUES (1, 'Żaneta')",
};

// Holds the enabled state of four buttons, so a test compares them in one check. The stream
// operator below lets a failed check print them by name instead of as raw bytes.
struct ButtonStates {
    bool open, close, editTable, sql;
    bool operator==(const ButtonStates&) const = default;
};

std::ostream& operator<<(std::ostream& out, const ButtonStates& s) {
    return out << "open=" << s.open << " close=" << s.close << " editTable=" << s.editTable
               << " sql=" << s.sql;
}

// The values follow the order open, close, editTable, sql. Not connected, only opening is
// possible; connected, everything but opening is.
constexpr ButtonStates notConnected{true, false, false, false};
constexpr ButtonStates connected{false, true, true, true};

// A live table whose close fails, to make a disconnect fail.
// An open table whose closing fails.
class UnclosableTable : public Table {
public:
    // Opens KLIENCI at once, so the database must already be connected and contain that table when
    // the object is made.
    explicit UnclosableTable(Database& database) : Table(database) {
        setTableName("KLIENCI");
        open();
    }
    void close() override {
        // Runs before the real close, which lets a test look at the program's state at the moment
        // the disconnect reaches this table.
        if (onClose) {
            onClose();
        }
        // The table is really closed before the error is thrown, so only the report of the closing
        // fails. In the base destructor a virtual call no longer reaches this override, so
        // destroying the object does not meet the throw.
        Table::close();
        throw DatabaseError("close refused");
    }
    std::function<void()> onClose;
};

// A commit-time trigger refuses every commit while BLOKADA holds a row.
const QStringList guardedShop =
    shopTables + QStringList{
                     "CREATE TABLE BLOKADA (ID INTEGER)",
                     "CREATE EXCEPTION E_BLOKADA 'Zatwierdzenie zabronione'",
                     "CREATE TRIGGER STRAZNIK ON TRANSACTION COMMIT AS BEGIN "
                     "IF (EXISTS (SELECT * FROM BLOKADA)) THEN EXCEPTION E_BLOKADA; END",
                 };

// Starts each test with a shown main window that is not connected yet; the test makes its own
// database and passes it to fillIn. Such a database is local to the test body, so it is destroyed
// before the members here, possibly while the data module is still connected.
class MainWindow : public testing::Test {
protected:
    MainWindow() {
        form.setDataModule(&dm);
        form.setWindowOwner(&windows);
        form.show();
    }

    void fillIn(const TestDatabase& db) {
        form.fn_ib->setText(db.name());
        form.e_Pass->setText(db.password());
    }

    void click(QPushButton* button) { QTest::mouseClick(button, Qt::LeftButton); }

    ButtonStates buttons() const { return buttons(form); }
    // Takes the window as an argument for the test that makes main windows of its own beside the
    // fixture's.
    static ButtonStates buttons(const TFormMain& window) {
        return {window.b_open->isEnabled(), window.b_Close->isEnabled(),
                window.b_OpenTable->isEnabled(), window.b_SQL->isEnabled()};
    }

    QStringList tableList() const {
        QStringList names;
        for (int i = 0; i < form.ComboBox_Tables->count(); ++i) {
            names << form.ComboBox_Tables->itemText(i);
        }
        return names;
    }

    Database& database() { return dm.IBDatabase(); }

    ScriptedDialogs dialogs;
    QTemporaryDir folder;
    // The window is declared before the data module and therefore outlives it, while the owner of
    // the opened windows, declared last, is destroyed first.
    TFormMain form;
    TDM dm{{ClientLibrary::defaultFileName, folder.path(), systemCodec(QLocale(QLocale::Polish)),
            folder.filePath("password.key")}};
    OwnedWindows windows;
};

} // namespace

TEST_F(MainWindow, StartsNotConnectedWithItsDesignedControls) {
    EXPECT_EQ(form.windowTitle(), "kw Tabra  2007.11.15");
    // The designed 480 × 187 and a row for the transaction controls below.
    EXPECT_EQ(form.size(), QSize(480, 217));
    // Equal minimum and maximum sizes mean that the user cannot resize the window.
    EXPECT_EQ(form.minimumSize(), form.maximumSize());
    EXPECT_FALSE(form.windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_FALSE(form.windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_EQ(form.chb_loginprompt->text(), "Login prompt");
    EXPECT_FALSE(form.chb_loginprompt->isChecked());
    EXPECT_EQ(form.fn_ib->text(), "");
    EXPECT_EQ(form.e_User->text(), "SYSDBA");
    EXPECT_EQ(form.e_Pass->text(), "");
    EXPECT_EQ(form.e_Pass->echoMode(), QLineEdit::Password);
    QStringList codePages;
    for (int i = 0; i < form.e_code->count(); ++i) {
        codePages << form.e_code->itemText(i);
    }
    EXPECT_EQ(codePages, QStringList({"None", "ASCII", "DOS852", "WIN1250"}));
    EXPECT_EQ(form.e_code->currentText(), "WIN1250");
    EXPECT_TRUE(form.e_code->isEditable());
    EXPECT_TRUE(form.ComboBox_Tables->isEditable());
    EXPECT_EQ(form.ComboBox_Tables->count(), 0);
    EXPECT_EQ(form.ComboBox_Tables->currentText(), "<wybierz tablice>");
    EXPECT_EQ(form.b_open->text(), "Otwórz");
    EXPECT_EQ(form.b_Close->text(), "Zamknij");
    EXPECT_EQ(form.b_OpenTable->text(), "Edytuj tablice");
    EXPECT_EQ(form.b_koniec->text(), "Koniec");
    EXPECT_EQ(form.b_SQL->text(), "SQL");
    EXPECT_EQ(buttons(), notConnected);
    // A default or auto-default button could be pressed by Enter while the user types in one of
    // the boxes, so no button may be either.
    for (QPushButton* button : form.findChildren<QPushButton*>()) {
        EXPECT_FALSE(button->isDefault() || button->autoDefault()) << button->text().toStdString();
    }
}

TEST_F(MainWindow, TabOrderFollowsTheDesign) {
    const QList<QWidget*> expected{form.chb_loginprompt,
                                   form.fn_ib->lineEdit(),
                                   form.e_User,
                                   form.e_Pass,
                                   form.e_code,
                                   form.b_open,
                                   form.b_Close,
                                   form.ComboBox_Tables,
                                   form.b_OpenTable,
                                   form.b_koniec,
                                   form.b_SQL};
    QList<QWidget*> order;
    QWidget* widget = form.chb_loginprompt;
    // The focus chain is a ring that also holds widgets outside the list. The walk keeps only the
    // expected ones, each at its first appearance, and stops when it is back at the start. The
    // file name box is represented by its inner line edit, which is the widget in the expected
    // list.
    do {
        if (expected.contains(widget) && !order.contains(widget)) {
            order << widget;
        }
        widget = widget->nextInFocusChain();
    } while (widget != form.chb_loginprompt);
    EXPECT_EQ(order, expected);
}

TEST_F(MainWindow, OpenConnectsAndListsTablesThenCloseDisconnects) {
    TestDatabase db(shopTables);
    fillIn(db);
    click(form.b_open);

    EXPECT_TRUE(dialogs.asked().empty()) << dialogs.messages().join('\n').toStdString();
    EXPECT_TRUE(database().isConnected());
    EXPECT_EQ(database().databaseName(), db.name());
    EXPECT_EQ(buttons(), connected);
    // shopTables also creates the view V_KLIENCI, which must not appear here.
    EXPECT_EQ(tableList(), QStringList({"KLIENCI", "TOWARY"}));
    EXPECT_EQ(form.ComboBox_Tables->currentText(), "<wybierz tablice>");

    click(form.b_Close);
    EXPECT_FALSE(database().isConnected());
    EXPECT_EQ(buttons(), notConnected);
    EXPECT_TRUE(tableList().isEmpty());
    EXPECT_EQ(form.ComboBox_Tables->currentText(), "<wybierz tablice>");

    // Closing a closed connection runs every step again without a word.
    form.b_CloseClick();
    EXPECT_EQ(buttons(), notConnected);
    EXPECT_TRUE(dialogs.asked().empty());
}

TEST_F(MainWindow, ParameterListFollowsTheBoxesAsTyped) {
    TestDatabase db(shopTables);
    struct Case {
        QString code;
        QStringList parameters;
        QString characterSet;
    };
    const QString password = "password=" + db.password();
    // A code page is passed on exactly as typed, so "None" keeps its case in lc_ctype. An empty
    // box adds no lc_ctype entry at all, and the connection then reports the character set "NONE".
    const Case cases[] = {
        {"WIN1250", {"user_name=SYSDBA", password, "lc_ctype=WIN1250"}, "WIN1250"},
        {"None", {"user_name=SYSDBA", password, "lc_ctype=None"}, "None"},
        {"", {"user_name=SYSDBA", password}, "NONE"},
    };
    fillIn(db);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code.toStdString());
        // Sets the text directly because the empty string of the last case is not among the box's
        // items.
        form.e_code->setEditText(c.code);
        click(form.b_open);
        EXPECT_EQ(database().parameters(), c.parameters);
        EXPECT_EQ(database().characterSet(), c.characterSet);
        EXPECT_EQ(buttons(), connected);
        click(form.b_Close);
    }
}

TEST_F(MainWindow, FailedOpenShowsTheErrorAndEnablesOpenAgain) {
    // The boxes are as the fixture left them, so the database name is empty and opening fails. The
    // one error dialog must leave the buttons as they were at the start.
    click(form.b_open);
    ASSERT_EQ(dialogs.asked().size(), 1u);
    EXPECT_EQ(dialogs.asked()[0].title, "app_tests");
    EXPECT_EQ(dialogs.asked()[0].icon, MessageIcon::Error);
    EXPECT_EQ(dialogs.asked()[0].text, "Database name is missing.");
    EXPECT_EQ(buttons(), notConnected);
    EXPECT_FALSE(database().isConnected());
}

// "Kompresja transmisji" asks the server for a compressed wire at the next Otwórz, and is kept
// with the window's other settings.
TEST_F(MainWindow, WireCompressionIsAskedForAtTheNextOpen) {
    TestDatabase db(shopTables, {.onServer = true});
    fillIn(db);
    // Asks the server itself whether the wire is compressed, so the check does not depend on what
    // the client believes it requested. IIF turns the answer into 1 or 0.
    const QString compressed =
        QStringLiteral("SELECT IIF(RDB$GET_CONTEXT('SYSTEM', 'WIRE_COMPRESSED') = 'TRUE', 1, 0) "
                       "FROM RDB$DATABASE");
    // The second pass opens without compression after a pass with it, which shows that unticking
    // the box also takes effect at the next opening.
    for (const bool on : {true, false}) {
        form.chb_compression->setChecked(on);
        click(form.b_open);
        ASSERT_TRUE(database().isConnected()) << dialogs.messages().join('\n').toStdString();
        Statement statement(database(), *database().defaultTransaction());
        // The statement runs in the default transaction, which has to be active before prepare.
        // The cursor is closed again further down, before the disconnect.
        database().defaultTransaction()->startIfInactive();
        statement.prepare(compressed);
        statement.execute();
        ASSERT_TRUE(statement.fetch());
        EXPECT_EQ(statement.columns().integer(0), on ? 1 : 0);
        statement.closeCursor();
        click(form.b_Close);
    }
    // Only the first 40 characters of the tooltip are compared, which is why the expected text
    // ends in the middle of a word.
    EXPECT_EQ(form.chb_compression->toolTip().left(40),
              QStringLiteral("Dane płyną do serwera i z serwera skompr"));
}

// "Pamięć (MB)" sets the budget of fetched rows at once; 0 ("auto") is the default.
TEST_F(MainWindow, TheMemoryBoxSetsTheBudgetOfFetchedRows) {
    form.se_memory->setValue(64);
    // 64 MB is 64 shifted left by 20 bits, 67108864 bytes. The budget is read straight after the
    // box changes, with no opening in between.
    EXPECT_EQ(RowMemoryBudget::bytes(), size_t{64} << 20);
    form.se_memory->setValue(0);
    EXPECT_EQ(form.se_memory->text(), "auto");
    EXPECT_EQ(RowMemoryBudget::bytes(), RowMemoryBudget::defaultBytes());
    // The automatic budget may be at most 1 << 30 bytes, 1 GiB, whatever machine the test runs on.
    EXPECT_LE(RowMemoryBudget::defaultBytes(), size_t{1} << 30);
}

TEST_F(MainWindow, WrongPasswordOnTheServerShowsTheServersText) {
    // The connection has to go through the server, because Firebird's embedded engine does not
    // check passwords.
    TestDatabase db(shopTables, {.onServer = true});
    fillIn(db);
    form.e_Pass->setText("wrong");
    click(form.b_open);
    EXPECT_EQ(dialogs.messages(),
              QStringList{"Your user name and password are not defined. Ask your database "
                          "administrator to set up a Firebird login."});
    EXPECT_EQ(buttons(), notConnected);

    // The second attempt uses the same window with only the password corrected, which shows that a
    // refused login leaves nothing behind that would block the next one.
    dialogs.clear();
    form.e_Pass->setText(db.password());
    click(form.b_open);
    EXPECT_TRUE(dialogs.asked().empty());
    EXPECT_EQ(buttons(), connected);
}

TEST_F(MainWindow, OpenWhileConnectedIsRefusedAndChangesNothing) {
    TestDatabase db(shopTables);
    fillIn(db);
    click(form.b_open);
    const QStringList parameters = database().parameters();
    form.e_User->setText("INNY");
    // The open button is disabled while connected, so a simulated click would do nothing; the
    // handler is called directly to reach the refusal.
    form.b_openClick();
    EXPECT_EQ(dialogs.messages(), QStringList{"Cannot perform operation -- DB is currently open."});
    EXPECT_TRUE(database().isConnected());
    // The user box already says "INNY", so unchanged parameters prove that the refused attempt did
    // not write the boxes into the live connection.
    EXPECT_EQ(database().parameters(), parameters);
    // This is neither of the two named states: after the refusal the open button is enabled as
    // well, while the buttons of the existing connection stay usable.
    EXPECT_EQ(buttons(), (ButtonStates{true, true, true, true}));
}

TEST_F(MainWindow, LoginPromptBoxSetsTheFlagAndTheDialogsCredentialsAreUsed) {
    TestDatabase db(shopTables, {.onServer = true});
    form.chb_loginprompt->click();
    EXPECT_TRUE(database().loginPrompt());
    fillIn(db);
    // The password in the box is wrong on purpose and the server checks it, so the connection can
    // only succeed with the password given in the login dialog.
    form.e_Pass->setText("not this one");
    dialogs.answerLogin(LoginCredentials{"SYSDBA", db.password()});
    click(form.b_open);

    ASSERT_EQ(dialogs.asked().size(), 1u);
    EXPECT_EQ(dialogs.asked()[0].kind, ScriptedDialogs::Asked::Login);
    EXPECT_EQ(dialogs.asked()[0].databaseName, db.name());
    EXPECT_EQ(dialogs.asked()[0].userName, "SYSDBA");
    EXPECT_EQ(buttons(), connected);

    form.chb_loginprompt->click();
    EXPECT_FALSE(database().loginPrompt());
}

TEST_F(MainWindow, CancelledLoginLeavesTheWindowNotConnected) {
    TestDatabase db(shopTables);
    fillIn(db);
    form.chb_loginprompt->setChecked(true);
    // An empty optional is the scripted form of cancelling the login dialog. It must end in a
    // message and a window ready for another try.
    dialogs.answerLogin(std::nullopt);
    click(form.b_open);
    EXPECT_EQ(dialogs.messages(), QStringList{"Operation cancelled at user's request."});
    EXPECT_EQ(buttons(), notConnected);
    EXPECT_FALSE(database().isConnected());
}

TEST_F(MainWindow, ClosingTheWindowCommitsAndEndsTheProgram) {
    TestDatabase db(shopTables);
    fillIn(db);
    click(form.b_open);
    // The update is still uncommitted when the window is closed, so the second connection can read
    // 'Zuzanna' only if the closing itself committed it.
    database().execute("UPDATE KLIENCI SET NAZWA = 'Zuzanna' WHERE ID = 1");
    QSignalSpy closed(&form, &TFormMain::closed);
    click(form.b_koniec);
    EXPECT_EQ(closed.count(), 1);
    EXPECT_FALSE(form.isVisible());
    EXPECT_FALSE(database().isConnected());
    SecondConnection other(db);
    EXPECT_EQ(other.column("SELECT NAZWA FROM KLIENCI"), QStringList{"Zuzanna"});
}

TEST_F(MainWindow, FailedDisconnectAtCloseKeepsTheProgramRunningUntilClosedAgain) {
    TestDatabase db(shopTables);
    fillIn(db);
    click(form.b_open);
    form.e_User->setText("Zapisany");
    // What the settings store held for the main window when the disconnect began.
    auto dataset = std::make_unique<UnclosableTable>(database());
    QString storedAtDisconnect;
    // Reads the stored user name while the disconnect is under way. "Zapisany" shows that the
    // settings were written before the disconnect began; had they been written later, the default
    // "<not stored>" would come back.
    dataset->onClose = [&] {
        storedAtDisconnect =
            dm.JvAppIniFileStorage().ReadString("MAIN\\e_User_Text", "<not stored>");
    };
    QSignalSpy closed(&form, &TFormMain::closed);

    form.close();
    EXPECT_EQ(storedAtDisconnect, "Zapisany");
    // The failed disconnect takes back the closing, so the window stays visible and no closed
    // signal is sent, although the connection itself is gone by now.
    EXPECT_EQ(closed.count(), 0);
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(dialogs.messages(), QStringList{"close refused."});
    EXPECT_FALSE(database().isConnected());

    // With the failing table destroyed, nothing stands in the way of the second close, and the
    // signal is sent exactly once.
    dataset.reset();
    form.close();
    EXPECT_EQ(closed.count(), 1);
}

TEST_F(MainWindow, FailedCommitAtDisconnectLetsTheUserKeepTheConnectionOrDiscard) {
    // Each of the three ways to disconnect is tried with both answers. The numbers of Answer are
    // positions in the dialog's list: 0 is "Zostaw połączenie" and 1 is "Odrzuć zmiany".
    enum Path { CloseButton, EndButton, WindowClose };
    enum Answer { Keep = 0, Discard = 1 };
    const struct {
        const char* name;
        Path path;
        Answer answer;
    } cases[] = {
        {"Zamknij, keep", CloseButton, Keep}, {"Zamknij, discard", CloseButton, Discard},
        {"Koniec, keep", EndButton, Keep},    {"Koniec, discard", EndButton, Discard},
        {"close, keep", WindowClose, Keep},   {"close, discard", WindowClose, Discard},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestDatabase db(guardedShop);
        // Every case gets a main window of its own, since some of them end with the window closed.
        // All share the fixture's data module, so each case has to leave it disconnected for the
        // next.
        TFormMain window;
        window.setDataModule(&dm);
        window.setWindowOwner(&windows);
        window.show();
        window.fn_ib->setText(db.name());
        window.e_Pass->setText(db.password());
        click(window.b_open);
        database().execute("UPDATE KLIENCI SET NAZWA = 'Zuzanna' WHERE ID = 1");
        // This row makes the commit trigger refuse. It belongs to the same uncommitted transaction
        // as the update, so the trigger sees it, and a rollback removes it together with the
        // update.
        database().execute("INSERT INTO BLOKADA VALUES (1)");
        QSignalSpy closed(&window, &TFormMain::closed);
        const auto disconnect = [&] {
            switch (c.path) {
            case CloseButton:
                click(window.b_Close);
                break;
            case EndButton:
                click(window.b_koniec);
                break;
            case WindowClose:
                window.close();
                break;
            }
        };
        dialogs.clear();
        dialogs.answerChoice(c.answer);
        disconnect();

        ASSERT_EQ(dialogs.asked().size(), 1u);
        const ScriptedDialogs::Asked& asked = dialogs.asked()[0];
        EXPECT_EQ(asked.kind, ScriptedDialogs::Asked::Choice);
        EXPECT_EQ(asked.title, "app_tests");
        EXPECT_EQ(asked.icon, MessageIcon::Warning);
        EXPECT_EQ(asked.answers, QStringList({"Zostaw połączenie", "Odrzuć zmiany"}));
        // The server's text is the second paragraph of the message. Its beginning is checked here
        // and the whole is then put back into the expected message, so the rest of the server's
        // wording, which may vary, does not matter.
        const QString serverText = asked.text.section("\n\n", 1, 1);
        EXPECT_TRUE(serverText.startsWith("exception 1\nE_BLOKADA\nZatwierdzenie zabronione\n"))
            << serverText.toStdString();
        EXPECT_EQ(asked.text,
                  "Nie udało się zatwierdzić zmian w bazie danych:\n\n" + serverText +
                      "\n\nZostaw połączenie: połączenie pozostaje otwarte, a zmiany czekają w "
                      "transakcji; usuń przyczynę i spróbuj ponownie.\nOdrzuć zmiany: wszystkie "
                      "niezatwierdzone zmiany zostaną wycofane, a połączenie zamknięte.");

        SecondConnection other(db);
        if (c.answer == Keep) {
            EXPECT_TRUE(database().isConnected());
            EXPECT_TRUE(dm.IBTransaction().isActive());
            EXPECT_EQ(closed.count(), 0);
            EXPECT_TRUE(window.isVisible());
            EXPECT_EQ(buttons(window), connected);
            EXPECT_EQ(other.column("SELECT NAZWA FROM KLIENCI"), QStringList{"Żaneta"});
            // The cause removed, the same path commits everything and goes on without a word.
            dialogs.clear();
            // The transaction is still active after "keep", so the blocking row can be deleted
            // inside it and the waiting update goes through on the same path.
            database().execute("DELETE FROM BLOKADA");
            disconnect();
            EXPECT_TRUE(dialogs.asked().empty());
            EXPECT_EQ(other.column("SELECT NAZWA FROM KLIENCI"), QStringList{"Zuzanna"});
        } else {
            EXPECT_EQ(other.column("SELECT NAZWA FROM KLIENCI"), QStringList{"Żaneta"});
            // Discarding rolls back everything since the last commit, the blocking row included,
            // so the table is empty again.
            EXPECT_EQ(other.column("SELECT COUNT(*) FROM BLOKADA"), QStringList{"0"});
        }
        EXPECT_FALSE(database().isConnected());
        EXPECT_FALSE(dm.IBTransaction().isActive());
        if (c.path == CloseButton) {
            EXPECT_EQ(buttons(window), notConnected);
        }
        // The close button only disconnects, so it never ends the program. The other two paths
        // send the signal once in both variants: with "keep" the refused first attempt is not
        // counted, only the second.
        EXPECT_EQ(closed.count(), c.path == CloseButton ? 0 : 1);
        EXPECT_EQ(window.isVisible(), c.path == CloseButton);
    }
}

TEST_F(MainWindow, TypedTextNeverBecomesAnItemOfTheBoxes) {
    TestDatabase db(shopTables);
    fillIn(db);
    click(form.b_open);
    for (QComboBox* box : {form.e_code, form.ComboBox_Tables}) {
        // An editable Qt combo box by default adds the typed text to its list when Enter is
        // pressed. The count must stay the same while the typed text remains in the edit line.
        const int items = box->count();
        box->lineEdit()->selectAll();
        QTest::keyClicks(box->lineEdit(), "NIE_MA");
        QTest::keyClick(box->lineEdit(), Qt::Key_Return);
        EXPECT_EQ(box->count(), items) << box->accessibleName().toStdString();
        EXPECT_EQ(box->currentText(), "NIE_MA");
    }
    EXPECT_TRUE(dialogs.asked().empty());
}

// The connection is closed all the same, and the window shows it so: "Otwórz" connects again.
TEST_F(MainWindow, FailedCloseButtonIsSilentAndTheWindowShowsTheConnectionClosed) {
    TestDatabase db(shopTables);
    fillIn(db);
    click(form.b_open);
    auto dataset = std::make_unique<UnclosableTable>(database());
    click(form.b_Close);
    // The same failure is shown as "close refused." when the window is being closed; with the
    // close button there is no message, only the state of the buttons.
    EXPECT_TRUE(dialogs.asked().empty());
    EXPECT_FALSE(database().isConnected());
    EXPECT_EQ(buttons(), notConnected);

    dataset.reset();
    click(form.b_open);
    EXPECT_TRUE(database().isConnected());
    EXPECT_EQ(buttons(), connected);
}

TEST_F(MainWindow, EditTableOpensOneWindowPerPressUntilTheDisconnect) {
    TestDatabase db(shopTables);
    fillIn(db);
    click(form.b_open);
    form.ComboBox_Tables->setCurrentIndex(0);
    click(form.b_OpenTable);
    click(form.b_OpenTable);
    const QList<TFormTablica*> opened = shownWindows<TFormTablica>();
    ASSERT_EQ(opened.size(), 2);
    for (TFormTablica* window : opened) {
        EXPECT_EQ(window->windowTitle(), "Tablica \"KLIENCI\"");
        EXPECT_TRUE(window->IBTable->isOpen());
        EXPECT_EQ(window->IBTable->displayText(0, 1), "Żaneta");
    }
    EXPECT_TRUE(dm.IBTransaction().isActive());

    // Disconnecting closes the tables but not their windows: both stay on screen, with a closed
    // dataset and no rows.
    click(form.b_Close);
    for (TFormTablica* window : shownWindows<TFormTablica>()) {
        EXPECT_FALSE(window->IBTable->isOpen());
        EXPECT_EQ(window->DataSource1->rowCount(), 0);
    }
    EXPECT_EQ(shownWindows<TFormTablica>().size(), 2);
}

TEST_F(MainWindow, TableThatCannotBeOpenedIsReportedAndItsWindowReleased) {
    TestDatabase db(shopTables);
    fillIn(db);
    click(form.b_open);
    // No table was chosen, so the box's prompt "<wybierz tablice>" is taken as the table name. The
    // server does not know it, and the prompt appears in the message as the name.
    click(form.b_OpenTable);
    // The server's words beneath say why.
    ASSERT_EQ(dialogs.messages().size(), 1);
    EXPECT_TRUE(dialogs.messages()[0].startsWith("Nie otworzono tablicy \"<wybierz tablice>\"\n"));
    EXPECT_TRUE(dialogs.messages()[0].contains("Table unknown"));
    EXPECT_EQ(dialogs.asked()[0].icon, MessageIcon::None);
    // Without a running event loop, Qt does not carry out deferred deletions by itself. They are
    // sent here by hand, so that the check sees the failed window gone.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(shownWindows<TFormTablica>().isEmpty());

    dialogs.clear();
    // The name is used as typed: "klienci" in lower case is not the table KLIENCI, and opening it
    // fails too.
    form.ComboBox_Tables->setEditText("klienci");
    click(form.b_OpenTable);
    ASSERT_EQ(dialogs.messages().size(), 1);
    EXPECT_TRUE(dialogs.messages()[0].startsWith("Nie otworzono tablicy \"klienci\"\n"));
}

TEST_F(MainWindow, SqlOpensAWindowWithItsOwnCopyOfTheTableList) {
    TestDatabase db(shopTables);
    fillIn(db);
    click(form.b_open);
    click(form.b_SQL);
    TForm_kwSQL* sql = shownWindow<TForm_kwSQL>();
    ASSERT_NE(sql, nullptr);
    EXPECT_EQ(sql->cb_Tablice->count(), 2);
    EXPECT_EQ(sql->cb_Tablice->itemText(1), "TOWARY");
    EXPECT_EQ(sql->cb_Tablice->currentText(), "< wybierz >");
    // The disconnect empties the main window's list. The two entries that stay in the SQL window
    // prove that it holds a copy of its own.
    click(form.b_Close);
    EXPECT_EQ(form.ComboBox_Tables->count(), 0);
    EXPECT_EQ(sql->cb_Tablice->count(), 2);
    EXPECT_TRUE(dialogs.asked().empty());
}

TEST_F(MainWindow, CommitRollbackAndUndoWorkWithEveryWindowAtItsRow) {
    TestDatabase db(guardedShop + QStringList{"INSERT INTO KLIENCI VALUES (2, 'Bogdan')",
                                              "INSERT INTO KLIENCI VALUES (3, 'Celina')"});
    fillIn(db);
    EXPECT_FALSE(form.b_Commit->isEnabled());
    click(form.b_open);
    EXPECT_TRUE(form.b_Commit->isEnabled());
    EXPECT_TRUE(form.b_Rollback->isEnabled());
    EXPECT_FALSE(form.b_Undo->isEnabled());
    form.ComboBox_Tables->setEditText("KLIENCI");
    click(form.b_OpenTable);
    click(form.b_OpenTable);
    click(form.b_SQL);
    const QList<TFormTablica*> tables = shownWindows<TFormTablica>();
    ASSERT_EQ(tables.size(), 2);
    TForm_kwSQL* sql = shownWindows<TForm_kwSQL>().value(0);
    ASSERT_NE(sql, nullptr);
    sql->Memo_SQL->setPlainText("SELECT NAZWA FROM KLIENCI ORDER BY ID DESC");
    sql->Button_OpenSQLClick();
    sql->Query_AK->moveTo(1);
    Table& first = *tables[0]->IBTable;
    Table& second = *tables[1]->IBTable;
    first.moveTo(1);
    first.setText(1, "Bożena");
    first.post();
    second.moveTo(2);
    // Left unposted on purpose. The pending count below is therefore 1, for the row posted in the
    // first window, and the commit has to post this row before it can store "w edycji".
    second.setText(1, "w edycji");
    EXPECT_EQ(form.l_Pending->text().section(',', 0, 0), "Niezatwierdzone zmiany: 1");
    EXPECT_TRUE(form.b_Undo->isEnabled());
    EXPECT_EQ(form.b_Undo->toolTip(), "Zmiana wiersza w KLIENCI");

    click(form.b_Commit);
    SecondConnection other(db);
    EXPECT_EQ(other.column("SELECT NAZWA FROM KLIENCI ORDER BY ID"),
              (QStringList{"Żaneta", "Bożena", "w edycji"}));
    EXPECT_EQ(form.l_Pending->text(), "");
    EXPECT_FALSE(form.b_Undo->isEnabled());
    // After the commit every window must stand at the row it had: ID 2 in the first table window,
    // ID 3 in the second, and row index 1 in the SQL window.
    EXPECT_EQ(first.valueText(first.currentRow(), 0), "2");
    EXPECT_EQ(second.valueText(second.currentRow(), 0), "3");
    EXPECT_EQ(sql->Query_AK->currentRow(), 1);
    EXPECT_EQ(tables[1]->DBGrid->currentIndex().row(), 2);

    // Rollback asks first; "No" keeps everything.
    first.setText(1, "niechciane");
    first.post();
    dialogs.clear();
    dialogs.answerChoice(0);
    click(form.b_Rollback);
    ASSERT_EQ(dialogs.asked().size(), 1u);
    EXPECT_EQ(dialogs.asked()[0].text, "Wycofać wszystkie zmiany od ostatniego zatwierdzenia?");
    EXPECT_EQ(dialogs.asked()[0].answers, QStringList({"No", "Yes"}));
    EXPECT_EQ(first.valueText(first.currentRow(), 1), "niechciane");
    // The answer is a position in {"No", "Yes"}, so 1 confirms. The row then returns to "Bożena",
    // the value of the last commit, not to the original 'Bogdan'.
    dialogs.answerChoice(1);
    click(form.b_Rollback);
    EXPECT_EQ(first.valueText(first.currentRow(), 1), "Bożena");
    EXPECT_EQ(form.l_Pending->text(), "");

    // Undo takes back a delete in one window.
    second.deleteRow();
    EXPECT_EQ(form.b_Undo->toolTip(), "Usunięcie wiersza z KLIENCI");
    click(form.b_Undo);
    // Going to the last row makes the table fetch to its end, so that the row count is the full
    // one: three again, with the deleted row restored.
    second.last();
    EXPECT_EQ(second.rowCount(), 3);

    // A commit the server refuses: keep, then discard.
    first.setText(1, "Bronisław");
    first.post();
    database().execute("INSERT INTO BLOKADA VALUES (1)");
    dialogs.clear();
    dialogs.answerChoice(0);
    click(form.b_Commit);
    ASSERT_EQ(dialogs.asked().size(), 1u);
    EXPECT_EQ(dialogs.asked()[0].answers, QStringList({"Zostaw połączenie", "Odrzuć zmiany"}));
    EXPECT_EQ(first.valueText(first.currentRow(), 1), "Bronisław");
    EXPECT_EQ(other.column("SELECT NAZWA FROM KLIENCI WHERE ID = 2"), QStringList{"Bożena"});
    dialogs.answerChoice(1);
    // Discarding here rolls back both the changed name and the row in BLOKADA. Unlike the
    // disconnecting paths, it leaves the connection open.
    click(form.b_Commit);
    EXPECT_EQ(first.valueText(first.currentRow(), 1), "Bożena");
    EXPECT_EQ(other.column("SELECT COUNT(*) FROM BLOKADA"), QStringList{"0"});
    EXPECT_TRUE(database().isConnected());
}

// Zatwierdź far down a large table reads the row again from its key, not every row above it;
// a table without a key reads them again under the progress window, and "Przerwij" stops that
// reading without undoing the commit.
TEST_F(MainWindow, CommitFarDownReadsFromTheKeyOrUnderTheProgressWindow) {
    TestDatabase db({"CREATE TABLE DUZA (ID INTEGER NOT NULL PRIMARY KEY, T VARCHAR(10))",
                     "CREATE TABLE BEZ_KLUCZA (ID INTEGER, T VARCHAR(10))",
                     "EXECUTE BLOCK AS DECLARE I INTEGER = 0; BEGIN WHILE (I < 5000) DO BEGIN "
                     "INSERT INTO DUZA VALUES (:I, 'x'); INSERT INTO BEZ_KLUCZA VALUES (:I, 'x'); "
                     "I = I + 1; END END"});
    fillIn(db);
    click(form.b_open);
    for (const char* name : {"DUZA", "BEZ_KLUCZA"}) {
        form.ComboBox_Tables->setEditText(name);
        click(form.b_OpenTable);
    }
    const QList<TFormTablica*> tables = shownWindows<TFormTablica>();
    ASSERT_EQ(tables.size(), 2);
    for (TFormTablica* window : tables) {
        // Fetches the whole table, so that row 4990 exists to move to. The IDs run from 0 to 4999
        // in the order of insertion, which puts ID 4990 ten rows from the end.
        window->IBTable->last();
        window->IBTable->moveTo(4990);
        window->IBTable->setText(1, "zmieniony");
        window->IBTable->post();
    }
    // The order in which the two windows are returned is not relied on; the table name tells which
    // one has the key.
    const bool keyedFirst = tables[0]->IBTable->tableName() == "DUZA";
    Table& keyed = *tables[keyedFirst ? 0 : 1]->IBTable;
    Table& unkeyed = *tables[keyedFirst ? 1 : 0]->IBTable;
    {
        // Lives only for this block, so the stop button is pressed during the commit and not in
        // later steps. The text of the progress window is checked as well, to be sure that it was
        // the reading of rows that was stopped.
        const StopPresser stop(3);
        click(form.b_Commit);
        EXPECT_TRUE(stop.pressed());
        EXPECT_EQ(stop.what(), "Pobieranie wierszy");
    }
    QApplication::processEvents();
    EXPECT_EQ(keyed.valueText(keyed.currentRow(), 0), "4990");
    // The keyed table gets back to ID 4990 with fewer than 200 rows fetched, where reading from
    // the top would take 4991. The table without a key was stopped on its way and must hold fewer
    // rows than that.
    EXPECT_LT(keyed.fetchCount(), 200);
    EXPECT_LT(unkeyed.currentRow(), 4990);
    EXPECT_LT(unkeyed.rowCount(), 4990);
    // The join finds one ID whose row says "zmieniony" in both tables, so both changes were
    // committed although the reading afterwards was broken off.
    EXPECT_EQ(SecondConnection(db).column("SELECT COUNT(*) FROM DUZA D JOIN BEZ_KLUCZA B "
                                          "ON B.ID = D.ID WHERE D.T = 'zmieniony' "
                                          "AND B.T = 'zmieniony'"),
              QStringList{"1"});
    EXPECT_TRUE(dialogs.messages().isEmpty()) << dialogs.messages().join('\n').toStdString();
}

TEST_F(MainWindow, KeepingTheConnectionAfterAFailedDisconnectGivesTheGridsTheirRowsBack) {
    TestDatabase db(guardedShop + QStringList{"INSERT INTO KLIENCI VALUES (2, 'Bogdan')"});
    fillIn(db);
    click(form.b_open);
    form.ComboBox_Tables->setEditText("KLIENCI");
    click(form.b_OpenTable);
    TFormTablica* window = shownWindows<TFormTablica>().value(0);
    ASSERT_NE(window, nullptr);
    window->IBTable->moveTo(1);
    database().execute("INSERT INTO BLOKADA VALUES (1)");
    // 0 is the first answer, which keeps the connection when the commit at the disconnect is
    // refused.
    dialogs.answerChoice(0);
    click(form.b_Close);
    EXPECT_TRUE(database().isConnected());
    // The table must be open after the refused attempt, still on row index 1, which is ID 2,
    // 'Bogdan'. The grid's own current index is checked separately, because it is not the same
    // thing as the dataset's row.
    EXPECT_TRUE(window->IBTable->isOpen());
    EXPECT_EQ(window->IBTable->valueText(window->IBTable->currentRow(), 1), "Bogdan");
    EXPECT_EQ(window->DBGrid->currentIndex().row(), 1);
    // The user can put right what the server refused, and the next try commits.
    database().execute("DELETE FROM BLOKADA");
    click(form.b_Close);
    EXPECT_FALSE(database().isConnected());
}

// Text typed into a cell editor that is still open belongs to the commit; a text the row refuses
// stops it with nothing committed.
TEST_F(MainWindow, CommitTakesTheTextOfAnOpenCellEditorFirst) {
    TestDatabase db(shopTables);
    fillIn(db);
    click(form.b_open);
    form.ComboBox_Tables->setEditText("KLIENCI");
    click(form.b_OpenTable);
    ASSERT_EQ(shownWindows<TFormTablica>().size(), 1);
    TFormTablica& window = *shownWindows<TFormTablica>()[0];
    const auto typeInto = [&](int column, const QString& text) {
        window.DBGrid->setCurrentIndex(window.DataSource1->index(0, column));
        QTest::keyClick(window.DBGrid, Qt::Key_F2);
        auto* editor =
            qobject_cast<QLineEdit*>(window.DBGrid->indexWidget(window.DBGrid->currentIndex()));
        ASSERT_NE(editor, nullptr);
        editor->selectAll();
        QTest::keyClicks(editor, text);
    };

    // Column 0 is the integer ID, so "x" cannot be taken over by the row. The handler is called
    // directly and no mouse event is sent, so it has to collect the text of the open editor
    // itself.
    typeInto(0, "x");
    form.b_CommitClick();
    ASSERT_EQ(dialogs.messages().size(), 1);
    // The editor must still be open after the refusal, leaving the user the text to correct.
    EXPECT_NE(window.DBGrid->indexWidget(window.DBGrid->currentIndex()), nullptr);
    // Throws away the refused text and the row's editing state, so the second half of the test
    // starts from an unchanged row.
    window.DBGrid->dropCellEditor();
    window.IBTable->cancel();

    typeInto(1, "Zenon");
    form.b_CommitClick();
    // Still the one message from the first attempt: the second commit went through without a word.
    EXPECT_EQ(dialogs.messages().size(), 1);
    EXPECT_EQ(SecondConnection(db).column("SELECT NAZWA FROM KLIENCI"), QStringList({"Zenon"}));
}

// A signal or the desktop's logout while the memo editor is open: its typing is written into the
// row and committed with it, as "Post" would have done.
TEST_F(MainWindow, TheEndOfTheSessionTakesTheTypingOfAnOpenMemo) {
    TestDatabase db({"CREATE TABLE NOTATKI (ID INTEGER NOT NULL PRIMARY KEY, "
                     "TRESC BLOB SUB_TYPE TEXT)",
                     "INSERT INTO NOTATKI VALUES (1, 'stara')"});
    fillIn(db);
    click(form.b_open);
    form.ComboBox_Tables->setEditText("NOTATKI");
    click(form.b_OpenTable);
    ASSERT_EQ(shownWindows<TFormTablica>().size(), 1);
    TFormTablica& window = *shownWindows<TFormTablica>()[0];
    window.DBGrid->setCurrentIndex(window.DataSource1->index(0, 1));
    QSignalSpy closed(&form, &TFormMain::closed);
    // The callback is only registered here. It runs once the memo dialog is open, so it has to be
    // in place before b_EditmemoClick, which does not return until the dialog has ended.
    dialogs.whileModal([&](QDialog& dialog) {
        auto& memo = static_cast<TFormMemo&>(dialog);
        memo.DBMemo->setFocus();
        // The text is typed at the start of the memo without selecting anything, so "nowa " in
        // front of "stara" gives the "nowa stara" expected at the end.
        QTest::keyClicks(memo.DBMemo, "nowa ");
        form.endSession();
    });
    window.b_EditmemoClick();
    EXPECT_EQ(closed.count(), 1);
    EXPECT_FALSE(database().isConnected());
    EXPECT_EQ(SecondConnection(db).column("SELECT CAST(TRESC AS VARCHAR(100)) FROM NOTATKI"),
              QStringList({"nowa stara"}));
    EXPECT_EQ(dialogs.messages(), QStringList());
}

// The memo editor of an edited SQL result writes the row a table editor shows with other columns
// (a blob replaced twice in one transaction is freed, its number given to the next blob): each
// window reads the blob the other posted.
TEST_F(MainWindow, AnEditedResultsMemoAndATableEditorShareTheRowsBlobs) {
    TestDatabase db({"CREATE TABLE NOTATKI (ID INTEGER NOT NULL PRIMARY KEY, NAZWA VARCHAR(10), "
                     "TRESC BLOB SUB_TYPE TEXT)",
                     "INSERT INTO NOTATKI VALUES (1, 'a', 'stara')",
                     "INSERT INTO NOTATKI VALUES (2, 'b', 'druga')"});
    fillIn(db);
    click(form.b_open);
    form.ComboBox_Tables->setEditText("NOTATKI");
    click(form.b_OpenTable);
    ASSERT_EQ(shownWindows<TFormTablica>().size(), 1);
    TFormTablica& table = *shownWindows<TFormTablica>()[0];
    table.DBGrid->setCurrentIndex(table.DataSource1->index(0, 2));

    click(form.b_SQL);
    TForm_kwSQL* sql = shownWindow<TForm_kwSQL>();
    ASSERT_NE(sql, nullptr);
    sql->CheckBox_Editable->setChecked(true);
    sql->Memo_SQL->setPlainText("SELECT TRESC AS T, ID FROM NOTATKI ORDER BY ID");
    click(sql->Button_OpenSQL);
    ASSERT_TRUE(sql->Query_AK->canModify()) << dialogs.messages().join('\n').toStdString();

    // Only prepares what happens in the next memo dialog; the click or handler call that follows
    // it opens the dialog. The callback replaces the whole text, posts it with the navigator and
    // closes the dialog, and the title is read at the start if the caller wants it.
    const auto typeIntoMemo = [&](const QString& text, QString* title = nullptr) {
        dialogs.whileModal([text, title](QDialog& dialog) {
            auto& memo = static_cast<TFormMemo&>(dialog);
            if (title != nullptr) {
                *title = memo.windowTitle();
            }
            memo.DBMemo->setFocus();
            QTest::keyClick(memo.DBMemo, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClicks(memo.DBMemo, text);
            QTest::mouseClick(memo.DBNavigatorMemo->button(Navigator::Post), Qt::LeftButton);
            memo.close();
        });
    };
    QString title;
    typeIntoMemo("z wyniku", &title);
    sql->DBGrid_AK->setCurrentIndex(sql->DataSource_AK->index(0, 0));
    // The position of the cell is worked out once and used for every later click on it. A single
    // click on the blob cell is what opens the memo.
    const QRect cell = sql->DBGrid_AK->visualRect(sql->DataSource_AK->index(0, 0));
    QTest::mouseClick(sql->DBGrid_AK->viewport(), Qt::LeftButton, {}, cell.center());
    // The query calls the column T, but the title must give the table and column that are really
    // written.
    EXPECT_EQ(title, "memo: NOTATKI [ TRESC ]");
    // Nothing has been committed yet. The table editor can read the new text because both windows
    // work in the same transaction.
    EXPECT_EQ(table.IBTable->readBlob(0, 2), "z wyniku");

    typeIntoMemo("z tablicy");
    table.b_EditmemoClick();
    EXPECT_EQ(sql->Query_AK->readBlob(0, 0), "z tablicy");
    typeIntoMemo("znowu z wyniku");
    QTest::mouseClick(sql->DBGrid_AK->viewport(), Qt::LeftButton, {}, cell.center());
    EXPECT_EQ(table.IBTable->readBlob(0, 2), "znowu z wyniku");
    EXPECT_EQ(dialogs.messages(), QStringList());

    // A read-only result opens no memo.
    sql->CheckBox_Editable->setChecked(false);
    click(sql->Button_OpenSQL);
    bool opened = false;
    // If a dialog did open, this callback would record it and close it, so the test would fail at
    // the check instead of waiting for someone to close the dialog.
    dialogs.whileModal([&](QDialog& dialog) {
        opened = true;
        dialog.close();
    });
    sql->DBGrid_AK->setCurrentIndex(sql->DataSource_AK->index(0, 0));
    QTest::mouseClick(sql->DBGrid_AK->viewport(), Qt::LeftButton, {}, cell.center());
    EXPECT_FALSE(opened);

    database().transactionControl().commit();
    EXPECT_EQ(SecondConnection(db).column("SELECT CAST(TRESC AS VARCHAR(100)) FROM NOTATKI "
                                          "ORDER BY ID"),
              QStringList({"znowu z wyniku", "druga"}));
}

namespace {

// The program's end on a signal, as runLumbra wires it.
// Parameters: the signal, and whether the database is reached through the server.
class SessionEnd : public MainWindow, public testing::WithParamInterface<std::tuple<int, bool>> {
protected:
    // The fixture's own constructor has already run, so the form and the data module exist and can
    // be connected here. The signal handler passes the request to TerminationSignals, whose
    // endRequested then calls the window's endSession.
    SessionEnd() {
        keepConnectionsOnSignals(database().library(), &TerminationSignals::request);
        QObject::connect(&terminationSignals, &TerminationSignals::endRequested, &form,
                         &TFormMain::endSession);
    }

    // Sends the signal and waits for the main window to grant its close.
    bool endBySignal() {
        // The spy is in place before the signal is raised, and wait then runs the event loop for
        // at most ten seconds. It reports only a closing that happens while it waits, so the
        // handler has to leave the work to the event loop; false means that no closing came in
        // time.
        QSignalSpy closed(&form, &TFormMain::closed);
        std::raise(std::get<0>(GetParam()));
        return closed.wait(10000);
    }

    // Belongs to the derived class, so it is destroyed before the main window and the data module,
    // which also ends its connection to the form.
    TerminationSignals terminationSignals;
};

} // namespace

TEST_P(SessionEnd, CommitsTheWaitingChangesAndCloses) {
    TestDatabase db(shopTables, {.onServer = std::get<1>(GetParam())});
    fillIn(db);
    click(form.b_open);
    ASSERT_TRUE(database().isConnected());
    // Left uncommitted, so "Bartek" reaches the second connection only if the end of the session
    // commits.
    database().execute("INSERT INTO KLIENCI VALUES (2, 'Bartek')");
    ASSERT_TRUE(endBySignal());
    EXPECT_FALSE(database().isConnected());
    EXPECT_EQ(SecondConnection(db).column("SELECT NAZWA FROM KLIENCI ORDER BY ID"),
              QStringList({"Żaneta", "Bartek"}));
    EXPECT_TRUE(dialogs.asked().empty());
}

TEST_P(SessionEnd, RollsBackWhenTheCommitFails) {
    TestDatabase db(guardedShop, {.onServer = std::get<1>(GetParam())});
    fillIn(db);
    click(form.b_open);
    // Both rows belong to one transaction that the commit trigger refuses. Where the close button
    // would ask whether to keep or discard, here nobody can answer: the changes are rolled back
    // and no dialog may appear.
    database().execute("INSERT INTO KLIENCI VALUES (2, 'Bartek')");
    database().execute("INSERT INTO BLOKADA VALUES (1)");
    ASSERT_TRUE(endBySignal());
    EXPECT_FALSE(database().isConnected());
    EXPECT_EQ(SecondConnection(db).column("SELECT NAZWA FROM KLIENCI ORDER BY ID"),
              QStringList({"Żaneta"}));
    EXPECT_TRUE(dialogs.asked().empty());
}

// A row in edit that the server refuses cannot be put right by anybody at the session's end: that
// row alone is lost, and the changes posted before it are committed.
TEST_P(SessionEnd, ARowThatCannotBePostedIsDroppedAndTheRestCommitted) {
    TestDatabase db(shopTables, {.onServer = std::get<1>(GetParam())});
    fillIn(db);
    click(form.b_open);
    database().execute("INSERT INTO KLIENCI VALUES (2, 'Bartek')");
    form.ComboBox_Tables->setEditText("KLIENCI");
    click(form.b_OpenTable);
    ASSERT_EQ(shownWindows<TFormTablica>().size(), 1);
    Table& table = *shownWindows<TFormTablica>()[0]->IBTable;
    // The new row repeats ID 1, the key of 'Żaneta', and is left in editing. The row "Bartek" went
    // straight to the server beforehand, so it must survive when this one is dropped.
    table.insert();
    table.setText(0, "1");
    table.setText(1, "Duplikat");
    ASSERT_TRUE(endBySignal());
    EXPECT_FALSE(database().isConnected());
    EXPECT_EQ(SecondConnection(db).column("SELECT NAZWA FROM KLIENCI ORDER BY ID"),
              QStringList({"Żaneta", "Bartek"}));
    EXPECT_TRUE(dialogs.asked().empty());
}

// Three signals, each with and without the server, make six runs of every SessionEnd test.
INSTANTIATE_TEST_SUITE_P(Signals, SessionEnd,
                         testing::Combine(testing::Values(SIGTERM, SIGHUP, SIGINT),
                                          testing::Bool()));

// Closing the connection or a table editor posts the row still in editing, as leaving the row
// would; nothing typed is dropped without a word.
TEST_F(MainWindow, RowsInEditingArePostedBeforeTheirWindowOrTheConnectionCloses) {
    enum Way { CloseButton, EndButton, TableWindowClosed };
    for (const auto& [way, name] :
         {std::pair{CloseButton, "Zamknij"}, std::pair{EndButton, "Koniec"},
          std::pair{TableWindowClosed, "okno tablicy"}}) {
        SCOPED_TRACE(name);
        TestDatabase db(shopTables);
        fillIn(db);
        // The pass that ends with "Koniec" closes the main window, so it is shown again for the
        // next one.
        form.show();
        click(form.b_open);
        form.ComboBox_Tables->setEditText("KLIENCI");
        click(form.b_OpenTable);
        TFormTablica* table = shownWindows<TFormTablica>().value(0);
        ASSERT_NE(table, nullptr);
        // Changes the first row without posting it, so its text can reach the database only if the
        // closing step posts it.
        table->IBTable->setText(1, "Wpisane");
        switch (way) {
        case CloseButton:
            click(form.b_Close);
            break;
        case EndButton:
            click(form.b_koniec);
            break;
        case TableWindowClosed:
            QTest::mouseClick(table->b_close, Qt::LeftButton);
            // Closing the table window has posted the row but not committed it: one change waits
            // until the disconnect below commits it.
            EXPECT_EQ(form.l_Pending->text().section(',', 0, 0), "Niezatwierdzone zmiany: 1");
            click(form.b_Close);
            break;
        }
        EXPECT_TRUE(dialogs.asked().empty());
        EXPECT_FALSE(database().isConnected());
        SecondConnection other(db);
        EXPECT_EQ(other.column("SELECT NAZWA FROM KLIENCI"), QStringList{"Wpisane"});
        // The table window of this pass must be gone before the next, because
        // shownWindows().value(0) would otherwise be able to return the old one.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        windows.destroyAll();
    }
}

// A row the server refuses stops the disconnect with the server's words; the row stays in
// editing for the user to put right or cancel, and the next try goes through.
TEST_F(MainWindow, ARowTheServerRefusesStopsTheDisconnectWithTheRowKept) {
    TestDatabase db(shopTables);
    fillIn(db);
    click(form.b_open);
    form.ComboBox_Tables->setEditText("KLIENCI");
    click(form.b_OpenTable);
    TFormTablica* table = shownWindows<TFormTablica>().value(0);
    ASSERT_NE(table, nullptr);
    // Adds a second row with ID 1. The server refuses it for the primary key, and that is the
    // error text looked for below.
    table->IBTable->insert();
    table->IBTable->setText(0, "1");
    table->IBTable->setText(1, "Drugi");
    // Both buttons must fail in the same way and change nothing, so the second one meets the same
    // unposted row as the first.
    for (QPushButton* button : {form.b_Close, form.b_koniec}) {
        click(button);
        ASSERT_EQ(dialogs.messages().size(), 1);
        EXPECT_TRUE(dialogs.messages()[0].contains("PRIMARY or UNIQUE KEY"));
        dialogs.clear();
        EXPECT_TRUE(database().isConnected());
        EXPECT_TRUE(form.isVisible());
        EXPECT_EQ(buttons(), connected);
        EXPECT_EQ(table->IBTable->state(), Dataset::State::Insert);
        EXPECT_EQ(table->IBTable->valueText(table->IBTable->currentRow(), 1), "Drugi");
    }
    // A free key is all the row needs: "Drugi" was kept in it through both refusals and is stored
    // with ID 2 at this disconnect.
    table->IBTable->setText(0, "2");
    click(form.b_Close);
    EXPECT_TRUE(dialogs.asked().empty());
    SecondConnection other(db);
    EXPECT_EQ(other.column("SELECT NAZWA FROM KLIENCI ORDER BY ID"),
              (QStringList{"Żaneta", "Drugi"}));
}

// "Cofnij" hands the text still in a cell editor to its row first, as "Zatwierdź" does; the
// row stays in editing with it while the earlier change is taken back.
TEST_F(MainWindow, UndoKeepsTheTextOfAnOpenCellEditor) {
    TestDatabase db(shopTables + QStringList{"INSERT INTO KLIENCI VALUES (2, 'Bogdan')"});
    fillIn(db);
    click(form.b_open);
    form.ComboBox_Tables->setEditText("KLIENCI");
    click(form.b_OpenTable);
    TFormTablica* table = shownWindows<TFormTablica>().value(0);
    ASSERT_NE(table, nullptr);
    table->IBTable->moveTo(1);
    // The posted change of row 1 is the one to be undone. The text typed later goes into row 0, so
    // the two can be told apart in the checks at the end.
    table->IBTable->setText(1, "Wcześniej");
    table->IBTable->post();
    table->IBTable->moveTo(0);
    const QModelIndex cell = table->DataSource1->index(0, 1);
    table->DBGrid->setCurrentIndex(cell);
    table->DBGrid->edit(cell);
    // The editor is looked up as the widget of the cell, or as the focus widget if the grid has
    // none registered for that cell.
    auto* editor = qobject_cast<QLineEdit*>(table->DBGrid->indexWidget(cell) != nullptr
                                                ? table->DBGrid->indexWidget(cell)
                                                : QApplication::focusWidget());
    ASSERT_NE(editor, nullptr);
    editor->selectAll();
    QTest::keyClicks(editor, "OPEN3");
    click(form.b_Undo);
    EXPECT_TRUE(dialogs.asked().empty());
    // Afterwards row 0 is still current and in editing with "OPEN3", while row 1 is back at
    // "Bogdan".
    EXPECT_EQ(table->IBTable->currentRow(), 0);
    EXPECT_EQ(table->IBTable->state(), Dataset::State::Edit);
    EXPECT_EQ(table->IBTable->valueText(0, 1), "OPEN3");
    EXPECT_EQ(table->IBTable->valueText(1, 1), "Bogdan");
}

// The main window follows the connection whichever window opened it: a statement run in the SQL
// window after "Zamknij" connects again, and the main window shows it connected with the change
// waiting. Table editors the closing connection closed open again at their rows.
TEST_F(MainWindow, FollowsAConnectionAnotherWindowOpenedAndRevivesTheTableEditors) {
    TestDatabase db(shopTables + QStringList{"INSERT INTO KLIENCI VALUES (2, 'Bogdan')",
                                             "INSERT INTO KLIENCI VALUES (3, 'Celina')"});
    fillIn(db);
    click(form.b_open);
    form.ComboBox_Tables->setEditText("KLIENCI");
    click(form.b_OpenTable);
    click(form.b_SQL);
    TFormTablica* table = shownWindows<TFormTablica>().value(0);
    TForm_kwSQL* sql = shownWindows<TForm_kwSQL>().value(0);
    ASSERT_NE(table, nullptr);
    ASSERT_NE(sql, nullptr);
    table->IBTable->moveTo(2);

    click(form.b_Close);
    EXPECT_EQ(buttons(), notConnected);
    EXPECT_FALSE(table->IBTable->isOpen());
    // The connection is closed at this point, so the statement can only run if the SQL window
    // opens it again by itself.
    sql->Memo_SQL->setPlainText("UPDATE KLIENCI SET NAZWA = 'Zmiana' WHERE ID = 1");
    sql->Button_SQLClick();
    EXPECT_TRUE(dialogs.asked().empty());
    EXPECT_TRUE(database().isConnected());
    EXPECT_EQ(buttons(), connected);
    EXPECT_EQ(database().transactionControl().pendingChanges(), 1);
    // The statement ran on the worker thread; the window hears of its change from there.
    EXPECT_TRUE(QTest::qWaitFor([&] { return form.b_Undo->isEnabled(); }, 5000));
    EXPECT_EQ(form.l_Pending->text().section(',', 0, 0), "Niezatwierdzone zmiany: 1");
    EXPECT_GT(form.ComboBox_Tables->count(), 0);
    // The table editor opens again a little later than the connection, so the test lets events run
    // for up to five seconds. It must come back on row index 2, where it stood before the
    // disconnect.
    EXPECT_TRUE(QTest::qWaitFor([&] { return table->IBTable->isOpen(); }, 5000));
    EXPECT_EQ(table->IBTable->currentRow(), 2);
    EXPECT_EQ(table->DBGrid->currentIndex().row(), 2);

    click(form.b_Close);
    EXPECT_TRUE(dialogs.asked().empty());
    EXPECT_EQ(buttons(), notConnected);
    click(form.b_open);
    EXPECT_TRUE(dialogs.asked().empty());
    EXPECT_EQ(buttons(), connected);
    EXPECT_TRUE(QTest::qWaitFor([&] { return table->IBTable->isOpen(); }, 5000));
    // The update was committed by the second disconnect, so the table editor, opened again with
    // the new connection, shows it in its first row.
    EXPECT_EQ(table->IBTable->valueText(0, 1), "Zmiana");
}

// A commit that went through while a window cannot show its rows again (its query names a column
// the commit renamed) says so plainly: no offer to keep or discard changes that are committed.
TEST_F(MainWindow, AWindowThatCannotShowItsRowsAfterACommitIsToldPlainly) {
    TestDatabase db(shopTables);
    fillIn(db);
    click(form.b_open);
    click(form.b_SQL);
    TForm_kwSQL* sql = shownWindows<TForm_kwSQL>().value(0);
    ASSERT_NE(sql, nullptr);
    sql->Memo_SQL->setPlainText("SELECT ID FROM TOWARY");
    sql->Button_OpenSQLClick();
    ASSERT_TRUE(sql->Query_AK->isOpen());
    // The rename waits in the open transaction. Once it is committed, the SQL window's query asks
    // for a column ID that TOWARY no longer has.
    database().execute("ALTER TABLE TOWARY ALTER ID TO KOD");
    click(form.b_Commit);
    ASSERT_EQ(dialogs.asked().size(), 1u);
    // A question with answers would suggest that the changes can still be discarded, so the one
    // dialog must be of another kind, and its text has to mention the missing column.
    EXPECT_NE(dialogs.asked()[0].kind, ScriptedDialogs::Asked::Choice);
    EXPECT_TRUE(dialogs.messages().value(0).contains("ID"))
        << dialogs.messages().value(0).toStdString();
    EXPECT_EQ(form.l_Pending->text(), "");
    SecondConnection other(db);
    // The server's own list of columns, read through a second connection, shows KOD, so the rename
    // was committed although the window could not show its rows again.
    EXPECT_EQ(other.column("SELECT TRIM(RDB$FIELD_NAME) FROM RDB$RELATION_FIELDS "
                           "WHERE RDB$RELATION_NAME = 'TOWARY'"),
              QStringList{"KOD"});
}
