#include "db/Database.h"
#include "db/Table.h"
#include "db/Transaction.h"
#include "text/SystemCodePage.h"
#include "ui/DataGrid.h"
#include "ui/DatasetModel.h"

#include "../support/TestDatabase.h"

#include <QApplication>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

constexpr int rows = 5000;

const QStringList numbers{
    "CREATE TABLE LICZBY (ID INTEGER NOT NULL PRIMARY KEY, T VARCHAR(20))",
    QStringLiteral("EXECUTE BLOCK AS DECLARE I INTEGER = 0; BEGIN WHILE (I < %1) DO BEGIN "
                   "INSERT INTO LICZBY VALUES (:I, 'wiersz ' || :I); I = I + 1; END END")
        .arg(rows),
};

// A grid over a table of 5000 rows, and what its model was told.
class DatasetViews : public testing::Test {
protected:
    DatasetViews() {
        database.setDefaultTransaction(&shared);
        database.setParameters(db.parameters());
        database.setDatabaseName(db.name());
        table.setTableName("LICZBY");
        table.open();
        grid.setDatasetModel(&model);
        grid.resize(300, 200);
        grid.show();
        QApplication::processEvents();
    }

    // Rows of each insert the model announced since the spy started.
    static std::vector<int> insertedBlocks(const QSignalSpy& spy) {
        std::vector<int> blocks;
        for (const QList<QVariant>& call : spy) {
            blocks.push_back(call.at(2).toInt() - call.at(1).toInt() + 1);
        }
        return blocks;
    }

    TestDatabase db{numbers};
    Database database{testLibrary(), systemCodec(QLocale(QLocale::Polish))};
    Transaction shared{database, Transaction::sharedParameterBlock()};
    Table table{database};
    DatasetModel model{table};
    DataGrid grid;
};

} // namespace

TEST_F(DatasetViews, AWalkOnHoldReachesTheViewsOnceWhenItEnds) {
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy moved(&table, &Dataset::currentRowChanged);
    const int shownBefore = model.rowCount();
    {
        const Dataset::ViewsOnHold outer(table);
        const Dataset::ViewsOnHold inner(table);
        table.first();
        while (!table.isLast()) {
            table.next();
            ASSERT_EQ(model.rowCount(), shownBefore);
        }
    }
    EXPECT_EQ(insertedBlocks(inserted), std::vector<int>{rows - shownBefore});
    EXPECT_EQ(moved.count(), 1);
    EXPECT_EQ(model.rowCount(), rows);
    EXPECT_EQ(grid.currentIndex().row(), rows - 1);
}

TEST_F(DatasetViews, LastRefreshAndAFailedWalkReportInBlocks) {
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    table.last();
    EXPECT_EQ(insertedBlocks(inserted).size(), 1u);
    EXPECT_EQ(grid.currentIndex().row(), rows - 1);

    table.moveTo(3000);
    const QString id = table.valueText(3000, 0);
    inserted.clear();
    table.refresh();
    // Far down, the rows come again from the current row's key, the rows above it left unread:
    // the views hear of that row when the hold ends, then the grid asks for a screenful of its
    // own below it.
    EXPECT_LE(insertedBlocks(inserted).size(), 3u);
    EXPECT_EQ(table.valueText(table.currentRow(), 0), id);
    EXPECT_TRUE(table.hasRowsBefore());
    EXPECT_EQ(grid.currentIndex().row(), table.currentRow());

    // A hold ends with its scope when the walk fails, and the views catch up.
    table.first();
    try {
        const Dataset::ViewsOnHold hold(table);
        table.moveTo(4000);
        throw std::runtime_error("walk failed");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(model.rowCount(), table.rowCount());
    EXPECT_EQ(grid.currentIndex().row(), 4000);
}

TEST_F(DatasetViews, MovingPastTheFetchedRowsReadsAhead) {
    // Without a grid, which would fetch a screenful of its own as it scrolls.
    Table alone(database);
    alone.setTableName("LICZBY");
    alone.open();
    DatasetModel aloneModel(alone);
    const int fetched = alone.rowCount();
    alone.moveTo(fetched - 1);
    QSignalSpy inserted(&aloneModel, &QAbstractItemModel::rowsInserted);
    alone.next();
    alone.next();
    ASSERT_EQ(inserted.count(), 1);
    EXPECT_GT(insertedBlocks(inserted)[0], 2);
    EXPECT_EQ(alone.currentRow(), fetched + 1);
}
