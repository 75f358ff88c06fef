/*
 * Edits one row through the table window, cell by cell and through the memo editor, and checks
 * that looking changes nothing and that typing stores exactly the typed value. The single test
 * repeats this under three connection character sets, each with its own test database. It first
 * opens and leaves each editor and counts the updates a trigger logged, then types, posts and
 * appends to both blobs. The order matters: the count must be taken before the first real post,
 * and the program's connection must be closed before a second connection reads the result.
 */
#include "db/Database.h"
#include "db/Statement.h"
#include "db/Table.h"
#include "db/Transaction.h"
#include "tables/frm_Memo.h"
#include "tables/frm_Tablica.h"
#include "text/SystemCodePage.h"
#include "ui/DataGrid.h"
#include "ui/DatasetModel.h"
#include "ui/Navigator.h"

#include "../support/ScriptedDialogs.h"
#include "../support/TestDatabase.h"

#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Every byte value once: lone CR and LF, NUL and the bytes no code page defines among them.
QByteArray everyByte() {
    QByteArray bytes;
    // The counter is an int because a char cannot reach 256 and the loop would not end.
    for (int value = 0; value < 256; ++value) {
        bytes += static_cast<char>(value);
    }
    return bytes;
}

// Two digits a byte, as an x'...' literal needs: byte 10 becomes 0A, and all 256 values make 512
// digits.
QString hex(const QByteArray& bytes) {
    return QString::fromLatin1(bytes.toHex().toUpper());
}

// MT mixes a CR LF pair (0D0A) with a lone LF (0A), which a text editor shows alike, so a save
// that unifies line ends changes the bytes. Row 2 is there to stay untouched. The trigger's rows
// in UPDATES belong to the transaction that made the update.
const QStringList types{
    "CREATE TABLE T (ID INTEGER NOT NULL PRIMARY KEY, SI SMALLINT, I INTEGER, BI BIGINT, "
    "N42 NUMERIC(4,2), N184 NUMERIC(18,4), DP DOUBLE PRECISION, D DATE, TM TIME, TS TIMESTAMP, "
    "BO BOOLEAN, C5 CHAR(5), V5 VARCHAR(5), MT BLOB SUB_TYPE TEXT, MB BLOB SUB_TYPE BINARY)",
    "INSERT INTO T VALUES (1, 7, 70000, 9000000000000000001, 12.5, -0.0005, 1234567.0625, "
    "'2013-12-01', '14:05:09.1234', '2013-12-01 14:05:09.5', TRUE, 'Łódź', 'Żółć', "
    "CAST(x'61A0620D0A630A64' AS VARCHAR(8) CHARACTER SET WIN1250), x'" +
        hex(everyByte()) + "')",
    "INSERT INTO T (ID, V5) VALUES (2, 'drugi')",
    // Counts every update the table receives.
    "CREATE TABLE UPDATES (N INTEGER)",
    "CREATE TRIGGER T_COUNT FOR T BEFORE UPDATE AS BEGIN INSERT INTO UPDATES VALUES (1); END",
};

// Types any text as key presses, Polish letters included (QTest::keyClicks takes ASCII only).
void typeText(QWidget* widget, const QString& text) {
    // The editor takes the character from the event's text, so the key code may stay unknown. One
    // event carries one UTF-16 unit, which covers the Polish letters.
    for (const QChar c : text) {
        QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
}

class EditingSafety : public testing::Test {
protected:
    EditingSafety() { connect(db, QStringLiteral("WIN1250")); }

    // Closes the old connection before its settings change. The constructor calls it for the first
    // set and the test again for each database of its own.
    void connect(const TestDatabase& to, const QString& characterSet) {
        database.disconnect();
        database.setDefaultTransaction(&shared);
        database.setParameters(to.parameters(characterSet));
        database.setDatabaseName(to.name());
    }

    std::unique_ptr<TFormTablica> open(const QString& name) {
        auto window = std::make_unique<TFormTablica>(database, nullptr);
        window->IBTable->setValueFormat(ValueFormat::forLocale(QLocale(QLocale::Polish)));
        window->IBTable->setTableName(name);
        window->IBTable->open();
        window->IBTable->fetchAll();
        window->resize(900, 300);
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        window->activateWindow();
        window->DBGrid->setFocus();
        return window;
    }

    // A misspelt name fails the test but still gives a valid index. ADD_FAILURE is used because
    // the fatal ASSERT macros need a function returning void.
    static int column(TFormTablica& window, const QString& name) {
        for (int i = 0; i < window.IBTable->fieldCount(); ++i) {
            if (window.IBTable->fields()[i].name() == name) {
                return i;
            }
        }
        ADD_FAILURE() << "no column " << name.toStdString();
        return 0;
    }

    static void select(TFormTablica& window, int row, const QString& name) {
        window.DBGrid->setCurrentIndex(window.DataSource1->index(row, column(window, name)));
    }

    static QString cell(TFormTablica& window, int row, const QString& name) {
        return window.DataSource1->index(row, column(window, name)).data().toString();
    }

    // Gives null when F2 opened no editor or one that is not a line edit, so callers check it
    // before use.
    static QLineEdit* openCellEditor(TFormTablica& window) {
        QTest::keyClick(window.DBGrid, Qt::Key_F2);
        return qobject_cast<QLineEdit*>(window.DBGrid->indexWidget(window.DBGrid->currentIndex()));
    }

    // Selecting all makes the typed text replace the old value. Qt's item delegates queue the
    // commit on Return, so the events must run before the row can be relied on to hold the text.
    static void typeIntoCell(TFormTablica& window, const QString& text) {
        QLineEdit* editor = openCellEditor(window);
        ASSERT_NE(editor, nullptr);
        editor->selectAll();
        typeText(editor, text);
        QTest::keyClick(editor, Qt::Key_Return);
        QApplication::processEvents();
    }

    static void press(TFormTablica& window, Navigator::Button button) {
        QTest::mouseClick(window.DBNavigator1->button(button), Qt::LeftButton);
    }

    // Opens the memo editor on a cell with "Edit MEMO" and lets `user` work in it.
    void inMemo(TFormTablica& window, int row, const QString& name,
                const std::function<void(TFormMemo&)>& user) {
        select(window, row, name);
        dialogs.whileModal([&](QDialog& dialog) { user(static_cast<TFormMemo&>(dialog)); });
        window.b_EditmemoClick();
    }

    // A query in the shared transaction: what this program's own connection sees.
    QString shared1(const QString& sql) {
        // No row gives an empty string and not "0", so a query that fetched nothing cannot pass
        // for a count of zero.
        Statement statement(database, shared);
        statement.prepare(sql);
        statement.execute();
        return statement.fetch() ? cellText(database, statement.columns(), 0) : QString();
    }

    ScriptedDialogs dialogs;
    TestDatabase db{types};
    Database database{testLibrary(), systemCodec(QLocale(QLocale::Polish))};
    Transaction shared{database, Transaction::sharedParameterBlock()};
};

struct TypedCase {
    const char* column;
    QString typed;
    QString stored; // a condition on the row that holds only for exactly the expected value
};

const TypedCase typedCases[] = {
    {"SI", "-123", "SI = -123"},
    {"I", "-2147483648", "I = -2147483648"},
    {"BI", "-9223372036854775807", "BI = -9223372036854775807"},
    {"N42", "-12,34", "N42 = -12.34"},
    {"N184", "-12345678901234,5678", "N184 = -12345678901234.5678"},
    {"DP", "-1,5e-7", "DP = -1.5e-7"},
    {"D", "29.02.2024", "D = DATE '2024-02-29'"},
    {"TM", "23:59:58", "TM = TIME '23:59:58'"},
    {"TS", "29.02.2024 23:59:58", "TS = TIMESTAMP '2024-02-29 23:59:58'"},
    {"BO", "False", "BO = FALSE"},
    {"C5", "Ćma", "C5 = 'Ćma' AND CHAR_LENGTH(C5) = 5"},
    {"V5", "Źdźbł", "V5 = 'Źdźbł' AND CHAR_LENGTH(V5) = 5"},
};

} // namespace

// Each cell is opened in its editor and left without typing (nothing may be written), then
// edited and posted, and the stored bytes are read back by another connection.
TEST_F(EditingSafety, EveryTypeRoundTripsUnderEveryCharacterSet) {
    for (const QString characterSet : {"WIN1250", "UTF8", "NONE"}) {
        SCOPED_TRACE(characterSet.toStdString());
        // Declared before the window, so it is destroyed after it. The fixture's connection
        // outlives it, which is why each pass disconnects before it ends.
        TestDatabase fresh{types};
        connect(fresh, characterSet);
        auto window = open("T");

        // A CHAR shows as stored for its declared number of characters, whatever the set.
        EXPECT_EQ(cell(*window, 0, "C5"), "Łódź ");

        for (const TypedCase& c : typedCases) {
            select(*window, 0, c.column);
            // Return without typing commits the text the editor was given. If showing a value lost
            // something, such as the fraction of a second in TM, a careless write would store the
            // shorter value, so the row must stay in Browse.
            QLineEdit* editor = openCellEditor(*window);
            ASSERT_NE(editor, nullptr) << c.column;
            QTest::keyClick(editor, Qt::Key_Return);
            QApplication::processEvents();
            EXPECT_EQ(window->IBTable->state(), Dataset::State::Browse) << c.column;
        }
        for (const char* blob : {"MT", "MB"}) {
            inMemo(*window, 0, blob, [](TFormMemo& memo) { memo.close(); });
            EXPECT_EQ(window->IBTable->state(), Dataset::State::Browse) << blob;
        }
        // Asked in the shared transaction, because an update not yet committed would be invisible
        // to another connection.
        EXPECT_EQ(shared1("SELECT COUNT(*) FROM UPDATES"), "0");

        // All twelve values go into row 0 and are posted together; a refusal leaves the row out of
        // Browse, and the assertion then prints the server's message.
        for (const TypedCase& c : typedCases) {
            select(*window, 0, c.column);
            typeIntoCell(*window, c.typed);
        }
        press(*window, Navigator::Post);
        ASSERT_EQ(window->IBTable->state(), Dataset::State::Browse)
            << dialogs.messages().join('\n').toStdString();
        // Ctrl+End puts the X behind the last byte, so the expected content is the original plus
        // 58.
        for (const char* blob : {"MT", "MB"}) {
            inMemo(*window, 0, blob, [](TFormMemo& memo) {
                memo.DBMemo->setFocus();
                QTest::keyClick(memo.DBMemo, Qt::Key_End, Qt::ControlModifier);
                QTest::keyClicks(memo.DBMemo, "X");
                QTest::mouseClick(memo.DBNavigatorMemo->button(Navigator::Post), Qt::LeftButton);
            });
            EXPECT_EQ(window->IBTable->state(), Dataset::State::Browse) << blob;
        }
        EXPECT_TRUE(dialogs.messages().isEmpty()) << dialogs.messages().join('\n').toStdString();
        database.disconnect();

        SecondConnection other(fresh);
        for (const TypedCase& c : typedCases) {
            EXPECT_EQ(other.column("SELECT COUNT(*) FROM T WHERE ID = 1 AND " + c.stored),
                      QStringList{"1"})
                << c.column;
        }
        // Compared as OCTETS, so no character set conversion can hide a difference. Had the lone
        // LF become CR LF, the value would read 61A0620D0A630D0A6458.
        EXPECT_EQ(
            other.column("SELECT COUNT(*) FROM T WHERE ID = 1 AND "
                         "CAST(MT AS VARCHAR(20) CHARACTER SET OCTETS) = x'61A0620D0A630A6458'"),
            QStringList{"1"});
        // 256 bytes and the X make 257, within the VARCHAR(300) of the cast.
        EXPECT_EQ(other.column("SELECT COUNT(*) FROM T WHERE ID = 1 AND "
                               "CAST(MB AS VARCHAR(300) CHARACTER SET OCTETS) = x'" +
                               hex(everyByte() + "X") + "'"),
                  QStringList{"1"});
        // The other row was never touched.
        EXPECT_EQ(
            other.column("SELECT COUNT(*) FROM T WHERE ID = 2 AND V5 = 'drugi' AND SI IS NULL"),
            QStringList{"1"});
        // Messages of one character set must not count against the next.
        dialogs.clear();
    }
}
