/*
 * Takes the sample table T4 out as CSV and as INSERT statements, and puts it back into KOPIA on
 * each server in newerServers. The CSV of T4 is the yardstick: after either way in, KOPIA must
 * export to the same bytes. JSON is only parsed, not read back into a table.
 */
#include "db/Database.h"
#include "db/DatabaseError.h"
#include "db/Table.h"
#include "db/Transaction.h"
#include "exchange/Exporter.h"
#include "exchange/Importer.h"
#include "text/SystemCodePage.h"

#include "../support/Firebird4Fixtures.h"
#include "../support/TestDatabase.h"

#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace {

// The types of Firebird 4.0 and later, at the ends of their ranges and in special values, out
// and in again on each newer server.
class NewTypesExchange : public ServerTest {
protected:
    void SetUp() override {
        ServerTest::SetUp();
        // A skip in the base SetUp returns from that function alone, so without this check the
        // database would be created all the same.
        if (IsSkipped()) {
            return;
        }
        // KOPIA must list its columns as T4 does, or the exports could not be equal.
        db.emplace(newTypes + QStringList{"CREATE TABLE KOPIA (ID INTEGER NOT NULL PRIMARY KEY, "
                                          "I INT128, N NUMERIC(38,4), D16 DECFLOAT(16), "
                                          "D34 DECFLOAT(34), TZ TIME WITH TIME ZONE, "
                                          "TSZ TIMESTAMP WITH TIME ZONE)"},
                   GetParam().options());
        database.setDefaultTransaction(&shared);
        database.setParameters(db->parameters());
        database.setDatabaseName(db->name());
        database.connect();
    }

    std::unique_ptr<Table> openTable(const QString& name) {
        auto table = std::make_unique<Table>(database);
        table->setTableName(name);
        table->open();
        return table;
    }

    QByteArray exported(const QString& table, const ExportOptions& options = {}) {
        auto source = openTable(table);
        Exporter(*source, options).writeTo(path);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return file.readAll();
    }

    // Optional, since it can be built only once SetUp knows the test is not skipped. Declared
    // first, it outlives the connection and the transaction.
    std::optional<TestDatabase> db;
    Database database{testLibrary(), systemCodec(QLocale(QLocale::Polish))};
    Transaction shared{database, Transaction::sharedParameterBlock()};
    QTemporaryDir folder;
    QString path = folder.filePath("t4.csv");
};

INSTANTIATE_TEST_SUITE_P(On, NewTypesExchange, testing::ValuesIn(newerServers), serverName);

} // namespace

TEST_P(NewTypesExchange, CsvAndSqlGiveTheSameRowsBack) {
    const QByteArray original = exported("T4");
    // The first number is 2^127 - 1, the largest INT128. A detour through a double would lose its
    // last digits, and two equally rounded exports would still match each other, so the text
    // itself is checked.
    EXPECT_TRUE(original.contains("1,170141183460469231731687303715884105727,"
                                  "9999999999999999999999999999999999.9999,"))
        << original.constData();
    auto copy = openTable("KOPIA");
    // Reads the CSV that the export of T4 left at path.
    EXPECT_EQ(Importer(*copy, {}).run(path).written, 4);
    EXPECT_EQ(exported("KOPIA"), original);

    database.execute("DELETE FROM KOPIA");
    ExportOptions sql;
    sql.format = ExportOptions::Format::SqlInsert;
    sql.insert.table = "KOPIA";
    const QString script = QString::fromUtf8(exported("T4", sql));
    // The split relies on each statement ending in a semicolon and LF, and on no value containing
    // that pair.
    for (const QString& statement : script.split(";\n", Qt::SkipEmptyParts)) {
        try {
            database.execute(statement);
        } catch (const DatabaseError& error) {
            // Recorded without stopping, so one run lists every refused statement.
            ADD_FAILURE() << error.what() << "\n" << statement.toStdString();
        }
    }
    // Compared with the CSV from the start, not with the script.
    EXPECT_EQ(exported("KOPIA"), original);

    ExportOptions json;
    json.format = ExportOptions::Format::Json;
    QJsonParseError error;
    QJsonDocument::fromJson(exported("T4", json), &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString();
}
