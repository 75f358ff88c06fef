/*
 * Runs tables and queries against each newer server, first with names of the greatest length, then
 * with the column types that came with Firebird 4.0. Both fixtures create a database with the
 * options of the server under test and connect to it, unless the base class has skipped the test.
 * What the program writes goes through the shared transaction, which must be committed before a
 * second connection reads it back, so that the check rests on what the server stored and not on
 * rows held in memory.
 */
#include "db/Database.h"
#include "db/DatabaseError.h"
#include "db/DisplayWidth.h"
#include "db/Query.h"
#include "db/Table.h"
#include "db/Transaction.h"
#include "text/SystemCodePage.h"

#include "../support/Firebird4Fixtures.h"
#include "../support/TestDatabase.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace {

// The long names of Firebird 4.0, on each newer server.
class NewerServer : public ServerTest {
protected:
    // A skip in the base class only returns from the base's own SetUp, so it has to be asked for
    // here; otherwise a database would be created for a server the test is not to run on.
    void SetUp() override {
        ServerTest::SetUp();
        if (IsSkipped()) {
            return;
        }
        // Holds one long column and one short one with a letter outside ASCII, and a single row
        // that the tests change.
        db.emplace(QStringList{QStringLiteral("CREATE TABLE %1 (ID INTEGER NOT NULL PRIMARY KEY, "
                                              "%2 VARCHAR(20), \"KRÓTKA\" VARCHAR(5))")
                                   .arg(quoted(longTable), quoted(longColumn)),
                               QStringLiteral("INSERT INTO %1 VALUES (1, 'pierwszy', 'a')")
                                   .arg(quoted(longTable))},
                   GetParam().options());
        database.setDefaultTransaction(&shared);
        database.setParameters(db->parameters());
        database.setDatabaseName(db->name());
        database.connect();
    }

    // Gives a table with all its rows read, on the shared transaction; the caller owns it, and it
    // must go before the fixture's database does.
    std::unique_ptr<Table> openTable(const QString& name) {
        auto table = std::make_unique<Table>(database);
        table->setValueFormat(ValueFormat::forLocale(QLocale(QLocale::Polish)));
        table->setTableName(name);
        table->open();
        table->fetchAll();
        return table;
    }

    // Empty until SetUp fills it, as the options depend on the server. Declared first so that it
    // is destroyed last, after the connection to it has gone.
    std::optional<TestDatabase> db;
    Database database{testLibrary(), systemCodec(QLocale(QLocale::Polish))};
    Transaction shared{database, Transaction::sharedParameterBlock()};
};

// Repeats every test of the fixture for each server in the list, with serverName supplying the
// last part of the test's name.
INSTANTIATE_TEST_SUITE_P(On, NewerServer, testing::ValuesIn(newerServers), serverName);

} // namespace

TEST_P(NewerServer, ReadsTheServersVersion) {
    EXPECT_EQ(database.serverMajorVersion(), GetParam().majorVersion);
}

TEST_P(NewerServer, LongNamesAreWholeInTablesAndQueries) {
    auto table = openTable(longTable);
    ASSERT_EQ(table->fieldCount(), 3);
    EXPECT_EQ(table->fields()[1].name(), longColumn);
    EXPECT_EQ(table->fields()[2].name(), QStringLiteral("KRÓTKA"));

    // An alias as long, differing only in its last character.
    const QString alias = longColumn.left(62) + QLatin1Char('2');
    // Both columns come in one select, so names cut to their common 62 characters would read alike
    // and fail at least one of the two comparisons.
    Query query(database);
    query.setSql(QStringLiteral("SELECT %1, ID AS %2 FROM %3")
                     .arg(quoted(longColumn), quoted(alias), quoted(longTable)));
    query.open();
    ASSERT_EQ(query.fieldCount(), 2);
    EXPECT_EQ(query.fields()[0].name(), longColumn);
    EXPECT_EQ(query.fields()[1].name(), alias);
}

TEST_P(NewerServer, UpdatesInsertsAndDeletesNameTheWholeColumn) {
    // The table opens on its only row, so edit changes ID 1; the insert then adds ID 2.
    auto table = openTable(longTable);
    table->edit();
    table->setText(1, QStringLiteral("zmieniony"));
    table->post();
    table->insert();
    table->setText(0, QStringLiteral("2"));
    table->setText(1, QStringLiteral("nowy"));
    table->post();
    // The second connection cannot see the changes before this commit.
    shared.commit();

    SecondConnection other(*db);
    const QString select =
        QStringLiteral("SELECT %1 FROM %2 ORDER BY ID").arg(quoted(longColumn), quoted(longTable));
    EXPECT_EQ(other.column(select), (QStringList{"zmieniony", "nowy"}));
    // Ends the transaction of the first select, so that the select after the deletion does not run
    // in it.
    other.commit();

    table = openTable(longTable);
    table->first();
    // Removes ID 1, the row renamed above, which is why only "nowy" is left.
    table->deleteRow();
    shared.commit();
    EXPECT_EQ(other.column(select), (QStringList{"nowy"}));
}

namespace {

// The types Firebird 4.0 added, on each newer server.
class NewerServerTypes : public ServerTest {
protected:
    void SetUp() override {
        ServerTest::SetUp();
        if (IsSkipped()) {
            return;
        }
        db.emplace(newTypes, GetParam().options());
        database.setDefaultTransaction(&shared);
        database.setParameters(db->parameters());
        database.setDatabaseName(db->name());
        database.connect();
    }

    // Reads all rows and gives the display texts of six columns from firstColumn on, in the shape
    // of shownTexts. Callers pass 1 to leave out ID; the dataset must have at least firstColumn +
    // 6 columns.
    static QList<QStringList> texts(Dataset& dataset, int firstColumn) {
        dataset.fetchAll();
        QList<QStringList> rows;
        for (int row = 0; row < dataset.rowCount(); ++row) {
            QStringList cells;
            for (int column = firstColumn; column < firstColumn + 6; ++column) {
                cells << dataset.displayText(row, column);
            }
            rows << cells;
        }
        return rows;
    }

    std::optional<TestDatabase> db;
    Database database{testLibrary(), systemCodec(QLocale(QLocale::Polish))};
    Transaction shared{database, Transaction::sharedParameterBlock()};
    const ValueFormat polish = ValueFormat::forLocale(QLocale(QLocale::Polish, QLocale::Poland));
};

INSTANTIATE_TEST_SUITE_P(On, NewerServerTypes, testing::ValuesIn(newerServers), serverName);

} // namespace

TEST_P(NewerServerTypes, TablesAndQueriesShowEveryValueExactlyWithItsRealType) {
    Table table(database);
    table.setValueFormat(polish);
    table.setTableName(QStringLiteral("T4"));
    table.open();
    EXPECT_EQ(texts(table, 1), shownTexts);

    Query query(database);
    query.setValueFormat(polish);
    // Names the columns in the order the table has them, so one list of expectations serves both
    // datasets.
    query.setSql(QStringLiteral("SELECT ID, I, N, D16, D34, TZ, TSZ FROM T4 ORDER BY ID"));
    query.open();
    EXPECT_EQ(texts(query, 1), shownTexts);

    struct Expected {
        Field::Kind kind;
        bool number;
        int width;
    };
    // One entry for each column after ID, hence fields()[i + 1] below. A width of 0 means that no
    // exact width is expected, only one that holds the text in shownTexts.
    const std::vector<Expected> expected{
        {Field::Kind::LongNumber, true, 40},   {Field::Kind::LongNumber, true, 40},
        {Field::Kind::DecimalFloat, true, 23}, {Field::Kind::DecimalFloat, true, 42},
        {Field::Kind::TimeWithZone, false, 0}, {Field::Kind::TimestampWithZone, false, 0}};
    // The casts give both pointers one type, which the braced list needs.
    for (const Dataset* dataset :
         {static_cast<const Dataset*>(&table), static_cast<const Dataset*>(&query)}) {
        for (int i = 0; i < 6; ++i) {
            const Field& field = dataset->fields()[i + 1];
            SCOPED_TRACE(field.name().toStdString());
            EXPECT_EQ(field.kind(), expected[i].kind);
            EXPECT_EQ(field.isNumber(), expected[i].number);
            if (expected[i].width > 0) {
                EXPECT_EQ(displayWidth(field, 3), expected[i].width);
            } else {
                // Wide enough for the longest zone name the server writes.
                EXPECT_GE(displayWidth(field, 3), shownTexts[1][i].size());
            }
        }
    }
}

TEST_P(NewerServerTypes, StatementsOfTheServersOwnNewTypesOpen) {
    Query query(database);
    // These two functions return values with a time zone on such servers, and RDB$DATABASE has
    // exactly one row.
    query.setSql(QStringLiteral("SELECT CURRENT_TIMESTAMP, CURRENT_TIME FROM RDB$DATABASE"));
    query.open();
    ASSERT_EQ(query.rowCount(), 1);
    // The zone stays as the server writes it.
    EXPECT_TRUE(query.valueText(0, 0).contains(QLatin1Char('/')) ||
                query.valueText(0, 0).contains(QStringLiteral("UTC")))
        << query.valueText(0, 0).toStdString();

    query.setSql(QStringLiteral("SELECT * FROM MON$ATTACHMENTS"));
    query.open();
    // At least the connection that runs the select is listed.
    EXPECT_GE(query.rowCount(), 1);
}

TEST_P(NewerServerTypes, TypedValuesArePostedExactlyAndReadBackByAnotherConnection) {
    Table table(database);
    table.setValueFormat(polish);
    table.setTableName(QStringLiteral("T4"));
    table.open();
    table.fetchAll();
    // Row 4 takes the values of row 1 as the user types them, row 1 those of row 2.
    const QList<std::pair<int, int>> copies{{3, 0}, {0, 1}};
    for (const auto& [target, source] : copies) {
        table.moveTo(target);
        table.edit();
        for (int column = 1; column <= 6; ++column) {
            table.setText(column, shownTexts[source][column - 1]);
        }
        table.post();
    }
    shared.commit();

    SecondConnection other(*db);
    for (const auto& [target, source] : copies) {
        // Joins the six values into one string on the server, so its own conversion is compared
        // and not the program's. A NULL in any column would make the whole string NULL, so the
        // source rows must be filled. IDs count from 1, hence target + 1.
        const QStringList stored = other.column(
            QStringLiteral(
                "SELECT CAST(I AS VARCHAR(60)) || '|' || CAST(N AS VARCHAR(60)) || '|' || "
                "CAST(D16 AS VARCHAR(60)) || '|' || CAST(D34 AS VARCHAR(60)) || '|' || "
                "CAST(TZ AS VARCHAR(80)) || '|' || CAST(TSZ AS VARCHAR(80)) "
                "FROM T4 WHERE ID = %1")
                .arg(target + 1));
        QStringList wanted = shownTexts[source];
        // The server writes a decimal point where the Polish texts have a comma; these are N, D16
        // and D34. The integer has no decimals and the zoned times stay as they are.
        for (int column : {1, 2, 3}) {
            wanted[column].replace(QLatin1Char(','), QLatin1Char('.'));
        }
        EXPECT_EQ(stored, QStringList{wanted.join(QLatin1Char('|'))});
    }
}

TEST_P(NewerServerTypes, TextsThatAreNoNumberAreRefusedBeforeTheServer) {
    Table table(database);
    table.setValueFormat(polish);
    table.setTableName(QStringLiteral("T4"));
    table.open();
    table.edit();
    // Nothing is posted in this test, so the messages must come from setText itself. "E5" lacks
    // the digits before the exponent, "1e" those after it, and "Infinit" is one letter short of a
    // word that could be a value.
    const struct {
        int column;
        const char* typed;
        const char* message;
    } cases[]{
        {1, "12a", "'12a' is not a valid integer value"},
        {1, "1,5", "'1,5' is not a valid integer value"},
        {2, "1,2,3", "'1,2,3' is not a valid floating point value"},
        {2, "-", "'-' is not a valid floating point value"},
        {3, "E5", "'E5' is not a valid floating point value"},
        {4, "1e", "'1e' is not a valid floating point value"},
        {4, "Infinit", "'Infinit' is not a valid floating point value"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(errorOf([&] { table.setText(c.column, QString::fromUtf8(c.typed)); }),
                  QString::fromUtf8(c.message));
    }
    table.cancel();
}

TEST_P(NewerServerTypes, ErrorsNewerThanTheClientLibraryShowTheServersWordsAndNumber) {
    Query query(database);
    query.setSql(
        QStringLiteral("SELECT CAST('12:00 Foo/Bar' AS TIME WITH TIME ZONE) FROM RDB$DATABASE"));
    // Both calls are inside because the failing cast may be reported when the query opens or only
    // when its row is fetched.
    const QString message = errorOf([&] {
        query.open();
        query.fetchAll();
    });
    EXPECT_TRUE(message.contains(QStringLiteral("Foo/Bar"))) << message.toStdString();
    EXPECT_FALSE(message.contains(QStringLiteral("unknown ISC error"))) << message.toStdString();
    // Only the beginning of the number is compared; the digits after it are left open.
    EXPECT_TRUE(message.contains(QStringLiteral(" (error 3355"))) << message.toStdString();
}
