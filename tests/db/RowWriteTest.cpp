#include "db/Database.h"
#include "db/Table.h"
#include "db/Transaction.h"
#include "db/TransactionControl.h"
#include "text/SystemCodePage.h"

#include "../support/Firebird4Fixtures.h"
#include "../support/TestDatabase.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace {

// A trigger that trims, a computed column, a default and a blob: what the server stores differs
// from what was sent, and a post shows what it stored.
const QStringList notes{
    "CREATE TABLE NOTY (ID INTEGER NOT NULL PRIMARY KEY, NAZWA VARCHAR(20), "
    "DUZE COMPUTED BY (UPPER(NAZWA)), STAN CHAR(1) DEFAULT 'N', NOTA BLOB SUB_TYPE TEXT)",
    "CREATE TRIGGER NOTY_PRZYCINA FOR NOTY BEFORE INSERT OR UPDATE AS "
    "BEGIN NEW.NAZWA = TRIM(NEW.NAZWA); END",
    "INSERT INTO NOTY (ID, NAZWA) VALUES (1, 'jeden')",
};

// Every server, so that each answers a write with RETURNING its own way (a cursor on 5.0).
class RowWrite : public ServerTest {
protected:
    void SetUp() override {
        ServerTest::SetUp();
        if (IsSkipped()) {
            return;
        }
        db.emplace(notes, GetParam().options());
        database.setDefaultTransaction(&shared);
        database.setParameters(db->parameters());
        database.setDatabaseName(db->name());
        database.connect();
        table.setTableName("NOTY");
        table.open();
    }

    QString current(int column) const { return table.valueText(table.currentRow(), column); }

    std::optional<TestDatabase> db;
    Database database{testLibrary(), systemCodec(QLocale(QLocale::Polish))};
    Transaction shared{database, Transaction::sharedParameterBlock()};
    Table table{database};
};

INSTANTIATE_TEST_SUITE_P(On, RowWrite, testing::ValuesIn(everyServer()), serverName);

} // namespace

TEST_P(RowWrite, PostsShowTheRowAsStoredAndARowGoneIsAnError) {
    table.setText(1, "  nowa  ");
    table.setBlob(4, QByteArray("notatka"));
    table.post();
    EXPECT_EQ(current(1), "nowa");
    EXPECT_EQ(current(2), "NOWA");
    EXPECT_EQ(table.readBlob(table.currentRow(), 4), "notatka");

    table.append();
    table.setText(0, "2");
    table.setText(1, " dwa ");
    table.post();
    EXPECT_EQ(current(1), "dwa");
    EXPECT_EQ(current(2), "DWA");
    EXPECT_EQ(current(3), "N");

    // The same statements serve the next posts, also after a commit.
    database.transactionControl().commit();
    table.first();
    table.setText(1, "znowu");
    table.post();
    EXPECT_EQ(current(2), "ZNOWU");
    EXPECT_EQ(table.readBlob(table.currentRow(), 4), "notatka");
    database.transactionControl().commit();

    SecondConnection other(*db);
    other.execute("DELETE FROM NOTY");
    other.commit();
    table.setText(1, "trzy");
    EXPECT_EQ(errorOf([&] { table.post(); }), "Record not found or changed by another user");
    table.cancel();
    table.next();
    EXPECT_EQ(errorOf([&] { table.deleteRow(); }), "Record not found or changed by another user");
    EXPECT_EQ(database.transactionControl().pendingChanges(), 0);
}
