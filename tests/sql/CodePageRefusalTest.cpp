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
#include "ui/EditorText.h"
#include "ui/Navigator.h"

#include "../support/ScriptedDialogs.h"
#include "../support/TestDatabase.h"

#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

// Text on its way to the database from every place the user can type or load it, through every
// kind of connection: a character the connection's code page lacks is refused before anything
// is sent, and the text stays where the user put it; everything else arrives exactly.

namespace {

const QStringList pages{
    "CREATE TABLE T (ID INTEGER NOT NULL PRIMARY KEY, N INTEGER, "
    "U VARCHAR(40) CHARACTER SET UTF8, W VARCHAR(40) CHARACTER SET WIN1250, "
    "MU BLOB SUB_TYPE TEXT CHARACTER SET UTF8, MW BLOB SUB_TYPE TEXT CHARACTER SET WIN1250)",
    "INSERT INTO T VALUES (1, 0, 'stare', 'stare', 'stare', 'stare')",
};

const QString typed = QStringLiteral("Źdźbło Ĉ☃日");

// Types any text as key presses (QTest::keyClicks takes ASCII only); LF is the Enter key.
void typeText(QWidget* widget, const QString& text) {
    for (const QChar c : text) {
        if (c == u'\n') {
            QTest::keyClick(widget, Qt::Key_Return);
        } else {
            QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
        }
    }
}

// A column of each kind in one character set: the grid and the SQL window write the text
// column, the memo editor the text blob.
struct Column {
    QString characterSet;
    QString text;
    QString blob;
};

class CodePageRefusal;

// Where the text is entered and sent from. `enter` leaves the row as it found it (no row in
// editing, no window open) and answers the text still shown where the user typed it, which is
// `entered`.
struct Source {
    const char* name;
    enum Kind { Cell, Statement, Script, Memo } kind;
    std::function<QString(const Column&)> entered;
    std::function<QString(CodePageRefusal&, const Column&)> enter;
};

void PrintTo(const Source& source, std::ostream* out) {
    *out << source.name;
}

class CodePageRefusal : public testing::TestWithParam<Source> {
public:
    void connect(const QString& characterSet) {
        database.discard();
        database.setDefaultTransaction(&shared);
        database.setParameters(db.parameters(characterSet));
        database.setDatabaseName(db.name());
    }

    std::unique_ptr<TFormTablica> table() {
        auto window = std::make_unique<TFormTablica>(database, nullptr);
        window->IBTable->setTableName("T");
        window->IBTable->open();
        window->IBTable->fetchAll();
        window->resize(900, 300);
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        window->activateWindow();
        window->DBGrid->setFocus();
        return window;
    }

    static void select(TFormTablica& window, const QString& name) {
        for (int i = 0; i < window.IBTable->fieldCount(); ++i) {
            if (window.IBTable->fields()[i].name() == name) {
                window.DBGrid->setCurrentIndex(window.DataSource1->index(0, i));
                return;
            }
        }
        ADD_FAILURE() << "no column " << name.toStdString();
    }

    std::unique_ptr<TForm_kwSQL> sqlWindow() {
        auto window = std::make_unique<TForm_kwSQL>(database, nullptr);
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        window->Memo_SQL->setFocus();
        return window;
    }

    // Opens the memo editor on the row's blob with "Edit MEMO", lets `user` work in it and
    // closes it; a row the memo left in editing is cancelled.
    QString inMemo(const Column& column, const std::function<void(TFormMemo&)>& user) {
        auto window = table();
        select(*window, column.blob);
        QString kept;
        dialogs.whileModal([&](QDialog& dialog) {
            auto& memo = static_cast<TFormMemo&>(dialog);
            user(memo);
            QTest::mouseClick(memo.DBNavigatorMemo->button(Navigator::Post), Qt::LeftButton);
            kept = editorText(*memo.DBMemo->document());
        });
        window->b_EditmemoClick();
        if (window->IBTable->isEditing()) {
            window->IBTable->cancel();
        }
        return kept;
    }

    QString file(const QString& name) const { return folder.filePath(name); }

    ScriptedDialogs dialogs;
    QTemporaryDir folder;
    TestDatabase db{pages};
    Database database{testLibrary(), systemCodec(QLocale(QLocale::Polish))};
    Transaction shared{database, Transaction::sharedParameterBlock()};
};

// The statement that writes the text, its first refused character 26th on its line.
QString update(const Column& column) {
    return QStringLiteral("UPDATE T SET %1 = '%2' WHERE ID = 1").arg(column.text, typed);
}

// A script whose first statement counts itself: a refused script runs none of them.
QString script(const Column& column) {
    return "UPDATE T SET N = N + 1 WHERE ID = 1;\n" + update(column) + ";";
}

QString typedText(const Column&) {
    return typed;
}

QString typeIntoCell(CodePageRefusal& test, const Column& column) {
    auto window = test.table();
    CodePageRefusal::select(*window, column.text);
    QTest::keyClick(window->DBGrid, Qt::Key_F2);
    auto* editor =
        qobject_cast<QLineEdit*>(window->DBGrid->indexWidget(window->DBGrid->currentIndex()));
    if (editor == nullptr) {
        ADD_FAILURE() << "no cell editor";
        return {};
    }
    editor->selectAll();
    typeText(editor, typed);
    QTest::keyClick(editor, Qt::Key_Return);
    QApplication::processEvents();
    QString kept;
    if (window->DBGrid->indexWidget(window->DBGrid->currentIndex()) == editor) {
        // Refused: the editor stays open with the text as typed.
        kept = editor->text();
        window->DBGrid->dropCellEditor();
    } else {
        QTest::mouseClick(window->DBNavigator1->button(Navigator::Post), Qt::LeftButton);
        kept = window->DBGrid->currentIndex().data().toString();
    }
    if (window->IBTable->isEditing()) {
        window->IBTable->cancel();
    }
    return kept;
}

QString executeTyped(CodePageRefusal& test, const Column& column) {
    auto window = test.sqlWindow();
    typeText(window->Memo_SQL, update(column));
    QTest::mouseClick(window->Button_SQL, Qt::LeftButton);
    return editorText(*window->Memo_SQL->document());
}

QString scriptTyped(CodePageRefusal& test, const Column& column) {
    auto window = test.sqlWindow();
    typeText(window->Memo_SQL, script(column));
    QTest::mouseClick(window->Button_Script, Qt::LeftButton);
    return editorText(*window->Memo_SQL->document());
}

QString memoTyped(CodePageRefusal& test, const Column& column) {
    return test.inMemo(column, [](TFormMemo& memo) {
        memo.DBMemo->setFocus();
        QTest::keyClick(memo.DBMemo, Qt::Key_A, Qt::ControlModifier);
        typeText(memo.DBMemo, typed);
    });
}

QString memoLoaded(CodePageRefusal& test, const Column& column) {
    QFile text(test.file("memo.txt"));
    if (!text.open(QIODevice::WriteOnly)) {
        ADD_FAILURE() << "cannot write the memo file";
        return {};
    }
    text.write("\xEF\xBB\xBF" + typed.toUtf8());
    text.close();
    test.dialogs.answerOpenFile(text.fileName());
    return test.inMemo(column,
                       [](TFormMemo& memo) { QTest::mouseClick(memo.bb_Load, Qt::LeftButton); });
}

// What becomes of the text.
struct Outcome {
    enum Kind {
        Refused,       // by us, before anything is sent
        ServerRefused, // by the server, with these words among its own
        Stored,        // exactly this arrives
    } kind;
    QString detail;
};

struct Case {
    QString connection;
    Column column;
    Outcome outcome;
    // What a row holds once the text went into it, as its cell shows it.
    QString rowHolds = typed;
};

const Column utf8Column{"UTF8", "U", "MU"};
const Column win1250Column{"WIN1250", "W", "MW"};
const QString transliteration =
    QStringLiteral("Cannot transliterate character between character sets");

// A connection without a character set sends the system code page's bytes unchecked, as it
// always has: what that code page lacks goes as '?', and a UTF8 column refuses such bytes.
const QString inSystemCodePage = QStringLiteral("Źdźbło ???");

const Case cases[] = {
    {"WIN1250", utf8Column, {Outcome::Refused, {}}},
    {"WIN1250", win1250Column, {Outcome::Refused, {}}},
    {"UTF8", utf8Column, {Outcome::Stored, typed}},
    // The column's own set lacks the characters: the server says so instead of storing less.
    {"UTF8", win1250Column, {Outcome::ServerRefused, transliteration}},
    {"NONE", utf8Column, {Outcome::ServerRefused, "Malformed string"}, inSystemCodePage},
    {"NONE", win1250Column, {Outcome::Stored, inSystemCodePage}, inSystemCodePage},
};

QString refusal(const Source& source, const Column& column) {
    if (source.kind == Source::Statement || source.kind == Source::Script) {
        return QStringLiteral("BDataBaseError SQL.\nZnak „Ĉ” (U+0108) w poleceniu SQL (wiersz 1, "
                              "pozycja 26) nie istnieje w stronie kodowej WIN1250.");
    }
    return QStringLiteral("Znak „Ĉ” (U+0108) w kolumnie %1 nie istnieje w stronie kodowej WIN1250.")
        .arg(source.kind == Source::Memo ? column.blob : column.text);
}

} // namespace

TEST_P(CodePageRefusal, RefusesWhatTheCodePageLacksAndStoresTheRestExactly) {
    const Source& source = GetParam();
    for (const Case& c : cases) {
        SCOPED_TRACE(
            (c.connection + " connection, " + c.column.characterSet + " column").toStdString());
        connect(c.connection);
        dialogs.clear();
        const QString shown = source.enter(*this, c.column);
        // Refused or stored, the text stays as the user typed it; a cell left behind shows
        // the row's value.
        EXPECT_EQ(shown, source.kind == Source::Cell ? c.rowHolds : source.entered(c.column));
        const QStringList messages = dialogs.messages();
        switch (c.outcome.kind) {
        case Outcome::Refused:
            ASSERT_FALSE(messages.isEmpty());
            for (const QString& message : messages) {
                EXPECT_EQ(message, refusal(source, c.column));
            }
            break;
        case Outcome::ServerRefused:
            ASSERT_FALSE(messages.isEmpty());
            for (const QString& message : messages) {
                EXPECT_TRUE(message.contains(c.outcome.detail)) << message.toStdString();
            }
            break;
        case Outcome::Stored:
            EXPECT_EQ(messages, QStringList());
            break;
        }
        database.transactionControl().commit();
        SecondConnection other(db, "UTF8");
        const QString column = source.kind == Source::Memo
                                   ? QStringLiteral("CAST(%1 AS VARCHAR(40))").arg(c.column.blob)
                                   : c.column.text;
        EXPECT_EQ(other.column("SELECT " + column + " FROM T"),
                  QStringList{c.outcome.kind == Outcome::Stored ? c.outcome.detail : "stare"});
        // A script runs its statements in turn until the server refuses one.
        const bool counted = source.kind == Source::Script && c.outcome.kind != Outcome::Refused;
        EXPECT_EQ(other.column("SELECT N FROM T"), QStringList{counted ? "1" : "0"});
        other.execute("UPDATE T SET N = 0, U = 'stare', W = 'stare', MU = 'stare', MW = 'stare'");
        other.commit();
    }
}

INSTANTIATE_TEST_SUITE_P(
    EverySource, CodePageRefusal,
    testing::Values(Source{"CellTypedInTheTableEditor", Source::Cell, typedText, typeIntoCell},
                    Source{"UpdateRunWithSqlExecute", Source::Statement, update, executeTyped},
                    Source{"UpdateRunAsAScript", Source::Script, script, scriptTyped},
                    Source{"MemoTyped", Source::Memo, typedText, memoTyped},
                    Source{"MemoLoadedFromAUtf8File", Source::Memo, typedText, memoLoaded}),
    [](const testing::TestParamInfo<Source>& param) { return std::string(param.param.name); });
