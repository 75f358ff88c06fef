#include "db/Database.h"
#include "db/Progress.h"
#include "db/Table.h"
#include "db/Transaction.h"
#include "db/TransactionControl.h"
#include "text/SystemCodePage.h"

#include "../support/TestDatabase.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

// Three thousand rows: far enough down that reading up to a row again would read thousands.
// GRUPA repeats and is NULL in every other row; PARY has a key of two columns.
const QStringList rows{
    "CREATE TABLE WIERSZE (ID INTEGER NOT NULL PRIMARY KEY, GRUPA INTEGER, NAZWA VARCHAR(20))",
    "EXECUTE BLOCK AS DECLARE I INTEGER = 1; BEGIN WHILE (I <= 3000) DO BEGIN "
    "INSERT INTO WIERSZE VALUES (:I, IIF(MOD(:I, 2) = 0, NULL, MOD(:I * 13, 50)), "
    "'wiersz ' || :I); I = I + 1; END END",
    "CREATE TABLE PARY (A VARCHAR(5) NOT NULL, B INTEGER NOT NULL, C INTEGER, PRIMARY KEY (A, B))",
    "EXECUTE BLOCK AS DECLARE I INTEGER = 1; BEGIN WHILE (I <= 1500) DO BEGIN "
    "INSERT INTO PARY VALUES (IIF(MOD(:I, 3) = 0, 'x', IIF(MOD(:I, 3) = 1, 'Y', 'y')), :I, "
    "MOD(:I, 4)); I = I + 1; END END",
    "CREATE TABLE BEZ_KLUCZA (ID INTEGER, NAZWA VARCHAR(20))",
    "EXECUTE BLOCK AS DECLARE I INTEGER = 1; BEGIN WHILE (I <= 3000) DO BEGIN "
    "INSERT INTO BEZ_KLUCZA VALUES (:I, 'wiersz ' || :I); I = I + 1; END END",
};

class Reposition : public testing::Test {
protected:
    Reposition() {
        database.setDefaultTransaction(&shared);
        database.setParameters(db.parameters());
        database.setDatabaseName(db.name());
        database.connect();
    }

    std::unique_ptr<Table> open(const QString& name) {
        auto table = std::make_unique<Table>(database);
        table->setTableName(name);
        table->open();
        return table;
    }

    TransactionControl& control() { return database.transactionControl(); }

    static QString current(const Table& table, int column = 0) {
        return table.valueText(table.currentRow(), column);
    }

    // The first column of every row, the rows before those held read first.
    static QStringList all(Table& table) {
        table.fetchRowsBefore();
        table.fetchAll();
        QStringList values;
        for (int row = 0; row < table.rowCount(); ++row) {
            values << table.valueText(row, 0) + '/' + table.valueText(row, 1);
        }
        return values;
    }

    TestDatabase db{rows};
    Database database{testLibrary(), systemCodec(QLocale(QLocale::Polish))};
    Transaction shared{database, Transaction::sharedParameterBlock()};
};

// Each way the transaction ends or rewinds, and Refresh, on a row far down: the select starts
// from the row's key, so a row or two is read, not the thousands above it; those come when the
// user goes above it.
TEST_F(Reposition, EveryWayBackToAFarRowReadsFromItsKey) {
    struct Case {
        const char* name;
        std::function<void(TransactionControl&, Table&)> act;
        bool changeStays;
    };
    const Case cases[] = {
        {"Zatwierdź", [](TransactionControl& control, Table&) { control.commit(); }, true},
        {"Wycofaj", [](TransactionControl& control, Table&) { control.rollback(); }, false},
        {"Cofnij", [](TransactionControl& control, Table&) { control.undo(); }, false},
        {"Odśwież", [](TransactionControl&, Table& table) { table.refresh(); }, true},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        auto table = open("WIERSZE");
        table->moveTo(2800);
        const QString before = current(*table, 2);
        const QString changed = QStringLiteral("zmieniony: ") + each.name;
        table->setText(2, changed);
        table->post();
        each.act(control(), *table);
        EXPECT_EQ(current(*table), "2801");
        EXPECT_EQ(current(*table, 2), each.changeStays ? changed : before);
        EXPECT_LE(table->fetchCount(), 2);
        EXPECT_TRUE(table->hasRowsBefore());
        EXPECT_FALSE(table->isFirst());

        table->prior();
        EXPECT_EQ(current(*table), "2800");
        EXPECT_EQ(table->currentRow(), 2799);
        EXPECT_FALSE(table->hasRowsBefore());
        EXPECT_EQ(table->valueText(0, 0), "1");
        control().rollback();
    }
}

// The rows before and after the key together are the rows of a select from the start, in the
// same order: ascending and descending, through NULLs, on a text column and a key of two
// columns, with a filter.
TEST_F(Reposition, TheRowsFromTheKeyAndBeforeItAreTheWholeOrder) {
    struct Case {
        const char* table;
        int orderColumn;
        bool descending;
        QString condition;
    };
    const Case cases[] = {
        {"WIERSZE", -1, false, {}}, {"WIERSZE", 1, false, {}},
        {"WIERSZE", 1, true, {}},   {"WIERSZE", 2, true, {}},
        {"PARY", -1, false, {}},    {"PARY", 2, true, {}},
        {"PARY", 0, true, {}},      {"WIERSZE", 1, false, "MOD(ID, 3) = 0"},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(std::string(each.table) + " " + std::to_string(each.orderColumn) +
                     (each.descending ? " DESC " : " ") + each.condition.toStdString());
        auto table = open(each.table);
        if (!each.condition.isEmpty()) {
            table->filterRows({{}, each.condition});
        }
        if (each.orderColumn >= 0) {
            table->orderBy({each.orderColumn, each.descending});
        }
        const QStringList whole = all(*table);
        const int count = static_cast<int>(whole.size());
        for (int position : {1, 150, 700, 1200, count / 2, count - 200, count - 1}) {
            if (position >= count) {
                continue;
            }
            SCOPED_TRACE(position);
            table->first();
            table->moveTo(position);
            table->refresh();
            EXPECT_EQ(table->valueText(table->currentRow(), 0) + '/' +
                          table->valueText(table->currentRow(), 1),
                      whole[position]);
            EXPECT_EQ(all(*table), whole);
        }
    }
}

// A row another connection deleted meanwhile gives way to the next one; at the end, to the one
// before it.
TEST_F(Reposition, ARowDeletedMeanwhileGivesWayToItsNeighbour) {
    auto table = open("WIERSZE");
    SecondConnection other(db);
    table->moveTo(2800);
    other.execute("DELETE FROM WIERSZE WHERE ID = 2801");
    other.commit();
    control().commit();
    EXPECT_EQ(current(*table), "2802");
    table->prior();
    EXPECT_EQ(current(*table), "2800");

    table->last();
    other.execute("DELETE FROM WIERSZE WHERE ID = 3000");
    other.commit();
    control().commit();
    EXPECT_EQ(current(*table), "2999");
    EXPECT_FALSE(table->hasRowsBefore());
    EXPECT_EQ(table->currentRow(), 2997);
}

// Changes of the row in editing outlive a transaction a statement ended behind it, laid over the
// row as it is now, far down too.
TEST_F(Reposition, ARowInEditingStaysInEditingAtItsKey) {
    auto table = open("WIERSZE");
    table->moveTo(2500);
    table->setText(2, "w edycji");
    database.execute("COMMIT");
    control().restartIfEnded();
    EXPECT_EQ(table->state(), Dataset::State::Edit);
    EXPECT_EQ(current(*table), "2501");
    EXPECT_EQ(current(*table, 2), "w edycji");
    EXPECT_LE(table->fetchCount(), 2);
    table->post();
    EXPECT_EQ(SecondConnection(db).column("SELECT NAZWA FROM WIERSZE WHERE ID = 2501"),
              QStringList{"wiersz 2501"});
    control().commit();
    EXPECT_EQ(SecondConnection(db).column("SELECT NAZWA FROM WIERSZE WHERE ID = 2501"),
              QStringList{"w edycji"});
}

// A change of the sorted column that Wycofaj or Cofnij takes back moves the row back: it is found
// at its place in the order as stored now, not at the key it had.
TEST_F(Reposition, ARowMovedBackByTheRollbackIsFoundAtItsStoredPlace) {
    for (const bool undo : {false, true}) {
        SCOPED_TRACE(undo ? "Cofnij" : "Wycofaj");
        auto table = open("WIERSZE");
        table->orderBy({2, false});
        table->moveTo(2500);
        const QString id = current(*table);
        const QString name = current(*table, 2);
        table->setText(2, "zzz");
        table->post();
        if (undo) {
            control().undo();
        } else {
            control().rollback();
        }
        EXPECT_EQ(current(*table), id);
        EXPECT_EQ(current(*table, 2), name);
        EXPECT_TRUE(table->hasRowsBefore());
    }
}

// First runs the select from the start rather than read every row above the key.
TEST_F(Reposition, FirstStartsOverInsteadOfReadingTheRowsAbove) {
    auto table = open("WIERSZE");
    table->moveTo(2900);
    control().commit();
    ASSERT_TRUE(table->hasRowsBefore());
    table->first();
    EXPECT_EQ(current(*table), "1");
    EXPECT_FALSE(table->hasRowsBefore());
    EXPECT_LE(table->fetchCount(), 2);
}

// Without a primary key nothing places a row for certain: the rows are read again up to it,
// counted, and "Przerwij" stops the reading with the rows read so far, the commit done.
TEST_F(Reposition, WithoutAKeyTheRowsAreReadAgainAndCanBeStopped) {
    auto table = open("BEZ_KLUCZA");
    table->moveTo(2800);
    qint64 reported = 0;
    table->setProgress([&](qint64 done) { reported = done; });
    control().commit();
    EXPECT_EQ(current(*table), "2801");
    EXPECT_GE(reported, 2800);

    table->setText(1, "zatwierdzony");
    table->post();
    table->setProgress([](qint64 done) {
        if (done >= 500) {
            throw WorkCancelled();
        }
    });
    control().commit();
    EXPECT_EQ(table->currentRow(), table->rowCount() - 1);
    EXPECT_LT(table->rowCount(), 2800);
    EXPECT_EQ(SecondConnection(db).column("SELECT NAZWA FROM BEZ_KLUCZA WHERE ID = 2801"),
              QStringList{"zatwierdzony"});
}

} // namespace
