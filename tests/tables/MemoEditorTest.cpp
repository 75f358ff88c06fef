/*
 * Exercises the memo editor, the modal dialog in which one blob cell of a table window is read,
 * typed, posted, loaded from a file and saved to one. As the dialog blocks its caller, a test
 * hands its steps to ScriptedDialogs first, then opens the memo, and looks at the table window's
 * dataset once the call is back. The memo works on the row of the window that opened it: posting
 * writes that row, while closing leaves the text in the row for the window to post or cancel.
 * Stored results are read through a second connection after a commit or disconnect.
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
#include <QFile>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Tests address columns by position: in KLIENCI, UWAGI is 2 and LOGO is 3; in NOTATKI and the
// view, TRESC is 1. The second KLIENCI row has NULL in both blobs, for tests that need an empty
// memo. The view joins two tables, so it cannot be written, and shows one row because ID 1 alone
// is in both.
const QStringList notes{
    "CREATE TABLE KLIENCI (ID INTEGER NOT NULL PRIMARY KEY, NAZWA VARCHAR(40), "
    "UWAGI BLOB SUB_TYPE TEXT, LOGO BLOB SUB_TYPE BINARY)",
    "INSERT INTO KLIENCI VALUES (1, 'Żaneta', 'Pierwsza linia' || ASCII_CHAR(13) || "
    "ASCII_CHAR(10) || 'Łódź', X'41C2FF')",
    "INSERT INTO KLIENCI (ID, NAZWA) VALUES (2, 'Józef')",
    "CREATE TABLE NOTATKI (ID INTEGER NOT NULL PRIMARY KEY, TRESC BLOB SUB_TYPE TEXT)",
    "INSERT INTO NOTATKI VALUES (1, 'inna tabela')",
    "CREATE TABLE PUSTA (TRESC BLOB SUB_TYPE TEXT)",
    "CREATE VIEW V_NOTATKI AS SELECT K.ID, N.TRESC FROM KLIENCI K JOIN NOTATKI N ON N.ID = K.ID",
};

// Nine of its 17 characters lie outside ASCII: 17 bytes in Windows-1250 but 26 in UTF-8, so a
// wrong conversion shows.
const QString polishText = QStringLiteral("Zażółć gęślą jaźń");

class MemoEditor : public testing::Test {
protected:
    MemoEditor() { open(db.parameters()); }

    // Changes settings only; a test that goes on with another character set drops the current
    // connection first.
    void open(const QStringList& parameters) {
        database.setDefaultTransaction(&shared);
        database.setParameters(parameters);
        database.setDatabaseName(db.name());
    }

    std::unique_ptr<TFormTablica> window(const QString& table) {
        auto window = std::make_unique<TFormTablica>(database, nullptr);
        window->IBTable->setTableName(table);
        window->IBTable->open();
        // Fetches every row up front, so tests can address rows by number.
        window->IBTable->fetchAll();
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        return window;
    }

    // Opens the memo editor with "Edit MEMO" on a column and lets `user` work in it.
    void inMemo(TFormTablica& table, int row, int column,
                const std::function<void(TFormMemo&)>& user) {
        // The order is fixed: the current cell decides which blob is edited, and the callback must
        // be in place before b_EditmemoClick, which returns after the dialog is done.
        table.DBGrid->setCurrentIndex(table.DataSource1->index(row, column));
        dialogs.whileModal([&](QDialog& dialog) { user(static_cast<TFormMemo&>(dialog)); });
        table.b_EditmemoClick();
    }

    // Key presses also bring a memo that opened read-only into editing, which a direct
    // insertPlainText call does not do by itself.
    static void type(TFormMemo& memo, const QString& asciiText) {
        memo.DBMemo->setFocus();
        QTest::keyClicks(memo.DBMemo, asciiText);
    }

    static void post(TFormMemo& memo) {
        QTest::mouseClick(memo.DBNavigatorMemo->button(Navigator::Post), Qt::LeftButton);
    }

    // The folder belongs to one test and goes with its fixture, so the same file name can serve
    // several tests.
    QString file(const QString& name) const { return folder.filePath(name); }

    ScriptedDialogs dialogs;
    QTemporaryDir folder;
    TestDatabase db{notes};
    Database database{testLibrary(), systemCodec(QLocale(QLocale::Polish))};
    Transaction shared{database, Transaction::sharedParameterBlock()};
};

} // namespace

TEST_F(MemoEditor, OpensFromABlobCellClickAndFromEditMemo) {
    auto table = window("KLIENCI");
    QString shown;
    dialogs.whileModal(
        [&](QDialog& dialog) { shown = static_cast<TFormMemo&>(dialog).DBMemo->toPlainText(); });
    // visualRect gives viewport coordinates, so the click goes to the viewport and not to the grid
    // itself.
    const QRect cell = table->DBGrid->visualRect(table->DataSource1->index(0, 2));
    QTest::mouseClick(table->DBGrid->viewport(), Qt::LeftButton, {}, cell.center());
    ASSERT_EQ(dialogs.asked().size(), 1u);
    EXPECT_EQ(dialogs.asked()[0].title, "memo: KLIENCI [ UWAGI ]");
    // The stored CR LF shows as a single line break.
    EXPECT_EQ(shown, "Pierwsza linia\nŁódź");

    inMemo(*table, 1, 2, [&](TFormMemo& memo) {
        EXPECT_TRUE(memo.DBMemo->toPlainText().isEmpty());
        // The memo opens read-only even on a table that can be edited; the Edit button or the
        // first key press starts the edit.
        EXPECT_TRUE(memo.DBMemo->isReadOnly());
        EXPECT_EQ(memo.bb_Load->text(), "czytaj");
        EXPECT_EQ(memo.bb_Save->text(), "zapisz");
        EXPECT_EQ(memo.bb_zamknij->text(), "zamknij");
        // The memo stays with one row, so its navigator offers Edit but hides the buttons that
        // move between rows, such as First.
        EXPECT_TRUE(memo.DBNavigatorMemo->button(Navigator::Edit)->isVisibleTo(&memo));
        EXPECT_FALSE(memo.DBNavigatorMemo->button(Navigator::First)->isVisibleTo(&memo));
    });
}

TEST_F(MemoEditor, BinaryBlobShowsItsBytesAsEightBitText) {
    auto table = window("KLIENCI");
    inMemo(*table, 0, 3, [](TFormMemo& memo) {
        // One character for each byte: 41 is A, C2 is Â and FF is ˙, as in Windows-1250. Read as
        // UTF-8, C2 FF would not be valid at all.
        EXPECT_EQ(memo.DBMemo->toPlainText(), QString::fromUtf8("AÂ˙"));
    });
}

TEST_F(MemoEditor, TypedTextIsPostedAndCommittedAtDisconnect) {
    for (const QString characterSet : {"WIN1250", "NONE"}) {
        SCOPED_TRACE(characterSet.toStdString());
        database.disconnect();
        open(db.parameters(characterSet));
        auto table = window("KLIENCI");
        // Both passes use the same test database, so the second would find the first one's text.
        // Setting the blob to NULL and posting gives each an empty memo; setNull acts on the
        // current row, hence moveTo.
        table->IBTable->moveTo(1);
        table->IBTable->setNull(2);
        table->IBTable->post();
        inMemo(*table, 1, 2, [](TFormMemo& memo) {
            // Typed before the direct inserts, because the key presses start the edit that the
            // inserted text then belongs to.
            type(memo, "Nowa ");
            EXPECT_EQ(memo.DBMemo->toPlainText(), "Nowa ");
            memo.DBMemo->insertPlainText(polishText);
            memo.DBMemo->insertPlainText("\n" + polishText);
            post(memo);
            EXPECT_EQ(memo.DBMemo->toPlainText(), "Nowa " + polishText + "\n" + polishText);
        });
        EXPECT_EQ(table->IBTable->state(), Dataset::State::Browse);
        database.disconnect();
        SecondConnection other(db, "UTF8");
        // The memo's "\n" must arrive as CR LF, and the text must be right for a UTF8 reader
        // whichever set wrote it.
        EXPECT_EQ(other.column("SELECT CAST(UWAGI AS VARCHAR(200)) FROM KLIENCI WHERE ID = 2"),
                  QStringList{"Nowa " + polishText + "\r\n" + polishText});
    }
}

TEST_F(MemoEditor, ClosingLeavesTheTypedTextUnpostedInTheTableWindow) {
    auto table = window("KLIENCI");
    inMemo(*table, 0, 2, [](TFormMemo& memo) {
        memo.DBMemo->moveCursor(QTextCursor::End);
        type(memo, " dopisek");
        QTest::mouseClick(memo.bb_zamknij, Qt::LeftButton);
    });
    EXPECT_EQ(table->IBTable->state(), Dataset::State::Edit);
    // The row holds the typed text, in the connection's code page.
    EXPECT_EQ(table->IBTable->readBlob(0, 2),
              "Pierwsza linia\r\n" + TextCodec::forName("WINDOWS-1250").encode(u"Łódź dopisek"));
    table->IBTable->post();
    SecondConnection other(db, "UTF8");
    // The post alone stays inside the shared transaction; disconnecting commits it, and then the
    // other connection can see it.
    database.disconnect();
    EXPECT_EQ(other.column("SELECT CAST(UWAGI AS VARCHAR(200)) FROM KLIENCI WHERE ID = 1"),
              QStringList{"Pierwsza linia\r\nŁódź dopisek"});
}

TEST_F(MemoEditor, EditsOnlyTheTableOfTheWindowThatOpenedIt) {
    // Both windows share one connection and one transaction. A memo tied to the wrong dataset
    // would show as changed bytes or an Edit state in this first window.
    auto first = window("NOTATKI");
    auto second = window("KLIENCI");
    inMemo(*second, 1, 2, [](TFormMemo& memo) {
        type(memo, "tylko tu");
        post(memo);
    });
    EXPECT_EQ(first->IBTable->readBlob(0, 1), QByteArray("inna tabela"));
    EXPECT_EQ(first->IBTable->state(), Dataset::State::Browse);
    EXPECT_EQ(second->IBTable->readBlob(1, 2), QByteArray("tylko tu"));
}

TEST_F(MemoEditor, EscReadsTheColumnAgain) {
    auto table = window("KLIENCI");
    // The column is NULL, so reading it again must leave the memo empty. The check runs inside the
    // callback, while the memo still exists.
    inMemo(*table, 1, 2, [](TFormMemo& memo) {
        type(memo, "chwilowy");
        QTest::keyClick(memo.DBMemo, Qt::Key_Escape);
        EXPECT_EQ(memo.DBMemo->toPlainText(), "");
    });
}

TEST_F(MemoEditor, LoadOnAnEmptyTableStartsANewRow) {
    QFile text(file("notatka.txt"));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("z pliku");
    // Closing flushes the buffered bytes to disk before the memo reads the file.
    text.close();
    auto table = window("PUSTA");
    // Queued before the memo opens, because the load asks for the file while the dialog is
    // running.
    dialogs.answerOpenFile(file("notatka.txt"));
    inMemo(*table, 0, 0, [](TFormMemo& memo) {
        QTest::mouseClick(memo.bb_Load, Qt::LeftButton);
        EXPECT_EQ(memo.DBMemo->toPlainText(), "z pliku");
    });
    // With no row to edit, the load had to start one; it stays unposted when the memo closes.
    EXPECT_EQ(table->IBTable->state(), Dataset::State::Insert);
    table->IBTable->post();
    EXPECT_EQ(table->IBTable->readBlob(0, 0), QByteArray("z pliku"));
}

TEST_F(MemoEditor, LoadOnAReadOnlyTableDoesNothing) {
    QFile text(file("notatka.txt"));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("z pliku");
    text.close();
    auto table = window("V_NOTATKI");
    // The answer stands ready so that a load that did go ahead would change the text and fail the
    // check below. The refusal must also be silent, with no message shown.
    dialogs.answerOpenFile(file("notatka.txt"));
    inMemo(*table, 0, 1, [](TFormMemo& memo) {
        QTest::mouseClick(memo.bb_Load, Qt::LeftButton);
        EXPECT_EQ(memo.DBMemo->toPlainText(), "inna tabela");
        type(memo, "x");
        EXPECT_EQ(memo.DBMemo->toPlainText(), "inna tabela");
    });
    EXPECT_EQ(dialogs.messages(), QStringList());
    EXPECT_EQ(table->IBTable->state(), Dataset::State::Browse);
}

TEST_F(MemoEditor, FilesLoadAndSaveInTheirOwnEncoding) {
    // `bytes` is the file loaded, `shown` the memo's text and `saved` what saving it at once must
    // write.
    struct Case {
        const char* name;
        QByteArray bytes;
        QString shown;
        QByteArray saved;
    };
    const QByteArray win1250 = TextCodec::forName("WINDOWS-1250").encode(polishText);
    // The mark at the start selects the encoding and is written back; without one the 8-bit code
    // page applies. Line ends of any kind show as "\n" and are saved as CR LF: the utf16be file
    // has 2 bytes of mark and 3 characters, 8 bytes in all, and grows to 10 by the added CR. The
    // UTF-16 arrays give their length because a plain C string would end at the first zero byte.
    const Case cases[] = {
        {"utf8", "\xEF\xBB\xBF" + polishText.toUtf8() + "\r\nb", polishText + "\nb",
         "\xEF\xBB\xBF" + polishText.toUtf8() + "\r\nb"},
        {"utf16le",
         QByteArray("\xFF\xFE"
                    "a\0\r\0\n\0b\0",
                    10),
         "a\nb",
         QByteArray("\xFF\xFE"
                    "a\0\r\0\n\0b\0",
                    10)},
        {"utf16be", QByteArray("\xFE\xFF\0a\0\n\0b", 8), "a\nb",
         QByteArray("\xFE\xFF\0a\0\r\0\n\0b", 10)},
        {"eight_bit_lone_cr", win1250 + "\rkoniec", polishText + "\nkoniec",
         win1250 + "\r\nkoniec"},
    };
    auto table = window("KLIENCI");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile input(file(QString(c.name) + ".txt"));
        ASSERT_TRUE(input.open(QIODevice::WriteOnly));
        input.write(c.bytes);
        input.close();
        dialogs.answerOpenFile(input.fileName());
        dialogs.answerSaveFile(file(QString(c.name) + "-saved.txt"));
        inMemo(*table, 1, 2, [&](TFormMemo& memo) {
            QTest::mouseClick(memo.bb_Load, Qt::LeftButton);
            EXPECT_EQ(memo.DBMemo->toPlainText(), c.shown);
            QTest::mouseClick(memo.bb_Save, Qt::LeftButton);
        });
        // Loading left the row in edit; cancelling brings back its NULL, so each case starts from
        // the same row.
        table->IBTable->cancel();
        QFile saved(file(QString(c.name) + "-saved.txt"));
        ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
        EXPECT_EQ(saved.readAll(), c.saved);
    }
    // The last dialog asked is the final case's save. This refers into the recorded list, so it is
    // read before another dialog can add to it. A new file needs confirming, an existing one is
    // replaced without a question.
    const auto& save = dialogs.asked().back().file;
    EXPECT_EQ(save.title, "Gdzie zapisać ?");
    EXPECT_EQ(save.defaultSuffix, "txt");
    EXPECT_TRUE(save.confirmCreate);
    EXPECT_FALSE(save.confirmOverwrite);

    // Saving from an editor that loaded nothing writes the 8-bit code page without a mark.
    dialogs.answerSaveFile(file("plain.txt"));
    inMemo(*table, 0, 2, [](TFormMemo& memo) { QTest::mouseClick(memo.bb_Save, Qt::LeftButton); });
    QFile plain(file("plain.txt"));
    ASSERT_TRUE(plain.open(QIODevice::ReadOnly));
    EXPECT_EQ(plain.readAll(),
              "Pierwsza linia\r\n" + TextCodec::forName("WINDOWS-1250").encode(u"Łódź"));
}

TEST_F(MemoEditor, LargeTextBlobSurvivesAnEditWhole) {
    // 22 bytes repeated 500,000 times is 11,000,000 bytes. The editor holds each CR LF as one
    // break, so the post must restore half a million CRs and add just the three typed letters.
    const QString large = QString("0123456789abcdefghij\r\n").repeated(500000);
    auto table = window("KLIENCI");
    table->IBTable->setBlob(2, large.toLatin1());
    table->IBTable->post();
    inMemo(*table, 0, 2, [](TFormMemo& memo) {
        memo.DBMemo->moveCursor(QTextCursor::End);
        type(memo, "END");
        post(memo);
    });
    EXPECT_EQ(table->IBTable->readBlob(0, 2), large.toLatin1() + "END");
}

// A click on another row's blob cell acts on that row only once the grid reached it: when the row
// being left cannot be posted (a duplicate key), the click opens no memo, so nothing typed can go
// into the row that stayed.
TEST_F(MemoEditor, AClickThatCouldNotLeaveTheRowOpensNoMemo) {
    auto table = window("KLIENCI");
    // Gives row 0 the key of row 1, so the post that leaving the row brings about must fail.
    table->IBTable->setText(0, "2");
    const QRect cell = table->DBGrid->visualRect(table->DataSource1->index(1, 2));
    bool opened = false;
    // Records the opening and nothing else; it stays in force for the second click, after the
    // messages are cleared.
    dialogs.whileModal([&](QDialog&) { opened = true; });
    QTest::mouseClick(table->DBGrid->viewport(), Qt::LeftButton, {}, cell.center());
    EXPECT_FALSE(opened);
    ASSERT_EQ(dialogs.messages().size(), 1);
    EXPECT_TRUE(dialogs.messages()[0].contains("PRIMARY or UNIQUE KEY"))
        << dialogs.messages()[0].toStdString();
    // The grid must still stand on the refused row, in edit, so that the key can be put right.
    EXPECT_EQ(table->IBTable->currentRow(), 0);
    EXPECT_EQ(table->IBTable->state(), Dataset::State::Edit);

    // Put right, the same click reaches the row and opens its memo.
    table->IBTable->setText(0, "1");
    dialogs.clear();
    QTest::mouseClick(table->DBGrid->viewport(), Qt::LeftButton, {}, cell.center());
    EXPECT_TRUE(opened);
    EXPECT_EQ(table->IBTable->currentRow(), 1);
}

// Text the connection's code page cannot hold is refused with the character, the column and the
// code page named, and stays in the memo as typed; a UTF8 connection takes it whole.
TEST_F(MemoEditor, ACharacterTheCodePageLacksIsRefusedAndTheTextKept) {
    {
        // The CREATE is committed before the INSERT, which needs the finished table, and the
        // INSERT before the program's own connection looks for the row. The column itself is UTF8,
        // so any limit met later comes from the connection.
        SecondConnection maker(db, "UTF8");
        maker.execute("CREATE TABLE PL (ID INTEGER NOT NULL PRIMARY KEY, "
                      "M BLOB SUB_TYPE TEXT CHARACTER SET UTF8)");
        maker.commit();
        maker.execute("INSERT INTO PL VALUES (1, NULL)");
        maker.commit();
    }
    for (const char* characterSet : {"WIN1250", "UTF8"}) {
        SCOPED_TRACE(characterSet);
        database.discard();
        open(db.parameters(characterSet));
        dialogs.clear();
        auto table = window("PL");
        // Windows-1250 has the letters of the first word but neither of the last two characters;
        // the message names the first of them, Ĉ.
        const QString text = QStringLiteral("Źdźbło Ĉ☃");
        QString kept;
        inMemo(*table, 0, 1, [&](TFormMemo& memo) {
            // The text is inserted by a call and not by keys, so the edit is started with the
            // button.
            QTest::mouseClick(memo.DBNavigatorMemo->button(Navigator::Edit), Qt::LeftButton);
            memo.DBMemo->setFocus();
            memo.DBMemo->insertPlainText(text);
            post(memo);
            // Copied inside the callback, since the memo is gone once inMemo returns.
            kept = memo.DBMemo->toPlainText();
        });
        EXPECT_EQ(kept, text);
        const bool utf8 = QLatin1String(characterSet) == QLatin1String("UTF8");
        // Said at the post, and again as the memo closes with the text still unwritten.
        if (utf8) {
            EXPECT_EQ(dialogs.messages(), QStringList());
        } else {
            ASSERT_FALSE(dialogs.messages().isEmpty());
            for (const QString& message : dialogs.messages()) {
                EXPECT_EQ(message, "Znak „Ĉ” (U+0108) w kolumnie M nie istnieje w stronie "
                                   "kodowej WIN1250.");
            }
        }
        // Under WIN1250 this drops the text that could not be written, so the row keeps its NULL;
        // under UTF8 the text is already posted and the commit makes it visible to the other
        // connection.
        table->IBTable->cancel();
        database.transactionControl().commit();
        SecondConnection other(db, "UTF8");
        EXPECT_EQ(other.column("SELECT CAST(M AS VARCHAR(40)) FROM PL WHERE ID = 1"),
                  QStringList{utf8 ? text : QStringLiteral("<null>")});
    }
}
