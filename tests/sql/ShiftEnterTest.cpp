#include "db/Database.h"
#include "db/Table.h"
#include "db/Transaction.h"
#include "db/TransactionControl.h"
#include "sql/frm_SQL.h"
#include "tables/frm_Memo.h"
#include "tables/frm_Tablica.h"
#include "text/SystemCodePage.h"
#include "ui/DataGrid.h"
#include "ui/DatasetModel.h"
#include "ui/Navigator.h"

#include "../support/ScriptedDialogs.h"
#include "../support/TestDatabase.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <memory>

// Shift+Enter breaks the line in the SQL editor and in the memo editor as Enter does: the
// statement sent and the memo stored hold a line break, never a line separator (U+2028), which
// a code page without it would refuse and any other would keep as a character nobody typed.

namespace {

const QStringList notes{
    "CREATE TABLE T (ID INTEGER NOT NULL PRIMARY KEY, U VARCHAR(40) CHARACTER SET UTF8, "
    "M BLOB SUB_TYPE TEXT CHARACTER SET UTF8)",
    "INSERT INTO T VALUES (1, 'stare', 'stare')",
};

struct Case {
    QString connection;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
};

const Case cases[] = {
    {"WIN1250", Qt::Key_Return, Qt::ShiftModifier},
    {"WIN1250", Qt::Key_Enter, Qt::ShiftModifier | Qt::KeypadModifier},
    {"UTF8", Qt::Key_Return, Qt::ShiftModifier},
    {"UTF8", Qt::Key_Enter, Qt::ShiftModifier | Qt::KeypadModifier},
};

class ShiftEnter : public testing::Test {
protected:
    void connect(const QString& characterSet) {
        database.discard();
        database.setDefaultTransaction(&shared);
        database.setParameters(db.parameters(characterSet));
        database.setDatabaseName(db.name());
    }

    // What another user sees of `column` once this connection committed.
    QString committed(const QString& column) {
        database.transactionControl().commit();
        SecondConnection other(db, "UTF8");
        const QString value = other.column("SELECT " + column + " FROM T").value(0);
        other.execute("UPDATE T SET U = 'stare', M = 'stare'");
        other.commit();
        return value;
    }

    ScriptedDialogs dialogs;
    TestDatabase db{notes};
    Database database{testLibrary(), systemCodec(QLocale(QLocale::Polish))};
    Transaction shared{database, Transaction::sharedParameterBlock()};
};

} // namespace

TEST_F(ShiftEnter, BreaksTheLineOfTheStatementSent) {
    for (const Case& c : cases) {
        SCOPED_TRACE((c.connection + " " + QString::number(c.key, 16)).toStdString());
        connect(c.connection);
        dialogs.clear();
        TForm_kwSQL window(database, nullptr);
        window.show();
        window.Memo_SQL->setFocus();
        QTest::keyClicks(window.Memo_SQL, "UPDATE T SET U = 'a");
        QTest::keyClick(window.Memo_SQL, c.key, c.modifiers);
        QTest::keyClicks(window.Memo_SQL, "b' WHERE ID = 1");
        EXPECT_FALSE(window.Memo_SQL->document()->toRawText().contains(QChar::LineSeparator));
        EXPECT_EQ(window.Memo_SQL->document()->blockCount(), 2);
        QTest::mouseClick(window.Button_SQL, Qt::LeftButton);
        EXPECT_EQ(dialogs.messages(), QStringList());
        EXPECT_EQ(committed("U"), "a\nb");
    }
}

// The first key typed into a memo that shows its row without editing it starts the editing;
// a Shift+Enter that does so breaks the line as one typed later does.
TEST_F(ShiftEnter, BreaksTheLineOfTheMemoStored) {
    for (const Case& c : cases) {
        SCOPED_TRACE((c.connection + " " + QString::number(c.key, 16)).toStdString());
        connect(c.connection);
        dialogs.clear();
        TFormTablica table(database, nullptr);
        table.IBTable->setTableName("T");
        table.IBTable->open();
        table.show();
        table.DBGrid->setCurrentIndex(table.DataSource1->index(0, 2));
        QString shown;
        dialogs.whileModal([&](QDialog& dialog) {
            auto& memo = static_cast<TFormMemo&>(dialog);
            memo.DBMemo->setFocus();
            QTest::keyClick(memo.DBMemo, Qt::Key_End, Qt::ControlModifier);
            QTest::keyClick(memo.DBMemo, c.key, c.modifiers);
            QTest::keyClicks(memo.DBMemo, "b");
            QTest::keyClick(memo.DBMemo, c.key, c.modifiers);
            QTest::keyClicks(memo.DBMemo, "c");
            shown = memo.DBMemo->document()->toRawText();
            QTest::mouseClick(memo.DBNavigatorMemo->button(Navigator::Post), Qt::LeftButton);
        });
        table.b_EditmemoClick();
        EXPECT_FALSE(shown.contains(QChar::LineSeparator));
        EXPECT_EQ(dialogs.messages(), QStringList());
        EXPECT_EQ(table.IBTable->state(), Dataset::State::Browse);
        EXPECT_EQ(committed("CAST(M AS VARCHAR(40))"), "stare\r\nb\r\nc");
    }
}
