/*
 * Tests what happens when long work in the SQL window is stopped, or when a result outgrows the
 * row memory budget. The fixture fills a database with 5000 rows and opens a SELECT over them, so
 * a test starts from an open result and drives the window by clicks and by text put into its
 * boxes. Answers to dialogs are prepared beforehand, their messages are collected, and listings go
 * to a temporary folder to be read back. Work to be stopped runs beside a stop presser in an inner
 * block, or beside a timer in the last test.
 */
#include "db/Database.h"
#include "db/Query.h"
#include "db/RowMemoryBudget.h"
#include "db/Table.h"
#include "db/Transaction.h"
#include "sql/StatementStatusLine.h"
#include "sql/frm_SQL.h"
#include "tables/frm_Tablica.h"
#include "text/SystemCodePage.h"
#include "ui/DataGrid.h"
#include "ui/LongWork.h"
#include "ui/Navigator.h"
#include "ui/RowsNotKeptNotice.h"

#include "../support/ScriptedDialogs.h"
#include "../support/StopPresser.h"
#include "../support/TestDatabase.h"

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

// The loop counts from 0, so the IDs run from 0 to 4999 and, in ID order, a row's ID equals its
// position. The checks below compare the two freely.
const QStringList data{
    "CREATE TABLE DUZA (ID INTEGER NOT NULL PRIMARY KEY, T VARCHAR(20))",
    "EXECUTE BLOCK AS DECLARE I INTEGER = 0; BEGIN WHILE (I < 5000) DO BEGIN "
    "INSERT INTO DUZA VALUES (:I, 'wiersz ' || :I); I = I + 1; END END",
};

// Members are built top to bottom and destroyed in reverse: the window goes first, then the
// transaction and the database it uses, and the test database after them.
class SqlStop : public testing::Test {
protected:
    SqlStop() {
        // The transaction and the connection settings must be in place before the click below runs
        // the first statement.
        database.setDefaultTransaction(&shared);
        database.setParameters(db.parameters());
        database.setDatabaseName(db.name());
        window.Query_AK->setValueFormat(ValueFormat::forLocale(QLocale(QLocale::Polish)));
        window.show();
        window.Memo_SQL->setPlainText("SELECT ID, T FROM DUZA");
        QTest::mouseClick(window.Button_OpenSQL, Qt::LeftButton);
    }

    // Skipping empty parts drops the piece after the last line end, so the size is the number of
    // lines written.
    QStringList listingLines() const {
        QFile file(folder.filePath("wynik.txt"));
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return QString::fromLatin1(file.readAll()).split("\r\n", Qt::SkipEmptyParts);
    }

    ScriptedDialogs dialogs;
    QTemporaryDir folder;
    TestDatabase db{data};
    Database database{testLibrary(), systemCodec(QLocale(QLocale::Polish))};
    Transaction shared{database, Transaction::sharedParameterBlock()};
    TForm_kwSQL window{database, nullptr};
};

} // namespace

TEST_F(SqlStop, AWholeListingLeavesTheLastRowCurrentInTheGridAndNavigator) {
    dialogs.answerSaveFile(folder.filePath("wynik.txt"));
    QTest::mouseClick(window.Button_Save, Qt::LeftButton);
    EXPECT_TRUE(dialogs.messages().isEmpty());
    EXPECT_EQ(window.DBGrid_AK->currentIndex().row(), 4999);
    EXPECT_FALSE(window.DBNavigator->button(Navigator::Next)->isEnabled());
    // Banner, column titles, the rows and the closing line.
    EXPECT_EQ(listingLines().size(), 2 + 5000 + 1);
}

// A listing of more rows than the memory budget holds lets the rows behind it go and lists every
// row once, in order; the window says once that rows far from the current one are not kept.
TEST_F(SqlStop, AListingPastTheMemoryBudgetListsEveryRowWithinIt) {
    const size_t budget = 1 << 20;
    RowMemoryBudget::setBytes(budget);
    // The guard puts the budget back even when an ASSERT returns early; otherwise the setting
    // would leak into the next test.
    const auto restore = qScopeGuard([] { RowMemoryBudget::setBytes(0); });
    // T and W together come to 1,053,890 characters over the 5000 rows, more than the 1,048,576
    // bytes of the budget, so the rows cannot all stay in memory.
    window.Memo_SQL->setPlainText("SELECT ID, T, RPAD('', 200, 'x') AS W FROM DUZA ORDER BY ID");
    QTest::mouseClick(window.Button_OpenSQL, Qt::LeftButton);
    // Without the running number a line begins with the ID, which the prefix check below needs.
    window.CheckBox_NoNR->setChecked(true);
    dialogs.answerSaveFile(folder.filePath("wynik.txt"));
    QTest::mouseClick(window.Button_Save, Qt::LeftButton);
    EXPECT_TRUE(dialogs.messages().isEmpty()) << dialogs.messages().join('\n').toStdString();
    const QStringList lines = listingLines();
    ASSERT_EQ(lines.size(), 2 + 5000 + 1);
    // Every seventh row is compared, 0, 7, 14 up to 4998; the line count above covers the rest.
    // The space that ends the prefix keeps row 49 from passing as 490.
    for (int row = 0; row < 5000; row += 7) {
        ASSERT_TRUE(lines[2 + row].simplified().startsWith(QString("%1 wiersz %1 ").arg(row)))
            << lines[2 + row].left(40).toStdString();
    }
    EXPECT_LE(window.Query_AK->rowMemory(), budget);
    EXPECT_TRUE(window.Query_AK->hasRowsBefore());
    // The ID is compared instead of a row number, so the check does not depend on how rows are
    // numbered once earlier ones are gone.
    EXPECT_EQ(window.Query_AK->valueText(window.Query_AK->currentRow(), 0), "4999");
    EXPECT_TRUE(window.statusLine->summaryText().startsWith("Pobrane wiersze: 5,000"))
        << window.statusLine->summaryText().toStdString();
    EXPECT_TRUE(window.statusLine->summaryText().endsWith(rowsNotKeptNotice()));
}

// The search walks from the result's first row whatever rows were let go of, lets go of rows far
// behind it on the way, and lands on the match, or back on the row that was current.
TEST_F(SqlStop, ASearchPastTheMemoryBudgetFindsFromTheFirstRowWithinIt) {
    const size_t budget = 1 << 20;
    RowMemoryBudget::setBytes(budget);
    const auto restore = qScopeGuard([] { RowMemoryBudget::setBytes(0); });
    window.Memo_SQL->setPlainText("SELECT ID, T, RPAD('', 200, 'x') AS W FROM DUZA ORDER BY ID");
    QTest::mouseClick(window.Button_OpenSQL, Qt::LeftButton);
    // The search looks in the column of the current cell, so T is made current before the text is
    // set; setting the text runs the search.
    window.DBGrid_AK->setCurrentIndex(window.DBGrid_AK->model()->index(0, 1));
    window.Edit_FIND->setText("wiersz 4990");
    EXPECT_TRUE(dialogs.messages().isEmpty()) << dialogs.messages().join('\n').toStdString();
    EXPECT_EQ(window.Query_AK->valueText(window.Query_AK->currentRow(), 0), "4990");
    EXPECT_TRUE(window.Query_AK->hasRowsBefore());
    EXPECT_LE(window.Query_AK->rowMemory(), budget);

    // This match lies far behind row 4990, among rows already let go of. It is 12 and not 120 or
    // 1200, which share the prefix, because the walk starts at the first row.
    window.Edit_FIND->setText("wiersz 12");
    EXPECT_EQ(window.Query_AK->valueText(window.Query_AK->currentRow(), 0), "12");
    window.DBGrid_AK->setCurrentIndex(window.DBGrid_AK->model()->index(30, 1));
    window.Edit_FIND->setText("brak takiego");
    EXPECT_EQ(window.Query_AK->valueText(window.Query_AK->currentRow(), 0), "30");
    EXPECT_LE(window.Query_AK->rowMemory(), budget);
}

TEST_F(SqlStop, AStoppedListingEndsAsAFailureDoes) {
    dialogs.answerSaveFile(folder.filePath("wynik.txt"));
    {
        const StopPresser stop;
        QTest::mouseClick(window.Button_Save, Qt::LeftButton);
        ASSERT_TRUE(stop.pressed());
        EXPECT_EQ(stop.what(), "Zapis wyniku do pliku");
    }
    EXPECT_EQ(dialogs.messages(), QStringList{"Operation cancelled at user's request."});
    const QStringList lines = listingLines();
    // A whole listing has 5003 lines. A stopped one is shorter but still gets its closing line, as
    // checked below.
    EXPECT_LT(lines.size(), 5000);
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_TRUE(lines.last().startsWith("Koniec ")) << lines.last().toStdString();
}

TEST_F(SqlStop, AStoppedSearchKeepsTheRowThatWasCurrent) {
    window.DBGrid_AK->setCurrentIndex(window.DBGrid_AK->model()->index(2, 1));
    {
        const StopPresser stop;
        // No row begins with this text, so the search has 5000 rows to walk and can be stopped on
        // the way. Unlike a stopped listing, it shows no message.
        window.Edit_FIND->setText("brak takiego");
        ASSERT_TRUE(stop.pressed());
        EXPECT_EQ(stop.what(), "Szukanie");
    }
    EXPECT_TRUE(dialogs.messages().isEmpty());
    EXPECT_EQ(window.Query_AK->currentRow(), 2);
    EXPECT_EQ(window.DBGrid_AK->currentIndex().row(), 2);
}

// A statement the server works on for long is cancelled on the server: the window shows the
// server's own text and the result stays closed.
TEST_F(SqlStop, StoppingAStatementTheServerRunsCancelsItThere) {
    // Neither statement ends by itself within a test: one counts a fourfold cross join, the other
    // loops a hundred billion times. They cover both buttons.
    const std::pair<QString, QPushButton*> cases[] = {
        {"SELECT COUNT(*) FROM RDB$FIELDS A, RDB$FIELDS B, RDB$FIELDS C, RDB$FIELDS D",
         window.Button_OpenSQL},
        {"EXECUTE BLOCK AS DECLARE I BIGINT = 0; BEGIN WHILE (I < 100000000000) DO I = I + 1; END",
         window.Button_SQL},
    };
    for (const auto& [sql, button] : cases) {
        SCOPED_TRACE(sql.toStdString());
        dialogs.clear();
        window.Memo_SQL->setPlainText(sql);
        {
            const StopPresser stop;
            QTest::mouseClick(button, Qt::LeftButton);
            ASSERT_TRUE(stop.pressed());
            EXPECT_EQ(stop.what(), "Serwer wykonuje polecenie");
        }
        ASSERT_EQ(dialogs.messages().size(), 1);
        EXPECT_TRUE(dialogs.messages()[0].contains("cancelled"))
            << dialogs.messages()[0].toStdString();
        EXPECT_FALSE(window.Query_AK->isOpen());
    }
    // The connection and its transaction go on.
    dialogs.clear();
    window.Memo_SQL->setPlainText("SELECT COUNT(*) FROM DUZA");
    QTest::mouseClick(window.Button_OpenSQL, Qt::LeftButton);
    EXPECT_TRUE(dialogs.messages().isEmpty());
    EXPECT_EQ(window.Query_AK->displayText(0, 0), "5000");
}

// While a statement runs on the worker thread, a table editor that grows does not fetch on the
// same connection: its rows come once the statement has ended.
TEST_F(SqlStop, AGridThatGrowsWhileTheServerRunsAStatementFetchesAfterIt) {
    TFormTablica table(database, nullptr);
    table.IBTable->setTableName("DUZA");
    table.IBTable->open();
    table.resize(500, 200);
    table.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&table));
    const qint64 before = table.IBTable->fetchCount();
    // The low window needs few rows, so plenty are left to fetch when it grows.
    ASSERT_LT(before, 100);

    // No fetch count is negative, so -1 shows that the timer never took its reading.
    qint64 whileBusy = -1;
    QTimer grow;
    grow.setInterval(0);
    int ticks = 0;
    QObject::connect(&grow, &QTimer::timeout, [&] {
        // Ticks count only once a visible window offers the button that stops the work, which
        // means the statement is running.
        for (QWidget* top : QApplication::topLevelWidgets()) {
            auto* stop = top->isVisible() ? top->findChild<QPushButton*>() : nullptr;
            if (stop == nullptr || stop->text() != QLatin1String("Przerwij")) {
                continue;
            }
            // The first tick grows the table, the ticks up to 19 give its grid time to react, and
            // the twentieth reads the count before it stops the statement.
            if (++ticks == 1) {
                table.resize(500, 1500);
            } else if (ticks == 20) {
                whileBusy = table.IBTable->fetchCount();
                grow.stop();
                stop->click();
            }
            return;
        }
    });
    LongWork::setDelay(0);
    // The timer starts before the click because the click returns only after the statement has
    // ended.
    grow.start();
    window.Memo_SQL->setPlainText(
        "EXECUTE BLOCK AS DECLARE I BIGINT = 0; BEGIN WHILE (I < 100000000000) DO I = I + 1; END");
    QTest::mouseClick(window.Button_SQL, Qt::LeftButton);
    LongWork::setDelay(LongWork::defaultDelay);
    ASSERT_EQ(ticks, 20);
    EXPECT_EQ(whileBusy, before);
    ASSERT_EQ(dialogs.messages().size(), 1);
    EXPECT_TRUE(dialogs.messages()[0].contains("cancelled")) << dialogs.messages()[0].toStdString();
    // The postponed fetch needs one more turn of the event loop.
    QApplication::processEvents();
    EXPECT_GT(table.IBTable->fetchCount(), before);
}
