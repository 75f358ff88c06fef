#include "db/Database.h"
#include "db/DatabaseError.h"
#include "db/Progress.h"
#include "db/Query.h"
#include "db/RowMemoryBudget.h"
#include "db/RowStore.h"
#include "db/Table.h"
#include "db/Transaction.h"
#include "db/TransactionControl.h"
#include "text/SystemCodePage.h"

#include "../support/TestDatabase.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

// Rows of about 230 bytes: 4.6 MB in all, of which a budget of 2 MB holds less than half, but
// more than the rows always kept around the current one.
// SKLAD repeats, for an order by a column that is not unique; every tenth row has a memo.
const QStringList rows{
    "CREATE TABLE DUZO (ID INTEGER NOT NULL PRIMARY KEY, SKLAD INTEGER, OPIS VARCHAR(200), "
    "NOTATKA BLOB SUB_TYPE TEXT)",
    "EXECUTE BLOCK AS DECLARE I INTEGER = 1; BEGIN WHILE (I <= 20000) DO BEGIN "
    "INSERT INTO DUZO VALUES (:I, MOD(:I * 7, 100), 'opis ' || :I || ' ' || RPAD('', 150, 'x'), "
    "IIF(MOD(:I, 10) = 0, 'notatka ' || :I, NULL)); I = I + 1; END END",
    "CREATE TABLE DUZO_BEZ_KLUCZA (ID INTEGER, OPIS VARCHAR(200))",
    "INSERT INTO DUZO_BEZ_KLUCZA SELECT ID, OPIS FROM DUZO",
};

constexpr size_t budget = 2 << 20;

class BudgetGuard {
public:
    explicit BudgetGuard(size_t bytes) { RowMemoryBudget::setBytes(bytes); }
    ~BudgetGuard() { RowMemoryBudget::setBytes(0); }
    BudgetGuard(const BudgetGuard&) = delete;
    BudgetGuard& operator=(const BudgetGuard&) = delete;
};

class RowBudget : public testing::Test {
protected:
    RowBudget() {
        database.setDefaultTransaction(&shared);
        database.setParameters(db.parameters());
        database.setDatabaseName(db.name());
        database.connect();
    }

    std::unique_ptr<Dataset> open(const QString& source, const std::function<void(Table&)>& set) {
        std::unique_ptr<Dataset> dataset;
        if (source.startsWith("SELECT")) {
            auto query = std::make_unique<Query>(database);
            query->setSql(source);
            dataset = std::move(query);
        } else {
            auto table = std::make_unique<Table>(database);
            table->setTableName(source);
            table->open();
            if (set) {
                set(*table);
            }
            return table;
        }
        dataset->open();
        return dataset;
    }

    // The first column of every row of a select, as the server gives them.
    QStringList serverColumn(const QString& sql) { return SecondConnection(db).column(sql); }

    static QString current(const Dataset& dataset) {
        return dataset.valueText(dataset.currentRow(), 0);
    }

    TestDatabase db{rows};
    Database database{testLibrary(), systemCodec(QLocale(QLocale::Polish))};
    Transaction shared{database, Transaction::sharedParameterBlock()};
};

// The last row, then every row back to the first one by one: the rows held stay within the
// budget all the way, and the rows read back are the select's rows in its order. Rows with an
// order key come back from it; others by running the select again, which the dataset says once.
TEST_F(RowBudget, TheLastRowAndBackStayWithinTheBudgetAndReadTheSameRows) {
    struct Case {
        const char* name;
        QString source;
        std::function<void(Table&)> set;
        QString expected;
        bool keyed;
    };
    const Case cases[] = {
        {"tabela z kluczem", "DUZO", {}, "SELECT ID FROM DUZO ORDER BY ID", true},
        {"sortowana malejąco po kolumnie z powtórzeniami", "DUZO",
         [](Table& table) {
             table.orderBy({1, true});
         },
         "SELECT ID FROM DUZO ORDER BY SKLAD DESC, ID", true},
        {"z filtrem", "DUZO",
         [](Table& table) {
             table.filterRows({{}, "MOD(ID, 3) > 0"});
         },
         "SELECT ID FROM DUZO WHERE MOD(ID, 3) > 0 ORDER BY ID", true},
        {"tabela bez klucza", "DUZO_BEZ_KLUCZA", {}, "SELECT ID FROM DUZO_BEZ_KLUCZA", false},
        {"zapytanie",
         "SELECT ID, OPIS FROM DUZO ORDER BY ID",
         {},
         "SELECT ID FROM DUZO ORDER BY ID",
         false},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        const QStringList expected = serverColumn(each.expected);
        const BudgetGuard guard(budget);
        auto dataset = open(each.source, each.set);
        QSignalSpy notKept(dataset.get(), &Dataset::rowsNotKept);
        size_t peak = 0;
        dataset->last();
        peak = dataset->rowMemory();
        EXPECT_EQ(current(*dataset), expected.last());
        EXPECT_TRUE(dataset->hasRowsBefore());
        EXPECT_LT(dataset->rowCount(), expected.size() * 3 / 4);

        QStringList walked{current(*dataset)};
        while (!dataset->isFirst()) {
            dataset->prior();
            walked.prepend(current(*dataset));
            peak = std::max(peak, dataset->rowMemory());
        }
        EXPECT_EQ(walked, expected);
        EXPECT_LE(peak, budget);
        EXPECT_EQ(notKept.count(), each.keyed ? 0 : 1);

        // And down again, past the rows let go of at the end.
        dataset->moveTo(expected.size() / 2);
        EXPECT_EQ(current(*dataset), expected[expected.size() / 2]);
        dataset->last();
        EXPECT_EQ(current(*dataset), expected.last());
        EXPECT_LE(dataset->rowMemory(), budget);
        dataset->first();
        EXPECT_EQ(current(*dataset), expected.first());
    }
}

// Rows without a key are read back up to the row held next to them, found by its identity: a
// row deleted meanwhile, by another connection in the rows let go of or by the user in those
// held, shifts no row in or out.
TEST_F(RowBudget, RowsWithoutAKeyComeBackByTheirIdentityAfterDeletes) {
    const BudgetGuard guard(budget);
    auto table = open("DUZO_BEZ_KLUCZA", {});
    table->last();
    SecondConnection other(db);
    other.execute("DELETE FROM DUZO_BEZ_KLUCZA WHERE ID IN (5, 2500)");
    other.commit();
    QStringList walked{current(*table)};
    while (!table->isFirst()) {
        table->prior();
        walked.prepend(current(*table));
    }
    EXPECT_TRUE(walked == serverColumn("SELECT ID FROM DUZO_BEZ_KLUCZA")) << walked.size();

    table->moveTo(3);
    table->deleteRow();
    other.execute("DELETE FROM DUZO_BEZ_KLUCZA WHERE ID = 19990");
    other.commit();
    walked = QStringList{current(*table)};
    while (!table->isLast()) {
        table->next();
        walked << current(*table);
    }
    EXPECT_EQ(walked.first(), "6");
    // The user's own delete is not committed: the second connection still sees the row.
    QStringList after = serverColumn("SELECT ID FROM DUZO_BEZ_KLUCZA");
    after.removeOne("4");
    const QStringList expected = after.mid(3);
    for (int i = 0; i < std::min(walked.size(), expected.size()); ++i) {
        ASSERT_EQ(walked[i], expected[i]) << i;
    }
    EXPECT_EQ(walked.size(), expected.size());
}

// A change posted to a row that then went out of memory is there when the row comes back, and
// the memo of a row read back opens: its blob identifier is the one stored now.
TEST_F(RowBudget, RowsReadBackKeepTheirChangesAndTheirBlobs) {
    const BudgetGuard guard(budget);
    auto table = open("DUZO", {});
    table->moveTo(9);
    table->setText(2, "zmieniony");
    table->post();
    table->last();
    EXPECT_TRUE(table->hasRowsBefore());
    while (!table->isFirst()) {
        table->moveTo(table->currentRow() - 1000);
    }
    table->moveTo(9);
    EXPECT_EQ(current(*table), "10");
    EXPECT_EQ(table->valueText(9, 2), "zmieniony");
    EXPECT_EQ(table->readBlob(9, 3), "notatka 10");
    EXPECT_EQ(table->readBlob(19, 3), "notatka 20");
}

// A row being edited stays, and so do the rows near it, however far the dataset reads on.
TEST_F(RowBudget, TheCurrentRowAndItsNeighboursAreNeverLetGo) {
    const BudgetGuard guard(budget);
    auto table = open("DUZO", {});
    table->moveTo(5000);
    table->setText(2, "w edycji");
    table->fetchMore(15000);
    EXPECT_EQ(table->state(), Dataset::State::Edit);
    EXPECT_EQ(current(*table), "5001");
    EXPECT_EQ(table->valueText(table->currentRow(), 2), "w edycji");
    table->post();
    table->moveTo(table->rowCount() - 1);
    EXPECT_TRUE(table->hasRowsBefore());
    EXPECT_LE(table->rowMemory(), budget);
}

// A new row sits where it was inserted, not where its key puts it: it gives no key to read rows
// back by, and once let go of it comes back where the order puts it, once.
TEST_F(RowBudget, ANewRowLetGoOfComesBackWhereItsKeyPutsIt) {
    const BudgetGuard guard(budget);
    auto table = open("DUZO", {});
    table->moveTo(1000);
    table->insert();
    table->setText(0, "30000");
    table->post();
    table->moveTo(15000);
    EXPECT_TRUE(table->hasRowsBefore());
    QStringList walked{current(*table)};
    for (int step = 0; step < 30000 && !table->isFirst(); ++step) {
        table->prior();
        walked.prepend(current(*table));
    }
    ASSERT_TRUE(table->isFirst());
    EXPECT_EQ(walked.first(), "1");
    EXPECT_EQ(walked.count("30000"), 0);
    table->last();
    EXPECT_EQ(current(*table), "30000");
    table->prior();
    EXPECT_EQ(current(*table), "20000");
}

// Refresh far down reads from the row's key; going up from there, or with the last row gone,
// the right row is current. Without a key, Refresh and Zatwierdź read up to the row within the
// budget.
TEST_F(RowBudget, RefreshFarDownKeepsTheRowWhenGoingUpOrAtTheEnd) {
    const BudgetGuard guard(budget);
    auto table = open("DUZO", {});
    table->moveTo(15000);
    table->refresh();
    table->prior();
    EXPECT_EQ(current(*table), "15000");

    // Without a key, the rows are read up to the row again, within the budget too.
    auto keyless = open("DUZO_BEZ_KLUCZA", {});
    keyless->moveTo(15000);
    keyless->refresh();
    EXPECT_EQ(current(*keyless), "15001");
    EXPECT_LE(keyless->rowMemory(), budget);
    database.transactionControl().commit();
    EXPECT_EQ(current(*keyless), "15001");
    EXPECT_LE(keyless->rowMemory(), budget);
    keyless->prior();
    EXPECT_EQ(current(*keyless), "15000");

    table->last();
    SecondConnection other(db);
    other.execute("DELETE FROM DUZO WHERE ID = 20000");
    other.commit();
    table->refresh();
    EXPECT_EQ(current(*table), "19999");
    EXPECT_LE(table->rowMemory(), budget);
}

// Reading the rows below again, stopped on the way or refused because the table changed, leaves
// them to be read: no row comes twice, and a select of other columns is an error, not rows
// laid out wrong.
TEST_F(RowBudget, ReadingTheRowsBelowAgainStoppedOrRefusedLeavesThemToRead) {
    const BudgetGuard guard(budget);
    auto table = open("DUZO_BEZ_KLUCZA", {});
    table->last();
    while (!table->isFirst()) {
        table->moveTo(table->currentRow() - 1000);
    }
    int reported = 0;
    table->setProgress([&](qint64) {
        if (++reported == 2) {
            throw WorkCancelled();
        }
    });
    table->last();
    table->setProgress({});
    table->first();
    QStringList walked{current(*table)};
    while (!table->isLast()) {
        table->next();
        walked << current(*table);
    }
    EXPECT_TRUE(walked == serverColumn("SELECT ID FROM DUZO_BEZ_KLUCZA")) << walked.size();

    while (!table->isFirst()) {
        table->moveTo(table->currentRow() - 1000);
    }
    {
        SecondConnection other(db);
        other.execute("ALTER TABLE DUZO_BEZ_KLUCZA DROP OPIS");
        other.commit();
    }
    EXPECT_THROW(table->last(), DatabaseError);
}

// The row store gives back a block once no row lives in it, whichever end the rows go from.
TEST(RowStoreBlocks, RowsLetGoGiveTheirMemoryBack) {
    RowStore store({4, 0});
    const QByteArray text(500, 'x');
    for (int row = 0; row < 5000; ++row) {
        store.insert(row, {QByteArray(4, char(row % 100)), text + QByteArray::number(row)});
    }
    const size_t full = store.memoryUsed();
    store.dropFront(2000);
    store.dropBack(2000);
    store.replace(0, {std::nullopt, QByteArray("nowy")});
    EXPECT_LT(store.memoryUsed(), full / 2);
    ASSERT_EQ(store.size(), 1000);
    EXPECT_TRUE(store.isNull(0, 0));
    EXPECT_EQ(store.value(0, 1), "nowy");
    EXPECT_EQ(store.value(1, 1), text + "2001");
    EXPECT_EQ(store.value(999, 1), text + "2999");
    store.remove(500);
    EXPECT_EQ(store.value(500, 1), text + "2501");
}

} // namespace
