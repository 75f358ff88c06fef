/*
 * Tests the SQL window as a user meets it: statements run from its buttons, its result grid and
 * search box, table and column boxes, SQL files, listings to file and printer, and the line that
 * reports what a statement did. The fixture builds a small shop database and an unopened window on
 * one shared transaction; a test puts text in the editor, clicks, and checks the dialogs, the
 * result and the controls. Dialog answers must be prepared before the click that needs them. Some
 * tests add a table editor on the same database, to see that both windows share one transaction,
 * or a second connection, to see what has been committed.
 */
#include "db/Database.h"
#include "db/Query.h"
#include "db/Table.h"
#include "db/Transaction.h"
#include "db/TransactionControl.h"
#include "sql/StatementStatusLine.h"
#include "sql/frm_SQL.h"
#include "tables/frm_Tablica.h"
#include "text/SystemCodePage.h"
#include "ui/DataGrid.h"
#include "ui/DatasetModel.h"
#include "ui/Navigator.h"

#include "../support/ScriptedDialogs.h"
#include "../support/SmallFileSystem.h"
#include "../support/TestDatabase.h"
#include "RecordingCanvas.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

// In ID order the clients 1, 2, 10 and 11 are rows 0 to 3, and the tests use those row numbers.
// The names mix upper and lower case for the search, client 2 has no town, and DUZA has IDs 0 to
// 2999, more rows than a grid fetches at first. POMIARY holds NULL, one-line, two-line and binary
// blobs.
const QStringList shop{
    "CREATE TABLE KLIENCI (ID INTEGER NOT NULL PRIMARY KEY, NAZWA VARCHAR(40), MIASTO VARCHAR(30))",
    "INSERT INTO KLIENCI VALUES (1, 'Kraków', 'Kraków')",
    "INSERT INTO KLIENCI VALUES (2, 'ABC', NULL)",
    "INSERT INTO KLIENCI VALUES (10, 'abecadło', 'Łódź')",
    "INSERT INTO KLIENCI VALUES (11, 'Abakus', 'Opole')",
    "CREATE TABLE \"Mała Tabela\" (\"Kolumna\" INTEGER, DRUGA VARCHAR(5))",
    "INSERT INTO \"Mała Tabela\" VALUES (7, 'x')",
    "CREATE TABLE DUZA (ID INTEGER NOT NULL PRIMARY KEY, T VARCHAR(20))",
    "EXECUTE BLOCK AS DECLARE I INTEGER = 0; BEGIN WHILE (I < 3000) DO BEGIN "
    "INSERT INTO DUZA VALUES (:I, 'wiersz ' || :I); I = I + 1; END END",
    "CREATE TABLE POMIARY (ID INTEGER, WARTOSC DOUBLE PRECISION, OPIS BLOB SUB_TYPE TEXT, "
    "DANE BLOB SUB_TYPE BINARY)",
    "INSERT INTO POMIARY VALUES (1, 1.25, NULL, NULL)",
    "INSERT INTO POMIARY VALUES (2, -0.5, 'linia 1', X'4142')",
    "INSERT INTO POMIARY VALUES (3, 12.5, 'linia 1' || ASCII_CHAR(10) || 'linia 2', NULL)",
};

// What a print listing drew, kept after its canvas is gone.
struct PrintRecord {
    QFont font;
    QStringList drawn;
    bool finished = false;
};

// A canvas that hands over what it drew when it is destroyed. The window owns the canvas, so a
// test cannot read it after printing; the record it refers to must outlive it.
class KeptCanvas : public RecordingCanvas {
public:
    KeptCanvas(const QFont& font, PrintRecord& record) : RecordingCanvas(font), record_(record) {
        // Seven lines in a 10 point font take a small part of this height, so the print test sees
        // them one below the other without a page break.
        size = QSizeF(5000, 5000);
    }
    // The members of the base class still exist while this body runs, so they can be copied here.
    ~KeptCanvas() override { record_ = {usedFont(), drawn, finished}; }
    // A copy would write to the same record again when it is destroyed, so copying is ruled out.
    KeptCanvas(const KeptCanvas&) = delete;
    KeptCanvas& operator=(const KeptCanvas&) = delete;

private:
    PrintRecord& record_;
};

// The order of the members matters: the window refers to the database and is destroyed before it,
// and the transaction ends its life between the two. Unlike a test with an open result, each test
// here starts with nothing run.
class SqlWindow : public testing::Test {
protected:
    SqlWindow() {
        database.setDefaultTransaction(&shared);
        database.setParameters(db.parameters());
        database.setDatabaseName(db.name());
        // The Polish format fixes the decimal comma, so the search tests can expect 1,25 whatever
        // locale the machine has.
        window.Query_AK->setValueFormat(ValueFormat::forLocale(QLocale(QLocale::Polish)));
        window.show();
    }

    // Replacing the text also puts the editor's cursor at the start. The click returns once the
    // statement has ended, so callers check the outcome on the next line.
    void run(const QString& sql, QPushButton* button) {
        window.Memo_SQL->setPlainText(sql);
        QTest::mouseClick(button, Qt::LeftButton);
    }

    // Print, Fonts and Save are expected to be switched together, so the state of one stands for
    // the three and a difference fails the calling test.
    bool listingEnabled() const {
        const bool print = window.Button_Print->isEnabled();
        EXPECT_EQ(window.Button_Font->isEnabled(), print);
        EXPECT_EQ(window.Button_Save->isEnabled(), print);
        return print;
    }

    QString file(const QString& name) const { return folder.filePath(name); }

    ScriptedDialogs dialogs;
    QTemporaryDir folder;
    TestDatabase db{shop};
    Database database{testLibrary(), systemCodec(QLocale(QLocale::Polish))};
    Transaction shared{database, Transaction::sharedParameterBlock()};
    TForm_kwSQL window{database, nullptr};
};

} // namespace

TEST_F(SqlWindow, HasItsDesignedControls) {
    EXPECT_EQ(window.windowTitle(), "SQL");
    EXPECT_GE(window.minimumWidth(), 631);
    EXPECT_GE(window.minimumHeight(), 329);
    const std::pair<QPushButton*, QString> captions[] = {
        {window.Button_Print, "Print it"},      {window.Button_Font, "Fonts"},
        {window.Button_Save, "Save TXT"},       {window.Button_Clear, "Celar"},
        {window.Button_ReadSQL, "Load "},       {window.Button_WriteSQL, "Save"},
        {window.Button_OpenSQL, "SQL - Open "}, {window.Button_SQL, "SQL - Execute"},
        {window.bb_OpenFile, "Open File"}};
    for (const auto& [button, caption] : captions) {
        EXPECT_EQ(button->text(), caption);
    }
    EXPECT_EQ(window.CheckBox_NoPAD->text(), "No PAD");
    EXPECT_EQ(window.CheckBox_NoNR->text(), "No Numer");
    EXPECT_EQ(window.CheckBox_FSEP->text(), "</> field separator");
    EXPECT_EQ(window.CheckBox_Clean->text(), "No banner,summary");
    EXPECT_EQ(window.cb_Tablice->currentText(), "< wybierz >");
    EXPECT_EQ(window.cb_Pola->currentText(), "< pola tablicy >");
    EXPECT_FALSE(listingEnabled());
    EXPECT_EQ(window.Memo_SQL->lineWrapMode(), QPlainTextEdit::WidgetWidth);

    // Filling the box must leave its prompt in place and raise no dialog. The prompt is not an
    // item, so two names give a count of two.
    window.setTableNames({"KLIENCI", "DUZA"});
    EXPECT_EQ(window.cb_Tablice->count(), 2);
    EXPECT_EQ(window.cb_Tablice->currentText(), "< wybierz >");
    EXPECT_TRUE(dialogs.asked().empty());
}

TEST_F(SqlWindow, ExecuteAndOpenReportDatabaseErrorsWithFixedTexts) {
    // The button is kept as a pointer to a member, so the table names a control without tying
    // itself to one window object. An empty text, a SELECT run by Execute and an unknown table get
    // the general text of their button; a misspelt keyword gets the syntax text.
    const struct {
        QString sql;
        QPushButton* const TForm_kwSQL::*button;
        QString message;
    } cases[] = {
        {"", &TForm_kwSQL::Button_SQL, "BDataBaseError SQL."},
        {"", &TForm_kwSQL::Button_OpenSQL, "Nie wprowadzono zapytania SQL."},
        {"SELECT * FROM KLIENCI", &TForm_kwSQL::Button_SQL, "BDataBaseError SQL."},
        {"SELECT * FROM NIE_MA", &TForm_kwSQL::Button_OpenSQL, "Nie wprowadzono zapytania SQL."},
        {"SELEKT 1", &TForm_kwSQL::Button_SQL, "Błędna składnia zapytania Exec SQL."},
        {"SELEKT 1", &TForm_kwSQL::Button_OpenSQL, "Błędna składnia zapytania/otwarcia SQL."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sql.toStdString());
        dialogs.clear();
        run(c.sql, window.*c.button);
        ASSERT_EQ(dialogs.asked().size(), 1u);
        // Only the first line is fixed; lines after it may carry the server's own words and are
        // tested separately below.
        EXPECT_EQ(dialogs.asked()[0].text.section('\n', 0, 0), c.message);
        EXPECT_EQ(dialogs.asked()[0].icon, MessageIcon::Error);
        EXPECT_FALSE(window.Query_AK->isOpen());
        EXPECT_FALSE(listingEnabled());
    }
}

// Beneath the fixed first line the box holds the server's own words, and where the server names a
// position the cursor goes there.
TEST_F(SqlWindow, FailuresShowTheServersWordsAndPlaceTheCursor) {
    SecondConnection other(db);
    // This change is left uncommitted on purpose. It holds client 2 for the length of the test, so
    // the window's own update of that row meets a conflict and gives the deadlock case.
    other.execute("UPDATE KLIENCI SET NAZWA = 'zajęty' WHERE ID = 2");
    const struct {
        QString sql;
        QPushButton* const TForm_kwSQL::*button;
        QString firstLine;
        QStringList serverWords;
        int line, column; // where the cursor ends, from 0; -1: where it was
    } cases[] = {
        {"SELECT * FROM NOSUCH",
         &TForm_kwSQL::Button_OpenSQL,
         "Nie wprowadzono zapytania SQL.",
         {"Table unknown", "NOSUCH", "line 1, column 15"},
         0,
         14},
        {"SELECT ID\nFROM KLIENCI\nWHERE NIEZNANA = 1",
         &TForm_kwSQL::Button_SQL,
         "BDataBaseError SQL.",
         {"Column unknown", "NIEZNANA", "line 3, column 7"},
         2,
         6},
        {"UPDATE KLIENCI\n  SET NAZWA = = 'x'",
         &TForm_kwSQL::Button_SQL,
         "Błędna składnia zapytania Exec SQL.",
         {"Token unknown", "line 2, column 15"},
         1,
         14},
        {"SELECT 'żółć', ID FROM KLIENCI WHERE ID = = 1",
         &TForm_kwSQL::Button_OpenSQL,
         "Błędna składnia zapytania/otwarcia SQL.",
         {"Token unknown", "line 1, column 43"},
         0,
         42},
        {"INSERT INTO KLIENCI VALUES (1, 'x', 'y')",
         &TForm_kwSQL::Button_SQL,
         "BDataBaseError SQL.",
         {"violation of PRIMARY or UNIQUE KEY constraint", "KLIENCI"},
         -1,
         -1},
        {"UPDATE KLIENCI SET NAZWA = 'tu' WHERE ID = 2",
         &TForm_kwSQL::Button_SQL,
         "BDataBaseError SQL.",
         {"deadlock", "update conflicts with concurrent update"},
         -1,
         -1},
        {"", &TForm_kwSQL::Button_SQL, "BDataBaseError SQL.", {"Empty query"}, -1, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sql.toStdString());
        dialogs.clear();
        window.Memo_SQL->setPlainText(c.sql);
        // Setting the text leaves the cursor at the start, so it is moved to the end first. A
        // failure without a position must leave it there, and one with a position must visibly
        // move it.
        QTextCursor end = window.Memo_SQL->textCursor();
        end.movePosition(QTextCursor::End);
        window.Memo_SQL->setTextCursor(end);
        QTest::mouseClick(window.*c.button, Qt::LeftButton);
        ASSERT_EQ(dialogs.asked().size(), 1u);
        const QString text = dialogs.asked()[0].text;
        EXPECT_EQ(text.section('\n', 0, 0), c.firstLine);
        for (const QString& words : c.serverWords) {
            EXPECT_TRUE(text.section('\n', 1).contains(words)) << text.toStdString();
        }
        const QTextCursor cursor = window.Memo_SQL->textCursor();
        if (c.line < 0) {
            EXPECT_EQ(cursor.position(), end.position());
        } else {
            EXPECT_EQ(cursor.blockNumber(), c.line);
            EXPECT_EQ(cursor.positionInBlock(), c.column);
        }
    }
}

// The server counts columns in the bytes of the text it was sent; the cursor counts characters.
TEST_F(SqlWindow, CursorFindsTheServersColumnUnderUtf8) {
    // The character set is part of the connection settings, so it is changed before the first
    // statement connects.
    database.setParameters(db.parameters("UTF8"));
    window.Memo_SQL->setPlainText("SELECT 'żółć', ID FROM KLIENCI WHERE ID = = 1");
    QTest::mouseClick(window.Button_OpenSQL, Qt::LeftButton);
    ASSERT_EQ(dialogs.messages().size(), 1);
    EXPECT_TRUE(dialogs.messages()[0].contains("line 1, column 47"))
        << dialogs.messages()[0].toStdString();
    // The four letters in the quotes take two bytes each in UTF-8, which moves the second equals
    // sign from column 43 to 47. Taking off those four bytes and counting from 0 gives 42.
    EXPECT_EQ(window.Memo_SQL->textCursor().positionInBlock(), 42);
}

TEST_F(SqlWindow, OpenShowsAResultAndExecuteClosesIt) {
    run("SELECT ID, NAZWA FROM KLIENCI ORDER BY ID", window.Button_OpenSQL);
    EXPECT_TRUE(dialogs.asked().empty());
    EXPECT_TRUE(listingEnabled());
    EXPECT_EQ(window.DataSource_AK->headerData(1, Qt::Horizontal, Qt::DisplayRole), "NAZWA");
    EXPECT_EQ(window.DataSource_AK->index(0, 1).data().toString(), "Kraków");
    // The result is for reading: its cells cannot be edited and the navigator offers no insert,
    // while moving between rows stays possible.
    EXPECT_FALSE(window.DataSource_AK->flags(window.DataSource_AK->index(0, 1)) &
                 Qt::ItemIsEditable);
    EXPECT_FALSE(window.DBNavigator->button(Navigator::Insert)->isEnabled());
    EXPECT_TRUE(window.DBNavigator->button(Navigator::Next)->isEnabled());

    run("UPDATE KLIENCI SET MIASTO = 'Gdańsk' WHERE ID = 1", window.Button_SQL);
    EXPECT_TRUE(dialogs.asked().empty());
    // Execute closes the earlier result, so the grid shows no rows that the update may have made
    // out of date.
    EXPECT_FALSE(window.Query_AK->isOpen());
    EXPECT_FALSE(listingEnabled());
    EXPECT_EQ(window.DataSource_AK->rowCount(), 0);
}

TEST_F(SqlWindow, OpenOfAStatementExecutesItAndLeavesAnEmptyResult) {
    run("UPDATE KLIENCI SET MIASTO = 'Radom' WHERE ID = 2", window.Button_OpenSQL);
    EXPECT_TRUE(dialogs.asked().empty());
    // A statement without a result set still counts as open, with no fields and no rows. The
    // listing buttons are therefore enabled, which the listing test uses to reach its range error.
    EXPECT_TRUE(window.Query_AK->isOpen());
    EXPECT_EQ(window.Query_AK->fieldCount(), 0);
    EXPECT_EQ(window.Query_AK->rowCount(), 0);
    EXPECT_TRUE(listingEnabled());
    // Reading the row back shows that Open really executed the update.
    run("SELECT MIASTO FROM KLIENCI WHERE ID = 2", window.Button_OpenSQL);
    EXPECT_EQ(window.DataSource_AK->index(0, 0).data().toString(), "Radom");
}

TEST_F(SqlWindow, ParametersInTheTextAreSentAsNull) {
    // The name after the colon has no value, so the town of client 1 becomes NULL. Client 2 had
    // none from the start, hence two rows below.
    run("UPDATE KLIENCI SET MIASTO = :nowe_miasto WHERE ID = 1", window.Button_SQL);
    EXPECT_TRUE(dialogs.asked().empty());
    run("SELECT ID FROM KLIENCI WHERE MIASTO IS NULL ORDER BY ID", window.Button_OpenSQL);
    EXPECT_EQ(window.Query_AK->rowCount(), 2);
    // A procedure body keeps its colons: they name its variables.
    run("CREATE PROCEDURE KWADRAT (X INTEGER) RETURNS (Y INTEGER) AS BEGIN Y = :X * :X; "
        "SUSPEND; END",
        window.Button_SQL);
    // Had the colons in the body been turned into marks, the procedure would not have been
    // created; 7 gives 49.
    run("SELECT Y FROM KWADRAT(7)", window.Button_OpenSQL);
    EXPECT_TRUE(dialogs.asked().empty()) << dialogs.messages().join("\n").toStdString();
    EXPECT_EQ(window.DataSource_AK->index(0, 0).data().toString(), "49");
}

// Works on text alone, without a database or window. A pair gives the typed text and the text to
// be sent.
TEST(ParameterMarks, OnlyColonNamesOutsideStringsNamesCommentsAndBodiesBecomeMarks) {
    // A parameter name may hold digits, underscores and dollar signs, so the whole of
    // :nowe_miasto$1 becomes one mark. A string or comment that is never closed reaches to the end
    // of the text. A q-string ends at its own closing sign followed by a quote, so the lone quote
    // in it's does not end it. Comments before the first keyword do not hide that it opens a body,
    // and CREATE VIEW, which has no body, gets its marks.
    const std::pair<QString, QString> cases[] = {
        {"SELECT A FROM T WHERE A = :tak AND B=:b2 AND C = :nowe_miasto$1",
         "SELECT A FROM T WHERE A = ? AND B=? AND C = ?"},
        {"SELECT ':nie', \":nie\" FROM T WHERE A = :tak",
         "SELECT ':nie', \":nie\" FROM T WHERE A = ?"},
        {"SELECT 'it''s :nie', \"a\"\":nie\" FROM T WHERE A = :tak",
         "SELECT 'it''s :nie', \"a\"\":nie\" FROM T WHERE A = ?"},
        {"SELECT ':nie FROM T WHERE A = :nie", "SELECT ':nie FROM T WHERE A = :nie"},
        {"SELECT A FROM T -- :nie\n WHERE A = :tak", "SELECT A FROM T -- :nie\n WHERE A = ?"},
        {"SELECT :tak FROM T -- :nie", "SELECT ? FROM T -- :nie"},
        {"SELECT A /* :nie */ FROM T WHERE A = :tak", "SELECT A /* :nie */ FROM T WHERE A = ?"},
        {"SELECT :tak FROM T /* :nie", "SELECT ? FROM T /* :nie"},
        {"SELECT q'{it's :nie}' FROM T WHERE A = :tak", "SELECT q'{it's :nie}' FROM T WHERE A = ?"},
        {"SELECT Q'!a ' :nie!', q'(b)' FROM T WHERE A = :tak",
         "SELECT Q'!a ' :nie!', q'(b)' FROM T WHERE A = ?"},
        {"execute block as declare x int; begin x = :x; end",
         "execute block as declare x int; begin x = :x; end"},
        {"-- opis\n/* : */ EXECUTE BLOCK AS DECLARE X INT; BEGIN X = :X; END",
         "-- opis\n/* : */ EXECUTE BLOCK AS DECLARE X INT; BEGIN X = :X; END"},
        {"CREATE PROCEDURE P (X INTEGER) AS BEGIN X = :X; END",
         "CREATE PROCEDURE P (X INTEGER) AS BEGIN X = :X; END"},
        {"create or alter trigger TR for T before insert as begin new.A = :B; end",
         "create or alter trigger TR for T before insert as begin new.A = :B; end"},
        {"RECREATE FUNCTION F (X INT) RETURNS INT AS BEGIN RETURN :X; END",
         "RECREATE FUNCTION F (X INT) RETURNS INT AS BEGIN RETURN :X; END"},
        {"CREATE VIEW V AS SELECT A FROM T WHERE A = :tak",
         "CREATE VIEW V AS SELECT A FROM T WHERE A = ?"},
    };
    for (const auto& [sql, sent] : cases) {
        EXPECT_EQ(Query::withParameterMarks(sql), sent) << sql.toStdString();
    }
}

TEST_F(SqlWindow, StatementsLongerThanSixtyFourKilobytesRunWhole) {
    // The comment of 70,000 characters alone is longer than 65,535, the largest length sixteen
    // bits can hold.
    const QString padding = " /*" + QString(70000, 'x') + "*/ ";
    // The second assignment and the WHERE stand behind the padding. A text cut short would lose
    // them, so the town shows that the end arrived, and the untouched name of client 2 shows that
    // the WHERE did.
    run("UPDATE KLIENCI SET NAZWA = 'Długi'" + padding + ", MIASTO = 'Koniec' WHERE ID = 1",
        window.Button_SQL);
    run("SELECT NAZWA, MIASTO FROM KLIENCI" + padding + "ORDER BY ID", window.Button_OpenSQL);
    EXPECT_TRUE(dialogs.asked().empty()) << dialogs.messages().join("\n").toStdString();
    EXPECT_EQ(window.DataSource_AK->index(0, 0).data().toString(), "Długi");
    EXPECT_EQ(window.DataSource_AK->index(0, 1).data().toString(), "Koniec");
    EXPECT_EQ(window.DataSource_AK->index(1, 0).data().toString(), "ABC");
}

TEST_F(SqlWindow, OpenFailingAtTheFirstFetchLeavesTheResultClosed) {
    run("SELECT ID, NAZWA FROM KLIENCI ORDER BY ID", window.Button_OpenSQL);
    // A model has to end each reset it begins, or the views attached to it are left waiting. The
    // two counts are compared below because the failure falls in the middle of opening.
    QSignalSpy resetting(window.DataSource_AK, &QAbstractItemModel::modelAboutToBeReset);
    QSignalSpy reset(window.DataSource_AK, &QAbstractItemModel::modelReset);
    // The statement itself is valid; the division fails only when the row is computed.
    run("SELECT 1/0 AS X FROM RDB$DATABASE", window.Button_OpenSQL);
    ASSERT_EQ(dialogs.messages().size(), 1);
    EXPECT_EQ(dialogs.messages()[0].section('\n', 0, 0), "Nie wprowadzono zapytania SQL.");
    EXPECT_TRUE(dialogs.messages()[0].contains("Integer divide by zero"));
    EXPECT_FALSE(window.Query_AK->isOpen());
    EXPECT_EQ(window.Query_AK->fieldCount(), 0);
    EXPECT_EQ(window.DataSource_AK->columnCount(), 0);
    EXPECT_EQ(window.DataSource_AK->rowCount(), 0);
    EXPECT_EQ(resetting.count(), reset.count());
    EXPECT_FALSE(listingEnabled());
    EXPECT_FALSE(window.DBNavigator->button(Navigator::Next)->isEnabled());

    dialogs.clear();
    // The failed opening must not leave the window unable to show the next result.
    run("SELECT NAZWA FROM KLIENCI ORDER BY ID", window.Button_OpenSQL);
    EXPECT_TRUE(dialogs.asked().empty());
    EXPECT_EQ(window.DataSource_AK->index(0, 0).data().toString(), "Kraków");
    EXPECT_TRUE(listingEnabled());
}

TEST_F(SqlWindow, StatementsRunInTheSharedTransaction) {
    SecondConnection other(db);
    TFormTablica table(database, nullptr);
    table.IBTable->setTableName("KLIENCI");
    table.IBTable->open();
    run("UPDATE KLIENCI SET NAZWA = 'Zmieniona' WHERE ID = 1", window.Button_SQL);
    // An open table keeps the rows it has fetched, so the change shows only after a refresh.
    EXPECT_EQ(table.IBTable->displayText(0, 1), "Kraków");
    table.IBTable->refresh();
    EXPECT_EQ(table.IBTable->displayText(0, 1), "Zmieniona");
    // The other connection still reads the old name, since nothing is committed yet. The table
    // editor could see the new one because it works in the same transaction.
    EXPECT_EQ(other.column("SELECT NAZWA FROM KLIENCI WHERE ID = 1"), QStringList{"Kraków"});
    // Disconnecting commits the shared transaction, and the other connection then sees the change.
    database.disconnect();
    EXPECT_EQ(other.column("SELECT NAZWA FROM KLIENCI WHERE ID = 1"), QStringList{"Zmieniona"});
}

TEST_F(SqlWindow, WorkWhileDisconnectedConnectsWithTheLastSettings) {
    run("SELECT ID FROM KLIENCI", window.Button_OpenSQL);
    database.disconnect();
    // Disconnecting closes the result, and the listing buttons follow. The next statement has to
    // connect and start the transaction by itself, without a dialog.
    EXPECT_FALSE(window.Query_AK->isOpen());
    EXPECT_FALSE(listingEnabled());
    run("UPDATE KLIENCI SET MIASTO = 'Opole' WHERE ID = 1", window.Button_SQL);
    EXPECT_TRUE(dialogs.asked().empty());
    EXPECT_TRUE(database.isConnected());
    EXPECT_TRUE(shared.isActive());
}

// A statement that ends or restarts the transaction acts as the main window's controls do,
// however it is run: a row in editing is posted by a commit and dropped by a rollback, every
// open table editor reopens at its row on a live transaction, no change waits, and editing goes
// on.
TEST_F(SqlWindow, TransactionStatementsActAsTheControlsHoweverTheyAreRun) {
    enum Way { Execute, Open, CtrlEnter, Script };
    const std::pair<Way, const char*> ways[] = {{Execute, "SQL - Execute"},
                                                {Open, "SQL - Open"},
                                                {CtrlEnter, "Ctrl+Enter"},
                                                {Script, "skrypt"}};
    // The flag says whether a row still being edited survives the statement. SET TRANSACTION
    // counts as a commit here: the row is posted before the new transaction starts.
    const std::pair<const char*, bool> statements[] = {
        {"COMMIT", true},
        {"commit work", true},
        {"COMMIT RETAIN", true},
        {"COMMIT WORK RETAIN", true},
        {"ROLLBACK", false},
        {"ROLLBACK RETAIN", false},
        {"SET TRANSACTION READ WRITE NO WAIT READ COMMITTED", true}};
    TFormTablica table(database, nullptr);
    table.IBTable->setTableName("KLIENCI");
    table.IBTable->open();
    SecondConnection other(db);
    int serial = 0;
    for (const auto& [way, wayName] : ways) {
        for (const auto& [statement, commits] : statements) {
            SCOPED_TRACE(QStringLiteral("%1 / %2").arg(statement, wayName).toStdString());
            // Read through the other connection, this is the committed name, the one a rollback
            // must bring back.
            const QString before = other.column("SELECT NAZWA FROM KLIENCI WHERE ID = 10").value(0);
            // A new number on each of the 28 passes keeps a name left by an earlier pass from
            // looking like success.
            const QString typed = QStringLiteral("Wpis %1").arg(++serial);
            table.IBTable->moveTo(2);
            // The text is set but not posted, so the statement meets a row in editing. Row 2 is
            // client 10.
            table.IBTable->setText(1, typed);
            switch (way) {
            case Execute:
                run(statement, window.Button_SQL);
                break;
            case Open:
                run(statement, window.Button_OpenSQL);
                break;
            case CtrlEnter:
                window.Memo_SQL->setPlainText(QStringLiteral("SELECT 1 FROM RDB$DATABASE;\n") +
                                              statement + QStringLiteral(";"));
                // The cursor stands behind the last semicolon, and the statement before it must
                // still be the one that runs. The SELECT in front would change nothing and so
                // would show up as a failure below.
                window.Memo_SQL->moveCursor(QTextCursor::End);
                QTest::keyClick(window.Memo_SQL, Qt::Key_Return, Qt::ControlModifier);
                break;
            case Script:
                // The script changes another row first, so the statement also has a finished
                // change to commit or roll back besides the row in editing.
                run(QStringLiteral("UPDATE KLIENCI SET MIASTO = 'Skrypt' WHERE ID = 1;\n") +
                        statement + QStringLiteral(";"),
                    window.Button_Script);
                break;
            }
            // The messages are checked before they are cleared, so a failure in this pass is not
            // blamed on the next.
            EXPECT_EQ(dialogs.messages(), QStringList());
            dialogs.clear();
            EXPECT_TRUE(shared.isActive());
            EXPECT_EQ(database.transactionControl().pendingChanges(), 0);
            EXPECT_FALSE(database.transactionControl().canUndo());
            EXPECT_EQ(table.IBTable->currentRow(), 2);
            EXPECT_EQ(table.IBTable->state(), Dataset::State::Browse);
            // The editor and the other connection must agree: the typed name after a commit, the
            // earlier one after a rollback.
            EXPECT_EQ(table.IBTable->valueText(2, 1), commits ? typed : before);
            EXPECT_EQ(other.column("SELECT NAZWA FROM KLIENCI WHERE ID = 10"),
                      QStringList{commits ? typed : before});
            // Editing goes on in the transaction that follows.
            table.IBTable->setText(2, QStringLiteral("Dalej"));
            table.DBNavigator1->press(Navigator::Post);
            EXPECT_EQ(dialogs.messages(), QStringList());
            EXPECT_EQ(database.transactionControl().pendingChanges(), 1);
            // Ends the pass with nothing waiting, so the next one starts from a committed state.
            database.transactionControl().commit();
        }
    }
}

TEST_F(SqlWindow, SearchFindsInTheSelectedColumn) {
    struct Case {
        const char* sql;
        int column;
        // The row that is current before the search and the row expected after it. Where nothing
        // matches, found repeats from, because a failed search stays where it was.
        int from;
        QString text;
        int found;
    };
    const char* const shops = "SELECT ID, NAZWA, MIASTO FROM KLIENCI ORDER BY ID";
    const char* const readings = "SELECT ID, WARTOSC, OPIS, DANE FROM POMIARY ORDER BY ID";
    // With clients 1, 2, 10 and 11 in rows 0 to 3, "ab" stops at ABC in row 1, "abe" at abecadło
    // in row 2 and "ABA" at Abakus in row 3. Numbers compare in the form the grid shows, so 1,25
    // is found and 1.25 is not.
    const Case cases[] = {
        // Text: a prefix, without regard to case.
        {shops, 1, 3, "ab", 1},
        {shops, 1, 3, "abe", 2},
        {shops, 1, 3, "ABA", 3},
        {shops, 1, 3, "kRAK", 0},
        {shops, 2, 3, "łó", 2},
        {shops, 2, 0, "zzz", 0},
        // A NULL value is passed over: row 1 has no town.
        {shops, 2, 0, "O", 3},
        // Numbers: the whole value text.
        {shops, 0, 3, "1", 0},
        {shops, 0, 3, "10", 2},
        {shops, 0, 3, "12", 3},
        {readings, 1, 2, "1,25", 0},
        {readings, 1, 0, "-0,5", 1},
        {readings, 1, 2, "1,2", 2},
        {readings, 1, 2, "1.25", 2},
        // Blobs: the whole content; a NULL blob never matches, not even its grid text.
        {readings, 2, 2, "linia 1", 1},
        {readings, 2, 2, "linia", 2},
        {readings, 2, 1, "(WideMemo)", 1},
        {readings, 3, 0, "AB", 1},
        {readings, 3, 1, "(Blob)", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.sql) + " / " + c.text.toStdString());
        // The result is opened again only when the query changes, so neighbouring cases share it.
        if (window.Query_AK->sql() != c.sql) {
            run(c.sql, window.Button_OpenSQL);
        }
        {
            // The box is emptied without signals, so the clearing starts no search and the new
            // text is sure to count as a change.
            const QSignalBlocker quiet(window.Edit_FIND);
            window.Edit_FIND->clear();
        }
        window.Query_AK->moveTo(c.from);
        // This picks the column to search; the row was set just before.
        window.DBGrid_AK->setCurrentIndex(window.DataSource_AK->index(c.from, c.column));
        window.Edit_FIND->setText(c.text);
        EXPECT_EQ(window.Query_AK->currentRow(), c.found);
    }
    EXPECT_TRUE(dialogs.asked().empty());
}

// A blob longer than any text the search box could equal is passed over without being read to
// its end; the search goes on to the rows after it.
TEST_F(SqlWindow, SearchPassesOverLongBlobs) {
    SecondConnection other(db);
    other.execute("CREATE TABLE NOTATKI (ID INTEGER, TRESC BLOB SUB_TYPE TEXT)");
    // The table has to be committed before the statements below can fill it.
    other.commit();
    // Ten pieces of 28,000 characters make a blob of 280,000. The 14-character phrase fits 2000
    // times into a piece, so the blob begins with both texts searched for below and only comparing
    // the whole content tells it apart.
    other.execute("EXECUTE BLOCK AS DECLARE T BLOB SUB_TYPE TEXT = ''; DECLARE I INTEGER = 0; "
                  "BEGIN WHILE (I < 10) DO BEGIN T = T || RPAD('', 28000, 'szukany tekst '); "
                  "I = I + 1; END INSERT INTO NOTATKI VALUES (1, :T); END");
    other.execute("INSERT INTO NOTATKI VALUES (2, 'szukany')");
    other.execute("INSERT INTO NOTATKI VALUES (3, 'szukany tekst ')");
    // The rows must be committed for the window's own connection to see them.
    other.commit();
    run("SELECT ID, TRESC FROM NOTATKI ORDER BY ID", window.Button_OpenSQL);
    window.DBGrid_AK->setCurrentIndex(window.DataSource_AK->index(0, 1));
    window.Edit_FIND->setText("szukany");
    // The long blob in row 0 begins with the word and row 2 has more text after it; row 1 alone
    // equals it.
    EXPECT_EQ(window.Query_AK->currentRow(), 1);
    // The trailing space belongs to the value, so the search text must not be trimmed.
    window.Edit_FIND->setText("szukany tekst ");
    EXPECT_EQ(window.Query_AK->currentRow(), 2);
    EXPECT_TRUE(dialogs.asked().empty());
}

TEST_F(SqlWindow, EmptiedSearchTextMovesNothing) {
    // Every text starts with the empty text, so a search for it would go to the first row.
    run("SELECT ID, NAZWA FROM KLIENCI ORDER BY ID", window.Button_OpenSQL);
    window.Query_AK->moveTo(2);
    window.DBGrid_AK->setCurrentIndex(window.DataSource_AK->index(2, 1));
    {
        // The letter is put in without signals, so the search under test is started by the
        // Backspace alone, as when a user empties the box.
        const QSignalBlocker quiet(window.Edit_FIND);
        window.Edit_FIND->setText("x");
    }
    QTest::keyClick(window.Edit_FIND, Qt::Key_Backspace);
    EXPECT_EQ(window.Edit_FIND->text(), "");
    EXPECT_EQ(window.Query_AK->currentRow(), 2);
    EXPECT_TRUE(dialogs.asked().empty());
}

TEST_F(SqlWindow, SearchFetchesRowsOnTheWay) {
    run("SELECT ID, T FROM DUZA ORDER BY ID", window.Button_OpenSQL);
    // Only the first rows have been fetched at this point, so the search must fetch the rest to
    // reach row 2999. The upper-case text also checks that case is ignored on the way.
    EXPECT_LT(window.Query_AK->rowCount(), 100);
    window.DBGrid_AK->setCurrentIndex(window.DataSource_AK->index(0, 1));
    window.Edit_FIND->setText("WIERSZ 2999");
    EXPECT_EQ(window.Query_AK->currentRow(), 2999);
    // The query and the grid keep separate ideas of the current row, so both are checked.
    EXPECT_EQ(window.DBGrid_AK->currentIndex().row(), 2999);
}

TEST_F(SqlWindow, TableBoxListsTheColumnsOfTheNamedTable) {
    window.setTableNames({"KLIENCI", "Mała Tabela"});
    window.cb_Tablice->setEditText("");
    EXPECT_EQ(dialogs.messages(), QStringList{"Table name is missing."});
    dialogs.clear();
    // Typing passes through names that match no table. Such a half-typed name must not stop the
    // full one from filling the box with its three columns.
    for (const char* typed : {"K", "KL", "KLIENC", "KLIENCI"}) {
        window.cb_Tablice->setEditText(typed);
    }
    EXPECT_EQ(window.cb_Pola->count(), 3);
    EXPECT_EQ(window.cb_Pola->currentText(), "ID");
    // One letter too many names no table, so the columns of the earlier one must go.
    window.cb_Tablice->setEditText("KLIENCIX");
    EXPECT_EQ(window.cb_Pola->count(), 0);
    EXPECT_EQ(window.cb_Pola->currentText(), "");
    // Choosing from the list works like typing. This name has small letters and a space, so it
    // must reach the server as it is written.
    window.cb_Tablice->setCurrentIndex(1);
    EXPECT_EQ(window.cb_Pola->itemText(0), "Kolumna");
    // Past the 31 characters a table name can have, a name still names no table, silently.
    window.cb_Tablice->setEditText("");
    // Emptying the box has just raised the missing-name message, which is dropped so that the
    // check below sees the typing alone.
    dialogs.clear();
    // The name has 37 characters and goes in key by key. It passes through KLIENCI, which does
    // name a table, and then over the limit of 31.
    QTest::keyClicks(window.cb_Tablice->lineEdit(), "KLIENCI_Z_BARDZO_DLUGA_NAZWA_TABELI_X");
    EXPECT_EQ(window.cb_Pola->count(), 0);
    EXPECT_EQ(window.cb_Pola->currentText(), "");
    EXPECT_TRUE(dialogs.asked().empty()) << dialogs.messages().join("\n").toStdString();
}

TEST_F(SqlWindow, TypedTextNeverBecomesAnItemOfTheBoxes) {
    window.setTableNames({"KLIENCI", "DUZA"});
    for (QComboBox* box : {window.cb_Tablice, window.cb_Pola}) {
        const int items = box->count();
        box->lineEdit()->selectAll();
        QTest::keyClicks(box->lineEdit(), "NIE_MA");
        // An editable combo box by default adds the typed text to its list on Return; these two
        // must keep the text and leave the list alone.
        QTest::keyClick(box->lineEdit(), Qt::Key_Return);
        EXPECT_EQ(box->count(), items) << box->accessibleName().toStdString();
        EXPECT_EQ(box->currentText(), "NIE_MA");
    }
}

TEST_F(SqlWindow, OpenFileOpensTheWholeTableWhateverItsName) {
    window.cb_Tablice->setEditText("Mała Tabela");
    QTest::mouseClick(window.bb_OpenFile, Qt::LeftButton);
    // The quotes keep the small letters and the space of the name, which the server would
    // otherwise reject or read differently.
    EXPECT_EQ(window.Memo_SQL->toPlainText(), "SELECT * FROM \"Mała Tabela\"");
    EXPECT_EQ(window.DataSource_AK->index(0, 0).data().toString(), "7");

    dialogs.clear();
    // Pasted between the quotes as it stands, this name would open KLIENCI.
    window.cb_Tablice->setEditText("KLIENCI\" --");
    dialogs.clear();
    QTest::mouseClick(window.bb_OpenFile, Qt::LeftButton);
    // A quote inside the name is doubled, so the server takes the whole text, dashes included, as
    // one name. It finds no such table and says so with the name in full.
    EXPECT_EQ(window.Memo_SQL->toPlainText(), "SELECT * FROM \"KLIENCI\"\" --\"");
    ASSERT_EQ(dialogs.messages().size(), 1);
    EXPECT_EQ(dialogs.messages()[0].section('\n', 0, 0), "Nie wprowadzono zapytania SQL.");
    EXPECT_TRUE(dialogs.messages()[0].contains("KLIENCI\" --"));
    EXPECT_FALSE(window.Query_AK->isOpen());
}

// Loads files in several encodings and saves them again without changing the text. The byte order
// mark decides the encoding, the editor shows plain line feeds, and saving writes the same mark
// and encoding with a carriage return and line feed at each line end.
TEST_F(SqlWindow, SqlFilesLoadAndSaveInTheirOwnEncoding) {
    const QString polish = QStringLiteral("SELECT 'Zażółć'\nFROM RDB$DATABASE");
    struct Case {
        const char* name;
        QByteArray bytes;
        QString shown;
        QByteArray saved;
    };
    const QByteArray win1250 = TextCodec::forName("WINDOWS-1250").encode(u"'Zażółć'");
    // The UTF-16 texts contain zero bytes, so their lengths are given: 8 is a mark of 2 bytes and
    // three characters of 2. Saving adds a carriage return, hence 10. The mark stands in a literal
    // of its own because the letter a after it would be read as part of the hex escape.
    const Case cases[] = {
        {"utf8", "\xEF\xBB\xBF" + polish.toUtf8().replace("\n", "\r\n"), polish,
         "\xEF\xBB\xBF" + polish.toUtf8().replace("\n", "\r\n")},
        {"utf16le",
         QByteArray("\xFF\xFE"
                    "a\0\n\0b\0",
                    8),
         "a\nb",
         QByteArray("\xFF\xFE"
                    "a\0\r\0\n\0b\0",
                    10)},
        {"utf16be", QByteArray("\xFE\xFF\0a\0\r\0\n\0b\0\r\0\n", 14), "a\nb\n",
         QByteArray("\xFE\xFF\0a\0\r\0\n\0b\0\r\0\n", 14)},
        {"eight_bit", "SELECT " + win1250 + "\rFROM X\nWHERE 1=1",
         "SELECT 'Zażółć'\nFROM X\nWHERE 1=1", "SELECT " + win1250 + "\r\nFROM X\r\nWHERE 1=1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString input = file(QString(c.name) + ".sql");
        QFile writer(input);
        ASSERT_TRUE(writer.open(QIODevice::WriteOnly));
        writer.write(c.bytes);
        // Closing writes the bytes out before the window reads the file.
        writer.close();
        dialogs.answerOpenFile(input);
        QTest::mouseClick(window.Button_ReadSQL, Qt::LeftButton);
        EXPECT_EQ(window.Memo_SQL->toPlainText(), c.shown);
        const QString output = file(QString(c.name) + "-saved.sql");
        dialogs.answerSaveFile(output);
        QTest::mouseClick(window.Button_WriteSQL, Qt::LeftButton);
        // The save dialog starts from the name of the file that was loaded.
        EXPECT_EQ(dialogs.asked().back().file.fileName, input);
        QFile reader(output);
        ASSERT_TRUE(reader.open(QIODevice::ReadOnly));
        EXPECT_EQ(reader.readAll(), c.saved);
    }
    // The dialogs are not cleared in the loop, so the first two requests are the opening and the
    // saving of the first case.
    const FileDialogRequest& open = dialogs.asked()[0].file;
    EXPECT_EQ(open.title, "Odczytaj zapytanie SQL");
    EXPECT_EQ(open.defaultSuffix, "sql");
    const FileDialogRequest& save = dialogs.asked()[1].file;
    EXPECT_EQ(save.title, "Zapis zapytania SQL");
    EXPECT_TRUE(save.confirmOverwrite);
    EXPECT_TRUE(dialogs.messages().isEmpty());
}

TEST_F(SqlWindow, SavingWithNothingLoadedWritesEightBitAndAMissingFileIsReported) {
    window.Memo_SQL->setPlainText("SELECT 'ą'\nFROM X");
    dialogs.answerSaveFile(file("nowy.sql"));
    QTest::mouseClick(window.Button_WriteSQL, Qt::LeftButton);
    QFile saved(file("nowy.sql"));
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    // With no file loaded the text is saved in the system code page, here the Polish one, where ą
    // is the single byte B9.
    EXPECT_EQ(saved.readAll(), "SELECT '\xb9'\r\nFROM X");

    dialogs.answerOpenFile(file("nie-ma.sql"));
    QTest::mouseClick(window.Button_ReadSQL, Qt::LeftButton);
    // A file that cannot be opened leaves the editor empty, so the old text cannot be taken for
    // its content.
    EXPECT_TRUE(window.Memo_SQL->toPlainText().isEmpty());
    ASSERT_EQ(dialogs.messages().size(), 1);
    EXPECT_TRUE(dialogs.messages()[0].startsWith("Cannot open file \"" + file("nie-ma.sql")));
}

TEST_F(SqlWindow, FontDialogStartsAtThePrinterFont) {
    dialogs.answerFont(QFont("DejaVu Sans Mono", 10));
    // The Fonts button is enabled only while a result is open.
    run("SELECT 1 FROM RDB$DATABASE", window.Button_OpenSQL);
    QTest::mouseClick(window.Button_Font, Qt::LeftButton);
    ASSERT_EQ(dialogs.asked().size(), 1u);
    EXPECT_EQ(dialogs.asked()[0].font.family(), "MS Sans Serif");
    EXPECT_EQ(dialogs.asked()[0].font.pointSize(), 8);
    EXPECT_TRUE(dialogs.asked()[0].font.fixedPitch());
    EXPECT_EQ(window.printerFont().family(), "DejaVu Sans Mono");
    // An answer without a font stands for a cancelled dialog, which must keep the font chosen
    // before.
    dialogs.answerFont(std::nullopt);
    QTest::mouseClick(window.Button_Font, Qt::LeftButton);
    EXPECT_EQ(window.printerFont().family(), "DejaVu Sans Mono");
}

TEST_F(SqlWindow, SaveTxtTimesTheClosingLineWhenItIsWritten) {
    // The clock runs a minute per row the listing has walked.
    const QDateTime start(QDate(2013, 12, 1), QTime(14, 5, 9));
    // The last of the four clients is row 3, so a time taken after the rows is 14:08:09, while one
    // taken at the start would still be 14:05:09.
    window.setClock([&] { return start.addSecs(60 * window.Query_AK->currentRow()); });
    run("SELECT ID FROM KLIENCI ORDER BY ID", window.Button_OpenSQL);
    dialogs.answerSaveFile(file("czas.txt"));
    QTest::mouseClick(window.Button_Save, Qt::LeftButton);
    QFile listing(file("czas.txt"));
    ASSERT_TRUE(listing.open(QIODevice::ReadOnly));
    EXPECT_TRUE(listing.readAll().endsWith("\r\nKoniec 1.12.2013 14:08:09\r\n"));
}

TEST_F(SqlWindow, SaveTxtOnAFullDiskReportsTheSystemsReason) {
    // The 3000 values of T take more than 21,000 bytes, so the listing cannot fit into 16,384 and
    // the write fails on the way. Where such a file system cannot be mounted the test is skipped,
    // not failed.
    SmallFileSystem disk(16 * 1024);
    if (!disk.mounted()) {
        GTEST_SKIP() << disk.whyNot().toStdString();
    }
    run("SELECT ID, T FROM DUZA ORDER BY ID", window.Button_OpenSQL);
    dialogs.answerSaveFile(disk.filePath("wynik.txt"));
    QTest::mouseClick(window.Button_Save, Qt::LeftButton);
    EXPECT_EQ(dialogs.messages(), QStringList{"I/O error: No space left on device."});
}

TEST_F(SqlWindow, ListingGoesToAFileOrAPrinterFromTheWindow) {
    // A fixed clock lets the closing line be compared in full.
    window.setClock([] { return QDateTime(QDate(2013, 12, 1), QTime(14, 5, 9)); });
    run("SELECT ID, MIASTO FROM KLIENCI ORDER BY ID", window.Button_OpenSQL);
    window.CheckBox_FSEP->setChecked(true);

    dialogs.answerSaveFile(file("wynik.txt"));
    QTest::mouseClick(window.Button_Save, Qt::LeftButton);
    const FileDialogRequest& save = dialogs.asked().back().file;
    EXPECT_EQ(save.title, "Gdzież to zgrać");
    EXPECT_EQ(save.filters, QStringList{"Plik tekstowy (*.txt)"});
    EXPECT_EQ(save.defaultSuffix, "TXT");
    EXPECT_TRUE(save.confirmOverwrite);
    QFile listing(file("wynik.txt"));
    ASSERT_TRUE(listing.open(QIODevice::ReadOnly));
    // The file uses one byte per letter, as in the Windows code page for Polish: F3 is ó, A3 is Ł
    // and 9F is ź. The missing town leaves an empty field with its separator still written. The
    // literal is split before the d, which would otherwise join the hex escape.
    EXPECT_EQ(listing.readAll(),
              "Wydruk SQLa\r\nlk</>ID</>MIASTO</>\r\n 1</>1</>Krak\xf3w</>\r\n 2</>2</></>\r\n"
              " 3</>10</>\xa3\xf3"
              "d\x9f</>\r\n 4</>11</>Opole</>\r\n"
              "Koniec 1.12.2013 14:05:09\r\n");
    EXPECT_EQ(window.Query_AK->currentRow(), 3);
    EXPECT_EQ(window.saveDialogFileName, file("wynik.txt"));

    // Printed: the same lines, drawn one below the other in the font chosen with "Fonts".
    const QStringList lines{
        "Wydruk SQLa",       "lk</>ID</>MIASTO</>", " 1</>1</>Kraków</>",       " 2</>2</></>",
        " 3</>10</>Łódź</>", " 4</>11</>Opole</>",  "Koniec 1.12.2013 14:05:09"};
    dialogs.answerFont(QFont("DejaVu Sans Mono", 10));
    QTest::mouseClick(window.Button_Font, Qt::LeftButton);
    // Filled when the canvas is destroyed, so it can be read only after the click has ended the
    // printing.
    PrintRecord record;
    window.setPrintCanvasMaker(
        [&](QPrinter&, const QFont& font) { return std::make_unique<KeptCanvas>(font, record); });
    dialogs.answerPrinter([](QPrinter&) {});
    QTest::mouseClick(window.Button_Print, Qt::LeftButton);
    EXPECT_EQ(record.font.family(), "DejaVu Sans Mono");
    EXPECT_EQ(record.font.pointSize(), 10);
    EXPECT_TRUE(record.finished);
    // The expected distance between lines is the height of the font plus 2.
    const qreal lineHeight = QFontMetricsF(record.font).height() + 2;
    QStringList drawnLines;
    QList<qreal> tops;
    // An item has parts divided by colons: the second holds a pair whose latter half is the top,
    // and the text starts at the third. The text is taken to the end of the item, so the colons in
    // 14:05:09 stay in it.
    for (const QString& item : record.drawn) {
        const qreal top = item.section(':', 1, 1).section(',', 1, 1).toDouble();
        // Pieces with the same top belong to one line and are joined; a new top starts the next
        // line.
        if (tops.isEmpty() || tops.last() != top) {
            tops << top;
            drawnLines << QString();
        }
        EXPECT_EQ(item.section(':', 0, 0), "1");
        drawnLines.last() += item.section(':', 2);
    }
    EXPECT_EQ(drawnLines, lines);
    for (int i = 0; i < tops.size(); ++i) {
        EXPECT_DOUBLE_EQ(tops[i], i * lineHeight) << i;
    }

    // A real PDF holds the same text.
    window.setPrintCanvasMaker(nullptr);
    dialogs.answerPrinter([&](QPrinter& printer) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(file("wynik.pdf"));
    });
    QTest::mouseClick(window.Button_Print, Qt::LeftButton);
    QProcess text;
    text.start("pdftotext", {"-layout", file("wynik.pdf"), "-"});
    ASSERT_TRUE(text.waitForFinished()) << "pdftotext (poppler-utils, scripts/setup) is needed";
    QStringList pdfLines;
    for (const QString& line : QString::fromUtf8(text.readAllStandardOutput()).split('\n')) {
        // The layout option adds indentation and empty lines that depend on the page, so blank
        // lines are dropped and both sides are trimmed before they are compared.
        if (!line.trimmed().isEmpty()) {
            pdfLines << line.trimmed();
        }
    }
    QStringList trimmed;
    for (const QString& line : lines) {
        trimmed << line.trimmed();
    }
    EXPECT_EQ(pdfLines, trimmed);

    // Cancelled dialogs and a file that cannot be created end the listing without a word.
    dialogs.answerSaveFile(std::nullopt);
    QTest::mouseClick(window.Button_Save, Qt::LeftButton);
    dialogs.answerPrinter(nullptr);
    QTest::mouseClick(window.Button_Print, Qt::LeftButton);
    dialogs.answerSaveFile(file("nie/ma/folderu.txt"));
    QTest::mouseClick(window.Button_Save, Qt::LeftButton);
    EXPECT_TRUE(dialogs.messages().isEmpty());

    // A result without columns stops with the range error in the default error display.
    run("UPDATE KLIENCI SET MIASTO = MIASTO WHERE ID = 1", window.Button_OpenSQL);
    dialogs.answerSaveFile(file("pusty.txt"));
    QTest::mouseClick(window.Button_Save, Qt::LeftButton);
    EXPECT_EQ(dialogs.messages(), QStringList{"Range check error."});
}

// The grids select rectangles: a move the program makes selects the new current cell alone,
// as a click would, so that copying takes what the user sees.
TEST_F(SqlWindow, ProgramMovesSelectTheNewCurrentCellAlone) {
    run("SELECT ID, NAZWA FROM KLIENCI ORDER BY ID", window.Button_OpenSQL);
    DataGrid& grid = *window.DBGrid_AK;
    // Three things must agree: one selected cell, the grid's current cell, and the row the query
    // is at.
    const auto selectedAlone = [&] {
        const QModelIndexList selected = grid.selectionModel()->selectedIndexes();
        return selected.size() == 1 && selected.front() == grid.currentIndex() &&
               grid.currentIndex().row() == window.Query_AK->currentRow();
    };
    const auto click = [&](int row, int column) {
        const QRect cell = grid.visualRect(window.DataSource_AK->index(row, column));
        QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, cell.center());
    };
    // Each move starts from a click on the first row, "first" from one on the last.
    const std::vector<std::pair<const char*, std::function<void()>>> moves{
        {"search", [&] { QTest::keyClicks(window.Edit_FIND, "aba"); }},
        // Typed through the window system, so that Shift is held while the search moves.
        {"search with Shift",
         [&] {
             // The keys go to the window and reach whatever has the focus, so the window is made
             // active and the search box focused first.
             window.activateWindow();
             window.Edit_FIND->setFocus();
             QTest::keyPress(window.windowHandle(), Qt::Key_Shift, Qt::ShiftModifier);
             // Shift normally makes a view extend its selection to the new current cell; here the
             // search must still leave one cell selected. The letter A finds ABC in row 1.
             QTest::keyClick(window.windowHandle(), Qt::Key_A, Qt::ShiftModifier);
             QTest::keyRelease(window.windowHandle(), Qt::Key_Shift);
         }},
        {"last", [&] { window.DBNavigator->press(Navigator::Last); }},
        {"first", [&] { window.DBNavigator->press(Navigator::First); }},
        {"dataset", [&] { window.Query_AK->moveTo(2); }},
    };
    for (const auto& [name, move] : moves) {
        SCOPED_TRACE(name);
        {
            const QSignalBlocker quiet(window.Edit_FIND);
            window.Edit_FIND->clear();
        }
        // Starting on the last row for "first" and on row 0 for the others makes sure that the
        // move goes somewhere. The name becomes a string so that text is compared and not
        // pointers.
        click(std::string(name) == "first" ? 3 : 0, 1);
        ASSERT_TRUE(selectedAlone());
        const int before = window.Query_AK->currentRow();
        move();
        EXPECT_NE(window.Query_AK->currentRow(), before);
        EXPECT_TRUE(selectedAlone());
        EXPECT_EQ(grid.currentIndex().column(), 1);
    }
}

// Under the editor a line says what a statement did; the plan and the counters only on request.
TEST_F(SqlWindow, StatusLineTellsWhatAStatementDid) {
    // The cases build on each other. IDs below 11 are 1, 2 and 10, so three rows change. After
    // client 50 is added, the IDs from 10 up are 10, 11 and 50, again three, and the SELECT finds
    // five rows.
    const struct {
        QString sql;
        QPushButton* const TForm_kwSQL::*button;
        QString summary;
    } cases[] = {
        {"UPDATE KLIENCI SET MIASTO = 'Kielce' WHERE ID < 11", &TForm_kwSQL::Button_SQL,
         "Zmienione wiersze: 3"},
        {"DELETE FROM KLIENCI WHERE ID = 99", &TForm_kwSQL::Button_SQL, "Zmienione wiersze: 0"},
        {"INSERT INTO KLIENCI (ID) VALUES (50)", &TForm_kwSQL::Button_SQL, "Zmienione wiersze: 1"},
        {"UPDATE KLIENCI SET MIASTO = NULL WHERE ID >= 10", &TForm_kwSQL::Button_OpenSQL,
         "Zmienione wiersze: 3"},
        {"CREATE TABLE NOWA (A INTEGER)", &TForm_kwSQL::Button_SQL, "Wykonano"},
        {"SELECT ID FROM KLIENCI ORDER BY ID", &TForm_kwSQL::Button_OpenSQL, "Pobrane wiersze: 5"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sql.toStdString());
        run(c.sql, window.*c.button);
        ASSERT_TRUE(dialogs.asked().empty()) << dialogs.messages().join("\n").toStdString();
        // The time that follows differs from run to run, so only the text up to it is compared.
        EXPECT_TRUE(window.statusLine->summaryText().startsWith(c.summary + " · Czas: "))
            << window.statusLine->summaryText().toStdString();
        EXPECT_TRUE(window.statusLine->detailsText().isEmpty());
    }

    // A large result counts the rows fetched so far, and more as the grid reads on.
    run("SELECT * FROM DUZA", window.Button_OpenSQL);
    const int fetched = window.Query_AK->rowCount();
    EXPECT_LT(fetched, 3000);
    // The space after the number makes the comparison exact: a count of 30 would not pass for 300.
    EXPECT_TRUE(window.statusLine->summaryText().startsWith(
        QStringLiteral("Pobrane wiersze: %1 ").arg(QLocale().toString(fetched))));
    // Going to the last row fetches the rest, and the line must follow without a new statement.
    window.Query_AK->last();
    EXPECT_TRUE(window.statusLine->summaryText().startsWith(
        QStringLiteral("Pobrane wiersze: %1 ").arg(QLocale().toString(3000))))
        << window.statusLine->summaryText().toStdString();

    // A failure leaves nothing that belongs to an earlier statement.
    run("SELECT * FROM NIE_MA", window.Button_OpenSQL);
    EXPECT_TRUE(window.statusLine->summaryText().isEmpty());
    // Neither the line nor its check box takes the focus, so Tab passes them by.
    EXPECT_EQ(window.statusLine->focusPolicy(), Qt::NoFocus);
    EXPECT_EQ(window.statusLine->detailsBox()->focusPolicy(), Qt::NoFocus);
}

TEST_F(SqlWindow, PlanAndCountersOnRequest) {
    // The box is ticked before the statements run, so that their plan and counters are there to
    // show.
    window.statusLine->detailsBox()->setChecked(true);
    const struct {
        QString sql;
        QPushButton* const TForm_kwSQL::*button;
        QString plan;
    } cases[] = {
        {"SELECT * FROM KLIENCI WHERE ID = 1", &TForm_kwSQL::Button_OpenSQL,
         "PLAN (KLIENCI INDEX (RDB$PRIMARY"},
        {"SELECT * FROM DUZA", &TForm_kwSQL::Button_OpenSQL, "PLAN (DUZA NATURAL)"},
        {"UPDATE DUZA SET T = 'x' WHERE ID < 100", &TForm_kwSQL::Button_SQL,
         "PLAN (DUZA INDEX (RDB$PRIMARY"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sql.toStdString());
        run(c.sql, window.*c.button);
        ASSERT_TRUE(dialogs.asked().empty()) << dialogs.messages().join("\n").toStdString();
        const QStringList details = window.statusLine->detailsText().split('\n');
        ASSERT_EQ(details.size(), 2) << details.join("|").toStdString();
        EXPECT_TRUE(details[0].startsWith(c.plan)) << details[0].toStdString();
        // The counts may be grouped with spaces or no-break spaces, which the pattern allows and
        // the lines below remove before converting. The two groups caught are the fetches and the
        // marks.
        static const QRegularExpression counters(
            "^Odczyty: [\\d\\s\\x{a0}]+ · Zapisy: [\\d\\s\\x{a0}]+ · Pobrania: ([\\d\\s\\x{a0}]+) "
            "· Oznaczenia: ([\\d\\s\\x{a0}]+)$");
        const QRegularExpressionMatch match = counters.match(details[1]);
        ASSERT_TRUE(match.hasMatch()) << details[1].toStdString();
        EXPECT_GT(match.captured(1).remove(QRegularExpression("\\D")).toLongLong(), 0);
        if (c.button == &TForm_kwSQL::Button_SQL) {
            // An update marks the pages it changes.
            EXPECT_GT(match.captured(2).remove(QRegularExpression("\\D")).toLongLong(), 0);
        }
    }
}

// A savepoint the user rolls back to rewinds the rows every window shows, as "Cofnij" does, and
// leaves no undo step behind that rests on a savepoint it took away.
TEST_F(SqlWindow, RollingBackToAUserSavepointRewindsEveryWindow) {
    TFormTablica table(database, nullptr);
    table.IBTable->setTableName("KLIENCI");
    table.IBTable->open();
    // The savepoint is set before the edit, so the savepoint that the edit's undo step rests on is
    // younger and is lost in the rollback.
    run("SAVEPOINT MOJ", window.Button_SQL);
    table.IBTable->moveTo(1);
    table.IBTable->setText(1, "Po punkcie");
    table.DBNavigator1->press(Navigator::Post);
    // Without an undo step at this point, the later check that none is left would prove nothing.
    ASSERT_TRUE(database.transactionControl().canUndo());
    run("ROLLBACK TO SAVEPOINT MOJ", window.Button_SQL);
    EXPECT_EQ(dialogs.messages(), QStringList());
    EXPECT_EQ(table.IBTable->currentRow(), 1);
    EXPECT_EQ(table.IBTable->valueText(1, 1), "ABC");
    EXPECT_FALSE(database.transactionControl().canUndo());
    table.IBTable->setText(1, "Dalej");
    table.DBNavigator1->press(Navigator::Post);
    EXPECT_EQ(dialogs.messages(), QStringList());
    // The new edit has an undo step of its own, which must work after the rollback and bring back
    // the name from before it.
    database.transactionControl().undo();
    EXPECT_EQ(table.IBTable->valueText(1, 1), "ABC");
}
