#include "db/Database.h"
#include "db/DatabaseError.h"
#include "db/Query.h"
#include "db/Table.h"
#include "db/Transaction.h"
#include "text/SystemCodePage.h"

#include "../support/TestDatabase.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// 63 characters each, the longest names a Firebird 4.0 server allows; 75 and 77 bytes in UTF-8.
const QString longTable =
    QStringLiteral("Tabela_żółć_gęślą_jaźń_o_nazwie_bardzo_długiej_na_sześćdziesiąt");
const QString longColumn =
    QStringLiteral("Kolumna_źdźbło_łąka_żółw_o_nazwie_długiej_na_sześćdziesiąt_trzy");

QString quoted(const QString& name) {
    return QLatin1Char('"') + name + QLatin1Char('"');
}

class Firebird4 : public testing::Test {
protected:
    Firebird4() {
        database.setDefaultTransaction(&shared);
        database.setParameters(db.parameters());
        database.setDatabaseName(db.name());
        database.connect();
    }

    std::unique_ptr<Table> openTable(const QString& name) {
        auto table = std::make_unique<Table>(database);
        table->setValueFormat(ValueFormat::forLocale(QLocale(QLocale::Polish)));
        table->setTableName(name);
        table->open();
        table->fetchAll();
        return table;
    }

    TestDatabase db{
        {QStringLiteral("CREATE TABLE %1 (ID INTEGER NOT NULL PRIMARY KEY, %2 "
                        "VARCHAR(20), \"KRÓTKA\" VARCHAR(5))")
             .arg(quoted(longTable), quoted(longColumn)),
         QStringLiteral("INSERT INTO %1 VALUES (1, 'pierwszy', 'a')").arg(quoted(longTable))},
        TestDatabaseOptions{.onServer4 = true}};
    Database database{testLibrary(), systemCodec(QLocale(QLocale::Polish))};
    Transaction shared{database, Transaction::sharedParameterBlock()};
};

} // namespace

TEST_F(Firebird4, ReadsTheServersVersion) {
    EXPECT_EQ(database.serverMajorVersion(), 4);
}

TEST_F(Firebird4, LongNamesAreWholeInTablesAndQueries) {
    auto table = openTable(longTable);
    ASSERT_EQ(table->fieldCount(), 3);
    EXPECT_EQ(table->fields()[1].name(), longColumn);
    EXPECT_EQ(table->fields()[2].name(), QStringLiteral("KRÓTKA"));

    // An alias as long, differing only in its last character.
    const QString alias = longColumn.left(62) + QLatin1Char('2');
    Query query(database);
    query.setSql(QStringLiteral("SELECT %1, ID AS %2 FROM %3")
                     .arg(quoted(longColumn), quoted(alias), quoted(longTable)));
    query.open();
    ASSERT_EQ(query.fieldCount(), 2);
    EXPECT_EQ(query.fields()[0].name(), longColumn);
    EXPECT_EQ(query.fields()[1].name(), alias);
}

TEST_F(Firebird4, UpdatesInsertsAndDeletesNameTheWholeColumn) {
    auto table = openTable(longTable);
    table->edit();
    table->setText(1, QStringLiteral("zmieniony"));
    table->post();
    table->insert();
    table->setText(0, QStringLiteral("2"));
    table->setText(1, QStringLiteral("nowy"));
    table->post();
    shared.commit();

    SecondConnection other(db);
    const QString select =
        QStringLiteral("SELECT %1 FROM %2 ORDER BY ID").arg(quoted(longColumn), quoted(longTable));
    EXPECT_EQ(other.column(select), (QStringList{"zmieniony", "nowy"}));
    other.commit();

    table = openTable(longTable);
    table->first();
    table->deleteRow();
    shared.commit();
    EXPECT_EQ(other.column(select), (QStringList{"nowy"}));
}
