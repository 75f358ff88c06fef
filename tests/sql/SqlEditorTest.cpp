/*
 * Tests SQL editing from the parts up to the whole window. The highlighter is run on a bare text
 * document and its colours are turned back into kinds, so expectations can be written as
 * positions. The history is tested through its JSON file: one object adds statements, and a second
 * object on the same path shows what was kept. The window tests share a fixture with a temporary
 * database and settings folder, and build two windows in turn on one settings store, so that what
 * the second shows must have been stored by the first.
 */
#include "db/Database.h"
#include "db/Transaction.h"
#include "settings/SettingsStore.h"
#include "sql/SqlHighlighter.h"
#include "sql/StatementHistory.h"
#include "sql/frm_SQL.h"
#include "text/SystemCodePage.h"
#include "ui/EditorText.h"

#include "../support/ScriptedDialogs.h"
#include "../support/TestDatabase.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include <gtest/gtest.h>

namespace {

using Kind = SqlHighlighter::Kind;

// Line numbers start at 0, and start counts characters from the beginning of that line, not of the
// text. A literal over two lines therefore gives two ranges.
struct Range {
    int line;
    int start;
    int length;
    Kind kind;
    // Lets whole vectors be compared, so a missing, extra or reordered range fails a case.
    bool operator==(const Range&) const = default;
};

// The coloured ranges of every line of `text`, each named by the kind whose colour it has.
std::vector<Range> colouredRanges(const QString& text) {
    QTextDocument document;
    document.setPlainText(text);
    SqlHighlighter highlighter(&document);
    // Colours the text at once. The pass a new highlighter plans for itself waits for the event
    // loop, which does not run here, so the layouts would still hold no formats.
    highlighter.rehighlight();
    std::vector<Range> ranges;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (const QTextLayout::FormatRange& range : block.layout()->formats()) {
            for (Kind kind :
                 {Kind::Keyword, Kind::String, Kind::Comment, Kind::Number, Kind::QuotedName}) {
                // The kind is recognised by foreground colour alone. A range in some other colour
                // is left out, and two kinds sharing a colour would both be listed.
                if (range.format.foreground() == highlighter.format(kind).foreground()) {
                    ranges.push_back({block.blockNumber(), range.start, range.length, kind});
                }
            }
        }
    }
    return ranges;
}

} // namespace

// In the second case the quote stands at column 10 and the literal has 14 characters, with the
// doubled quote, semicolon and dashes inside it, so AND starts at 25. The last case expects
// nothing because keywords count only as whole words.
TEST(SqlHighlighter, ColoursTheKindsOfFirebirdSql) {
    const struct {
        QString text;
        std::vector<Range> ranges;
    } cases[] = {
        {"select ID from T", {{0, 0, 6, Kind::Keyword}, {0, 10, 4, Kind::Keyword}}},
        {"WHERE A = 'it''s; -- no' AND",
         {{0, 0, 5, Kind::Keyword}, {0, 10, 14, Kind::String}, {0, 25, 3, Kind::Keyword}}},
        {"X = 12.5 -- a 'note'", {{0, 4, 4, Kind::Number}, {0, 9, 11, Kind::Comment}}},
        {"\"Mała Tabela\".ID1", {{0, 0, 13, Kind::QuotedName}}},
        {"/* one\ntwo */ SELECT",
         {{0, 0, 6, Kind::Comment}, {1, 0, 6, Kind::Comment}, {1, 7, 6, Kind::Keyword}}},
        {"'line 1\nline 2' FROM",
         {{0, 0, 7, Kind::String}, {1, 0, 7, Kind::String}, {1, 8, 4, Kind::Keyword}}},
        {"T1 SET TERM ^ ;", {{0, 3, 3, Kind::Keyword}, {0, 7, 4, Kind::Keyword}}},
        {"selected fromage", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        const std::vector<Range> ranges = colouredRanges(c.text);
        EXPECT_EQ(ranges, c.ranges);
    }
}

TEST(StatementHistory, KeepsTheLastFiveHundredInAFileWrittenWhole) {
    QTemporaryDir folder;
    const QString path = folder.filePath("historia.json");
    {
        StatementHistory history(path);
        // Statements 0 to 519 are 20 more than the limit, so 0 to 19 go and "SELECT 20" becomes
        // the oldest.
        for (int i = 0; i < 520; ++i) {
            history.add(QStringLiteral("SELECT %1\nFROM RDB$DATABASE").arg(i));
        }
        history.add("SELECT 519\nFROM RDB$DATABASE"); // a repeat of the newest is not kept
        // Blank text is not kept either; otherwise it would be the last entry below.
        history.add("   ");
    }
    StatementHistory again(path);
    ASSERT_EQ(again.statements().size(), 500);
    EXPECT_EQ(again.statements().first(), "SELECT 20\nFROM RDB$DATABASE");
    EXPECT_EQ(again.statements().last(), "SELECT 519\nFROM RDB$DATABASE");
    EXPECT_FALSE(QFile::exists(path + ".tmp"));

    // A file that is no history gives an empty one and is replaced by the next statement.
    QFile broken(path);
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("not a history");
    broken.close();
    StatementHistory fresh(path);
    EXPECT_TRUE(fresh.statements().isEmpty());
    fresh.add("SELECT 1 FROM RDB$DATABASE");
    EXPECT_EQ(StatementHistory(path).statements(), QStringList{"SELECT 1 FROM RDB$DATABASE"});
}

TEST(StatementHistory, KeepsItsTextsWithinABudgetAndNoStatementLargerThanIt) {
    QTemporaryDir folder;
    const QString path = folder.filePath("historia.json");
    const qsizetype budget = StatementHistory::characterBudget;
    // With its leading letter each half has budget / 2 - 1 characters, so A and B together fit.
    // The 26 characters of the first SELECT no longer fit beside both, and adding B drops only
    // that one.
    const QString half = QString(budget / 2 - 2, QLatin1Char('x'));
    {
        StatementHistory history(path);
        history.add("SELECT 1 FROM RDB$DATABASE");
        history.add(QStringLiteral("A") + half);
        EXPECT_EQ(history.statements().size(), 2);
        // Past the budget the oldest go.
        history.add(QStringLiteral("B") + half);
        ASSERT_EQ(history.statements().size(), 2);
        EXPECT_TRUE(history.statements().first().startsWith('A'));

        // A script longer than the budget alone is not kept and drops nothing.
        history.add(QString(budget + 1, QLatin1Char('s')));
        EXPECT_EQ(history.statements().size(), 2);
        EXPECT_TRUE(history.statements().last().startsWith('B'));
        // Exactly the budget is kept, alone.
        history.add(QString(budget, QLatin1Char('e')));
        ASSERT_EQ(history.statements().size(), 1);
        EXPECT_EQ(history.statements().first().size(), budget);
    }
    EXPECT_EQ(StatementHistory(path).statements().size(), 1);

    // A file written before the budget (or by hand) is cut to it when read.
    QFile large(path);
    ASSERT_TRUE(large.open(QIODevice::WriteOnly));
    large.write(QJsonDocument(QJsonArray::fromStringList(
                                  {QString(budget, QLatin1Char('o')), QStringLiteral("SELECT 2")}))
                    .toJson());
    large.close();
    // The two texts exceed the budget by the 8 characters of "SELECT 2", so the older one goes.
    EXPECT_EQ(StatementHistory(path).statements(), QStringList{"SELECT 2"});
}

// The first step back puts the given text aside as the draft, and stepping forth past the newest
// statement returns it. At either end the call yields nothing and the place is kept: after the
// failed step back from A, forth gives B.
TEST(StatementHistory, WalksBackAndForthToTheDraft) {
    StatementHistory history{QString()};
    EXPECT_FALSE(history.back("draft"));
    history.add("A");
    history.add("B");
    EXPECT_EQ(history.back("draft"), "B");
    EXPECT_EQ(history.back("B"), "A");
    EXPECT_FALSE(history.back("A"));
    EXPECT_EQ(history.forth(), "B");
    EXPECT_EQ(history.forth(), "draft");
    EXPECT_FALSE(history.forth());
}

namespace {

// Member order matters: shared is built on database, and both are destroyed before db, the test
// database they use.
class SqlEditor : public testing::Test {
protected:
    SqlEditor() {
        database.setDefaultTransaction(&shared);
        database.setParameters(db.parameters());
        database.setDatabaseName(db.name());
    }

    ScriptedDialogs dialogs;
    QTemporaryDir folder;
    TestDatabase db{{"CREATE TABLE T (ID INTEGER)"}};
    Database database{testLibrary(), systemCodec(QLocale(QLocale::Polish))};
    Transaction shared{database, Transaction::sharedParameterBlock()};
    SettingsStore store{folder.path(), systemCodec(QLocale(QLocale::Polish))};
};

void pressInEditor(TForm_kwSQL& window, Qt::Key key) {
    QTest::keyClick(window.Memo_SQL, key, Qt::ControlModifier);
}

} // namespace

TEST_F(SqlEditor, HistoryOfStatementsOutlivesTheWindow) {
    {
        TForm_kwSQL window(database, &store);
        window.show();
        window.Memo_SQL->setPlainText("INSERT INTO T VALUES (1)");
        QTest::mouseClick(window.Button_SQL, Qt::LeftButton);
        window.Memo_SQL->setPlainText("SELECT ID\nFROM T");
        QTest::mouseClick(window.Button_OpenSQL, Qt::LeftButton);
        ASSERT_TRUE(dialogs.messages().isEmpty()) << dialogs.messages().join("\n").toStdString();
    }
    TForm_kwSQL window(database, &store);
    window.show();
    window.Memo_SQL->setPlainText("UPDATE T SET");
    pressInEditor(window, Qt::Key_Up);
    EXPECT_EQ(editorText(*window.Memo_SQL->document()), "SELECT ID\nFROM T");
    pressInEditor(window, Qt::Key_Up);
    EXPECT_EQ(editorText(*window.Memo_SQL->document()), "INSERT INTO T VALUES (1)");
    // Already at the oldest statement, so the text stays.
    pressInEditor(window, Qt::Key_Up);
    EXPECT_EQ(editorText(*window.Memo_SQL->document()), "INSERT INTO T VALUES (1)");
    // Two steps suffice, first to the SELECT and then to the unfinished UPDATE.
    pressInEditor(window, Qt::Key_Down);
    pressInEditor(window, Qt::Key_Down);
    EXPECT_EQ(editorText(*window.Memo_SQL->document()), "UPDATE T SET");
    EXPECT_TRUE(QFile::exists(StatementHistory::besideSettings(store.filePath())));
}

TEST_F(SqlEditor, SplitterPositionIsStoredAfterThePartsOwnProperties) {
    int gridHeight = 0;
    {
        TForm_kwSQL window(database, &store);
        window.resize(700, 600);
        window.show();
        const QList<int> sizes = window.Splitter_SQL->sizes();
        // Moves 40 pixels from the first part to the second. The sum is unchanged, so the splitter
        // has no reason to rescale the sizes.
        window.Splitter_SQL->setSizes({sizes[0] - 40, sizes[1] + 40});
        gridHeight = window.Splitter_SQL->sizes()[0];
        // Makes sure the move took full effect and was not limited by a minimum size.
        ASSERT_EQ(gridHeight, sizes[0] - 40);
        window.close();
    }
    EXPECT_EQ(store.ReadString("Form_kwSQL\\Splitter_SQL_Position", ""),
              QString::number(gridHeight));
    TForm_kwSQL window(database, &store);
    // The same size as the first window, so that the stored height can be compared directly.
    window.resize(700, 600);
    window.show();
    EXPECT_EQ(window.Splitter_SQL->sizes()[0], gridHeight)
        << window.height() << " " << window.Splitter_SQL->height();
}
