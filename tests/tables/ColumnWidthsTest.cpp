/*
 * Measures the columns the table window's grid lays out for one table with many field types. The
 * fixture connects a Database to a freshly made test database; the tests open TFormTablica on it,
 * let the grid size its columns, and compare those widths with the grid's own font metrics, so the
 * limits follow the font instead of being fixed pixel counts. A last part feeds two queries
 * through one DatasetModel into a bare DataGrid to see the widths follow a changed result.
 */
#include "ui/ColumnWidths.h"
#include "db/Database.h"
#include "db/Query.h"
#include "db/Table.h"
#include "db/Transaction.h"
#include "tables/frm_Tablica.h"
#include "text/SystemCodePage.h"
#include "ui/DataGrid.h"
#include "ui/DatasetModel.h"
#include "ui/Navigator.h"

#include "../support/ScriptedDialogs.h"
#include "../support/TestDatabase.h"

#include <QHeaderView>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <memory>

namespace {

// The tests address some columns by position: S must stay at index 0 and W at index 12. The last
// column has a 25-character name over a one-character value, so its heading and not its value
// decides how wide it must be.
const QStringList types{
    "CREATE TABLE TYPY (S SMALLINT, I INTEGER, B BIGINT, N NUMERIC(18,4), N2 NUMERIC(4,2), "
    "F DOUBLE PRECISION, D DATE, TM TIME, TS TIMESTAMP, C CHAR(5), CODE CHAR(5), V VARCHAR(12), "
    "W VARCHAR(200), M BLOB SUB_TYPE TEXT, L BOOLEAN, NAZWA_DLUZSZA_NIZ_WARTOSC CHAR(1))",
    "INSERT INTO TYPY VALUES (-12345, 1234567890, 123456789012345, 12345678901234.5678, 12.34, "
    "3.14159265, '2013-12-28', '23:58:58', '2013-12-28 23:58:58', 'ABCDE', 'PL-KR', 'Kraków-Nowa', "
    "'" +
        QString(200, 'w') + "', 'tekst', TRUE, 'T')",
};

class ColumnWidths : public testing::Test {
protected:
    // The body runs once all members exist, so it may hand the connection a pointer to `shared`,
    // which is declared last. On the way out the transaction goes first, then the connection, then
    // the test database.
    ColumnWidths() {
        database.setDefaultTransaction(&shared);
        database.setParameters(db.parameters());
        database.setDatabaseName(db.name());
    }

    // The space the cell's text has: the column less the delegate's margins.
    static int textSpace(const QTableView& grid, int column) {
        // Qt's item delegates keep the style's focus margin plus one pixel on each side: with a
        // margin of 2, a column of 100 pixels leaves 100 - 2 * 3 = 94 for text.
        const int margin =
            grid.style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &grid) + 1;
        return grid.columnWidth(column) - 2 * margin;
    }

    ScriptedDialogs dialogs;
    TestDatabase db{types};
    Database database{testLibrary(), systemCodec(QLocale(QLocale::Polish))};
    Transaction shared{database, Transaction::sharedParameterBlock()};
};

} // namespace

TEST_F(ColumnWidths, TypicalValuesShowWholeAtTheDesignedWindowSize) {
    TFormTablica window(database, nullptr);
    // A fixed Polish format keeps the expected texts, such as the decimal comma, independent of
    // the machine's locale.
    window.IBTable->setValueFormat(ValueFormat::forLocale(QLocale(QLocale::Polish)));
    window.IBTable->setTableName("TYPY");
    window.IBTable->open();
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // The viewport bound in the loop depends on the window's size, so a changed design stops the
    // test.
    ASSERT_EQ(window.size(), QSize(493, 144));

    DataGrid& grid = *window.DBGrid;
    const QFontMetrics metrics(grid.font());
    const int capital = metrics.horizontalAdvance(QLatin1Char('W'));
    struct Case {
        QString column;
        QString shown;
    };
    // W is left out because its value is meant to be cut; it has its own check after the loop.
    const std::vector<Case> cases{
        {"S", "-12345"},
        {"I", "1234567890"},
        {"B", "123456789012345"},
        {"N", "12345678901234,5678"},
        {"N2", "12,34"},
        {"F", "3,14159265"},
        {"D", "28.12.2013"},
        {"TM", "23:58:58"},
        {"TS", "28.12.2013 23:58:58"},
        {"C", "ABCDE"},
        {"CODE", "PL-KR"},
        {"V", "Kraków-Nowa"},
        {"M", "(WIDEMEMO)"},
        {"L", "True"},
        {"NAZWA_DLUZSZA_NIZ_WARTOSC", "T"},
    };
    for (const Case& c : cases) {
        int column = 0;
        while (window.IBTable->fields()[column].name() != c.column) {
            ++column;
        }
        EXPECT_EQ(window.DataSource1->index(0, column).data().toString(), c.shown)
            << c.column.toStdString();
        EXPECT_GE(textSpace(grid, column), metrics.horizontalAdvance(c.shown))
            << c.column.toStdString();
        EXPECT_GE(grid.columnWidth(column), grid.horizontalHeader()->sectionSizeHint(column))
            << c.column.toStdString();
        // Scrolled to, the column fits the window as designed.
        EXPECT_LE(grid.columnWidth(column), grid.viewport()->width()) << c.column.toStdString();
    }
    // A long text column starts at about forty characters, not at its declared two hundred.
    const int wide = 12;
    ASSERT_EQ(window.IBTable->fields()[wide].name(), "W");
    // Bounded from both sides: with 40 characters, digits of 7 pixels and a W of 11, the text
    // space must be at least 280 and below 440.
    EXPECT_GE(textSpace(grid, wide), metrics.horizontalAdvance(QString(maximumCharacters, '0')));
    EXPECT_LT(textSpace(grid, wide), maximumCharacters * capital);
}

TEST_F(ColumnWidths, DatesAndTimesAreNeverCutWhateverTheFormat) {
    const QLocale polish(QLocale::Polish);
    const std::vector<ValueFormat> formats{
        ValueFormat::forLocale(polish),
        {polish, "dddd, d MMMM yyyy", "HH:mm:ss"},
        {QLocale(QLocale::English), "MMM d, yyyy", "h:mm:ss AP"},
    };
    for (const ValueFormat& format : formats) {
        // A new window for each format, so no width measured under the previous one carries over.
        TFormTablica window(database, nullptr);
        window.IBTable->setValueFormat(format);
        window.IBTable->setTableName("TYPY");
        window.IBTable->open();
        window.show();
        const QFontMetrics metrics(window.DBGrid->font());
        for (const int column : {7, 8, 9}) {
            const QString shown = window.DataSource1->index(0, column).data().toString();
            EXPECT_GE(textSpace(*window.DBGrid, column), metrics.horizontalAdvance(shown))
                << shown.toStdString();
        }
    }
}

TEST_F(ColumnWidths, UserWidthsSurviveARefreshAndNewColumnsGetTheirOwn) {
    TFormTablica window(database, nullptr);
    window.IBTable->setTableName("TYPY");
    window.IBTable->open();
    window.show();
    DataGrid& grid = *window.DBGrid;
    // 200 stands for a width the user dragged. It must exceed what S gets by itself, or the check
    // after reopening could not tell the two apart.
    grid.setColumnWidth(0, 200);
    QTest::mouseClick(window.DBNavigator1->button(Navigator::Refresh), Qt::LeftButton);
    EXPECT_EQ(grid.columnWidth(0), 200);
    // Closed and opened again, the columns start afresh.
    window.IBTable->close();
    window.IBTable->open();
    EXPECT_LT(grid.columnWidth(0), 200);

    // A result with other columns in their place, as in an SQL window.
    Query query(database);
    DatasetModel model(query);
    DataGrid results;
    results.setDatasetModel(&model);
    // Both queries name their column K, so the name cannot tell them apart; the type and length
    // behind it must, SMALLINT first and VARCHAR(200) second.
    query.setSql("SELECT S AS K FROM TYPY");
    query.open();
    const int narrow = results.columnWidth(0);
    query.close();
    query.setSql("SELECT W AS K FROM TYPY");
    query.open();
    EXPECT_GT(results.columnWidth(0), narrow);
}
