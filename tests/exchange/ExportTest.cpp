/*
 * Checks what Exporter writes from an open table or query as CSV, JSON and SQL INSERT statements.
 * The fixture fills a table with values that are easy to spoil, such as long numbers, empty texts
 * beside NULLs and texts with quotes and line breaks. exported() writes a dataset to one file in a
 * temporary folder and reads it back for comparison. Other tests stop or refuse an export and look
 * at the file that was already there, and one runs the written SQL to rebuild the rows.
 */
#include "db/Database.h"
#include "db/DatabaseError.h"
#include "db/Progress.h"
#include "db/Query.h"
#include "db/Table.h"
#include "db/Transaction.h"
#include "exchange/ExchangeError.h"
#include "exchange/Exporter.h"
#include "text/SystemCodePage.h"

#include "../support/TestDatabase.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Row 1 has a value of each type, row 2 sets empty texts against NULLs, and row 3 brings outer
// spaces, a large exponent and a time with one ten-thousandth of a second. KOPIA repeats the
// columns of T and stays empty for the script that refills it.
const QStringList types{
    "CREATE TABLE T (ID INTEGER NOT NULL PRIMARY KEY, B BIGINT, N NUMERIC(18,2), "
    "M NUMERIC(9,4), D DOUBLE PRECISION, V VARCHAR(30), C CHAR(4), DT DATE, TS TIMESTAMP, "
    "TM TIME, BO BOOLEAN, MEMO BLOB SUB_TYPE TEXT, BIN BLOB SUB_TYPE BINARY)",
    "INSERT INTO T VALUES (1, 9000000000000000001, 105900, -0.5, 0.1, 'Łódź, \"centrum\"', "
    "'ab', '1988-12-28', '1988-12-28 00:00:00', '23:59:59.1234', TRUE, "
    "'linia 1' || ASCII_CHAR(13) || ASCII_CHAR(10) || 'linia 2, dalej', x'00FF10')",
    "INSERT INTO T (ID, V, C, MEMO) VALUES (2, '', '', '')",
    "INSERT INTO T (ID, V, D, TS) VALUES (3, ' spacja ', -1.5e300, '2024-02-29 12:30:45.0001')",
    "CREATE TABLE KOPIA (ID INTEGER NOT NULL PRIMARY KEY, B BIGINT, N NUMERIC(18,2), "
    "M NUMERIC(9,4), D DOUBLE PRECISION, V VARCHAR(30), C CHAR(4), DT DATE, TS TIMESTAMP, "
    "TM TIME, BO BOOLEAN, MEMO BLOB SUB_TYPE TEXT, BIN BLOB SUB_TYPE BINARY)",
};

class Export : public testing::Test {
protected:
    Export() {
        database.setDefaultTransaction(&shared);
        database.setParameters(db.parameters(QStringLiteral("UTF8")));
        database.setDatabaseName(db.name());
        database.connect();
    }

    std::unique_ptr<Table> openTable(const QString& name) {
        auto table = std::make_unique<Table>(database);
        table->setTableName(name);
        table->open();
        return table;
    }

    // Writes to the same path each time and replaces the last export, so tests keep the returned
    // bytes if they need them later. The check is an EXPECT because an ASSERT returns without a
    // value, which a function with a result can't do.
    QByteArray exported(Dataset& source, const ExportOptions& options = {}) {
        Exporter(source, options).writeTo(path());
        QFile file(path());
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return file.readAll();
    }

    QString path() const { return folder.filePath("wynik.csv"); }

    TestDatabase db{types, {.characterSet = QStringLiteral("UTF8")}};
    Database database{testLibrary(), systemCodec(QLocale(QLocale::Polish))};
    Transaction shared{database, Transaction::sharedParameterBlock()};
    QTemporaryDir folder;
};

} // namespace

// Every type exactly, NULL apart from an empty text, and a field quoted only where it must be.
TEST_F(Export, TheDefaultsWriteAStandardCsvFileForPrograms) {
    auto table = openTable("T");
    // In row 2 the empty V is written as "" while the NULLs are bare, so a reader can tell them
    // apart. C is a CHAR(4), so 'ab' gets two spaces and the empty text four. Numbers carry the
    // scale of their column: 105900 becomes 105900.00 and -0.5 becomes -0.5000.
    EXPECT_EQ(QString::fromUtf8(exported(*table)),
              "ID,B,N,M,D,V,C,DT,TS,TM,BO,MEMO,BIN\r\n"
              "1,9000000000000000001,105900.00,-0.5000,0.1,\"Łódź, \"\"centrum\"\"\",\"ab  \","
              "1988-12-28,1988-12-28 00:00:00.0000,23:59:59.1234,true,"
              "\"linia 1\r\nlinia 2, dalej\",00FF10\r\n"
              "2,,,,,\"\",\"    \",,,,,\"\",\r\n"
              "3,,,,-1.5e+300,\" spacja \",,,2024-02-29 12:30:45.0001,,,,\r\n");
}

TEST_F(Export, TheOptionsShapeTheFile) {
    struct Case {
        const char* name;
        ExportOptions options;
        QString expected;
    };
    const auto with = [](auto change) {
        ExportOptions options;
        change(options);
        return options;
    };
    const std::vector<Case> cases{
        {"semicolon, decimal comma, NULL text, LF, no header", with([](ExportOptions& o) {
             // With a semicolon between fields, the decimal comma in 105900,00 is plain text and
             // needs no quotes.
             o.csv.separator = ";";
             o.decimalPoint = ",";
             o.csv.nullText = "NULL";
             o.csv.lineEnd = "\n";
             o.csv.header = false;
         }),
         "1;105900,00;\"Łódź, \"\"centrum\"\"\"\n2;NULL;\"\"\n3;NULL;\" spacja \"\n"},
        {"always quoted",
         with([](ExportOptions& o) { o.csv.quoting = CsvOptions::Quoting::Always; }),
         "\"ID\",\"N\",\"V\"\r\n\"1\",\"105900.00\",\"Łódź, \"\"centrum\"\"\"\r\n\"2\",,\"\"\r\n"
         "\"3\",,\" spacja \"\r\n"},
        {"never quoted, escaped", with([](ExportOptions& o) {
             // Without quotes around fields, the quotes inside the text are escaped with a
             // backslash, and the comma after Łódź passes as it is because the separator is a tab.
             // The NULL text \N keeps row 2's missing N apart from its empty V.
             o.csv.quoting = CsvOptions::Quoting::Never;
             o.csv.nullText = "\\N";
             o.csv.separator = "\t";
         }),
         "ID\tN\tV\r\n1\t105900.00\tŁódź, \\\"centrum\\\"\r\n2\t\\N\t\r\n3\t\\N\t spacja \r\n"},
        {"UTF-8 with its mark", with([](ExportOptions& o) { o.byteOrderMark = true; }),
         "\xEF\xBB\xBFID,N,V\r\n1,105900.00,\"Łódź, \"\"centrum\"\"\"\r\n2,,\"\"\r\n"
         "3,,\" spacja \"\r\n"},
    };
    Query query(database);
    query.setSql("SELECT ID, N, V FROM T ORDER BY ID");
    query.open();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(QString::fromUtf8(exported(query, c.options)), c.expected);
    }
}

// An 8-bit encoding gets the letters it has; a character it lacks stops the export with the
// column and row named, and the file that was there stays as it was.
TEST_F(Export, AnEightBitEncodingTakesItsLettersAndRefusesTheRest) {
    Query query(database);
    query.setSql("SELECT V FROM T WHERE ID = 1");
    query.open();
    ExportOptions options;
    options.encoding = "WINDOWS-1250";
    // The bytes spell Łódź in WINDOWS-1250. The plain letter d is written as \x64 because a d
    // straight after \xf3 would be read as one more hex digit of that escape.
    EXPECT_EQ(exported(query, options), "V\r\n\"\xa3\xf3\x64\x9f, \"\"centrum\"\"\"\r\n");

    query.close();
    query.setSql("SELECT ID, V || ' ☃' AS SNIEG FROM T ORDER BY ID");
    query.open();
    try {
        Exporter(query, options).writeTo(path());
        FAIL() << "exported";
    } catch (const ExchangeError& error) {
        EXPECT_STREQ(error.what(), "Znak „☃” (U+2603) w kolumnie SNIEG (wiersz 1) nie istnieje "
                                   "w kodowaniu WINDOWS-1250.");
    }
    QFile file(path());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "V\r\n\"\xa3\xf3\x64\x9f, \"\"centrum\"\"\"\r\n");
}

// The export reads the rows the filter keeps in the order shown, with the user's uncommitted
// change, from a cursor of its own: the table's rows and current row stay as they were.
TEST_F(Export, ATableExportsWhatItsFilterKeepsWithoutMovingItsRows) {
    auto table = openTable("T");
    table->orderBy({0, true});
    table->filterRows({{}, "ID <> 2"});
    table->edit();
    // After the descending sort the current row is ID 3, and column 5 is V. The change is posted
    // but not committed.
    table->setText(5, "zmieniony");
    table->post();
    const int rowsBefore = table->rowCount();
    const int currentBefore = table->currentRow();
    ExportOptions options;
    options.csv.header = false;
    const QByteArray file = exported(*table, options);
    // Descending order without ID 2 means that 3 comes first and 1 follows. The new text has no
    // outer spaces, unlike ' spacja ' before it, so it goes without quotes.
    EXPECT_TRUE(file.startsWith("3,,,,-1.5e+300,zmieniony,")) << file.constData();
    EXPECT_TRUE(file.contains("\r\n1,9000000000000000001,")) << file.constData();
    EXPECT_FALSE(file.contains("\r\n2,")) << file.constData();
    EXPECT_EQ(table->rowCount(), rowsBefore);
    EXPECT_EQ(table->currentRow(), currentBefore);
}

// A stop leaves no file behind, and the one that was there keeps its content; a result that
// changed data is not run again to be exported.
TEST_F(Export, AStoppedOrRefusedExportLeavesTheOldFile) {
    {
        QFile old(path());
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("stary");
    }
    auto table = openTable("T");
    EXPECT_THROW(Exporter(*table, {})
                     .writeTo(path(),
                              [](qint64 rows) {
                                  // Two of the three rows are done when the callback throws, so
                                  // there is a started export to throw away.
                                  if (rows == 2) {
                                      throw WorkCancelled();
                                  }
                              }),
                 WorkCancelled);
    Query change(database);
    // Opening this query already ran the UPDATE. Exporting it would need a second run, which is
    // refused with a DatabaseError, and the file keeps its text.
    change.setSql("UPDATE T SET B = 1 WHERE ID = 2 RETURNING ID");
    change.open();
    EXPECT_THROW(Exporter(change, {}).writeTo(path()), DatabaseError);
    QFile file(path());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "stary");
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files), QStringList({"wynik.csv"}));
}

// JSON: numbers stay numbers unless a double would lose a digit; the file is valid JSON.
TEST_F(Export, JsonKeepsEveryDigitAndKind) {
    Query query(database);
    query.setSql("SELECT ID, B, N, D, V, BO, DT, MEMO, BIN FROM T ORDER BY ID");
    query.open();
    ExportOptions options;
    options.format = ExportOptions::Format::Json;
    // Has no effect on JSON: N is still written as 105900.00, since a JSON number knows only the
    // point.
    options.decimalPoint = ",";
    const QByteArray file = exported(query, options);
    // Doubles of this size lie 1024 apart, so 9000000000000000001 would turn into
    // 9000000000000000000; that is why B is written as a string. N and D survive as doubles and
    // stay numbers.
    EXPECT_EQ(QString::fromUtf8(file),
              "[\n"
              "{\"ID\":1,\"B\":\"9000000000000000001\",\"N\":105900.00,\"D\":0.1,"
              "\"V\":\"Łódź, \\\"centrum\\\"\",\"BO\":true,\"DT\":\"1988-12-28\","
              "\"MEMO\":\"linia 1\\r\\nlinia 2, dalej\",\"BIN\":\"00FF10\"},\n"
              "{\"ID\":2,\"B\":null,\"N\":null,\"D\":null,\"V\":\"\",\"BO\":null,"
              "\"DT\":null,\"MEMO\":\"\",\"BIN\":null},\n"
              "{\"ID\":3,\"B\":null,\"N\":null,\"D\":-1.5e+300,\"V\":\" spacja \","
              "\"BO\":null,\"DT\":null,\"MEMO\":null,\"BIN\":null}\n"
              "]\n");
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(file, &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString();
    EXPECT_EQ(document.array().size(), 3);
}

// The INSERT statements put into an empty table of the same shape the very rows exported: the
// copy exports to the same CSV file, byte for byte.
TEST_F(Export, SqlInsertsRebuildTheRowsExactly) {
    // Doubles the server's reading of a decimal literal would round otherwise, and a memo and
    // bytes longer than a string literal may be.
    database.execute("INSERT INTO T (ID, D, MEMO, BIN) VALUES (4, 968.7302436888135, "
                     "LPAD('', 15000, 'ż''a') || LPAD('', 15000, 'b'), "
                     "CAST(LPAD(x'', 16000, x'00FF') AS BLOB SUB_TYPE BINARY) || "
                     "LPAD(x'', 16000, x'7F'))");
    // The smallest normal double, and in the next row three times the smallest subnormal one:
    // values at the edge of the range, where a badly rounded literal would come back as another
    // number.
    database.execute("INSERT INTO T (ID, D) VALUES (5, POWER(2e0, -1022))");
    database.execute("INSERT INTO T (ID, D) VALUES (6, POWER(2e0, -1074) * 3)");
    auto table = openTable("T");
    ExportOptions options;
    options.format = ExportOptions::Format::SqlInsert;
    options.insert.table = "KOPIA";
    options.insert.commitEvery = 2;
    const QString script = QString::fromUtf8(exported(*table, options));
    EXPECT_EQ(script.count("INSERT INTO \"KOPIA\" (\"ID\", \"B\", "), 6);
    // Six rows with a commit after each second one: after rows 2, 4 and 6.
    EXPECT_EQ(script.count("\nCOMMIT;\n"), 3);
    EXPECT_TRUE(script.contains(", x'00FF10');\n")) << script.toStdString();
    for (const QString& statement : script.split(";\n", Qt::SkipEmptyParts)) {
        // COMMIT is skipped to keep the shared transaction alive. The source table is still open
        // on it and is exported again below, and the copy reads its new rows from it uncommitted.
        if (statement != "COMMIT") {
            try {
                database.execute(statement);
            } catch (const DatabaseError& error) {
                ADD_FAILURE() << error.what() << "\n" << statement.left(300).toStdString();
            }
        }
    }
    const QByteArray original = exported(*table);
    auto copy = openTable("KOPIA");
    EXPECT_EQ(QString::fromUtf8(exported(*copy)), QString::fromUtf8(original));

    options.insert.updateOrInsert = true;
    options.insert.matching = QStringList{"ID"};
    // Zero means no COMMIT at all, not one after the last row.
    options.insert.commitEvery = 0;
    const QString upserts = QString::fromUtf8(exported(*table, options));
    EXPECT_EQ(upserts.count("UPDATE OR INSERT INTO \"KOPIA\" "), 6);
    EXPECT_EQ(upserts.count(") MATCHING (\"ID\");\n"), 6);
    EXPECT_FALSE(upserts.contains("COMMIT"));
}

// Dates and times in the locale's forms when asked.
TEST_F(Export, DatesInTheLocalesFormsWhenAsked) {
    Query query(database);
    query.setSql("SELECT DT, TS, TM FROM T WHERE ID = 1");
    query.open();
    ExportOptions options;
    options.localDates = ValueFormat::forLocale(QLocale(QLocale::Polish));
    // TS stands at midnight and is written as a bare date; the time loses its fraction, so
    // 23:59:59.1234 becomes 23:59:59.
    EXPECT_EQ(exported(query, options), "DT,TS,TM\r\n28.12.1988,28.12.1988,23:59:59\r\n");
}
