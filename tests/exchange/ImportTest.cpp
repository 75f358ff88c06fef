/*
 * Sends rows out through Exporter and back through Importer on a test database, and checks the
 * rows, the counts and the exact messages. The fixture connects and hands out opened tables: T
 * holds the sample rows, KOPIA is its empty twin and takes the imports. Exported and hand-written
 * files share one path, so an import reads whatever was written there last. The round trip
 * compares two exports byte for byte, while the other tests write small files of their own and
 * look at how a bad line is reported.
 */
#include "db/Database.h"
#include "db/DatabaseError.h"
#include "db/Table.h"
#include "db/Transaction.h"
#include "exchange/ExchangeError.h"
#include "exchange/Exporter.h"
#include "exchange/Importer.h"
#include "text/SystemCodePage.h"

#include "../support/TestDatabase.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Both tables are created from this one text, since the round trip compares their exports whole
// and a column that differed would show up as a changed row. It must stay above rows, which is
// initialised from it.
const QString shape = QStringLiteral(
    "(ID INTEGER NOT NULL PRIMARY KEY, B BIGINT, N NUMERIC(18,2), M NUMERIC(9,4), "
    "D DOUBLE PRECISION, F FLOAT, V VARCHAR(30), C CHAR(4), DT DATE, TS TIMESTAMP, TM TIME, "
    "BO BOOLEAN, MEMO BLOB SUB_TYPE TEXT, BIN BLOB SUB_TYPE BINARY, "
    "U CHAR(4) CHARACTER SET OCTETS)");

// Seven rows, a number the round trip checks. They hold the lowest 64-bit integer, the largest
// finite double, separators, quotes and a line break inside texts, and empty texts beside NULLs.
// 'NULL' and '\N' are ordinary texts here, though two of the option sets use them as the mark of a
// NULL.
const QStringList rows{
    "CREATE TABLE T " + shape,
    "CREATE TABLE KOPIA " + shape,
    "INSERT INTO T VALUES (1, -9223372036854775808, 105900, -0.5, 0.1, 3.25, "
    "'Łódź, \"centrum\"; żółć', 'ab', '0001-01-01', '1988-12-28 00:00:00', '23:59:59.1234', TRUE, "
    "'linia 1' || ASCII_CHAR(13) || ASCII_CHAR(10) || 'linia 2, \"dalej\"', x'00FF10', NULL)",
    "INSERT INTO T (ID, V, C, MEMO, BIN) VALUES (2, '', '', '', x'')",
    "INSERT INTO T (ID, V, D, TS, BO) VALUES (3, ' spacja ', 1.7976931348623157e308, "
    "'9999-12-31 23:59:59.9999', FALSE)",
    "INSERT INTO T (ID, V) VALUES (4, 'NULL')",
    // Values the server's own reading of a decimal text would round otherwise; bytes that are
    // no text; a text that reads as a NULL text.
    "INSERT INTO T (ID, V, D, F, U) VALUES (5, '\\N', 968.7302436888135, 0.1, x'00FF0A41')",
    "INSERT INTO T (ID, D, F, U) VALUES (6, POWER(2e0, -1022), -3.4e38, x'00000000')",
    "INSERT INTO T (ID, D) VALUES (7, 1.2345678901234567e21)",
};

class Import : public testing::Test {
protected:
    explicit Import(const QString& characterSet = QStringLiteral("UTF8")) {
        database.setDefaultTransaction(&shared);
        // Only the connection's character set varies; the database itself is created as UTF8
        // below.
        database.setParameters(db.parameters(characterSet));
        database.setDatabaseName(db.name());
        database.connect();
    }

    std::unique_ptr<Table> openTable(const QString& name) {
        auto table = std::make_unique<Table>(database);
        table->setTableName(name);
        table->open();
        return table;
    }

    // Opens the table anew, so the export shows the rows as they are now. The file stays at path
    // afterwards, and the round trip imports it from there.
    QByteArray csvOf(const QString& table, const ExportOptions& options = {}) {
        auto source = openTable(table);
        Exporter(*source, options).writeTo(path);
        QFile file(path);
        // An ASSERT would not compile here, because it returns without a value.
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return file.readAll();
    }

    void write(const QByteArray& content) {
        QFile file(path);
        // A failure here leaves only this function; the calling test goes on.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content);
    }

    // The order of the members matters: shared is built on database and path on folder.
    // Destruction runs backwards, so the transaction and the connection go before the test
    // database they use.
    TestDatabase db{rows, {.characterSet = QStringLiteral("UTF8")}};
    Database database{testLibrary(), systemCodec(QLocale(QLocale::Polish))};
    Transaction shared{database, Transaction::sharedParameterBlock()};
    QTemporaryDir folder;
    QString path = folder.filePath("dane.csv");
};

class ImportRoundTrip : public Import, public testing::WithParamInterface<const char*> {
protected:
    // GetParam is static, so it can be read before the WithParamInterface base is constructed.
    ImportRoundTrip() : Import(GetParam()) {}
};

} // namespace

// A table exported and imported into an empty table of the same shape gives the same rows, with
// each set of options: the copy exports to the same file, byte for byte.
TEST_P(ImportRoundTrip, GivesTheSameRows) {
    struct Case {
        const char* name;
        ExportOptions write;
        ImportOptions read;
    };
    // Options that both sides must agree on are set in pairs. The line end, the Always quoting and
    // the byte order mark are set for writing alone, so the importer has to cope with them
    // unasked.
    std::vector<Case> cases(4);
    cases[0].name = "defaults";
    cases[1].name = "semicolon, decimal comma, NULL text, LF, no header";
    cases[1].write.csv.separator = cases[1].read.read.csv.separator = ";";
    cases[1].write.decimalPoint = cases[1].read.decimalPoint = ",";
    cases[1].write.csv.nullText = cases[1].read.read.csv.nullText = "NULL";
    cases[1].write.csv.lineEnd = "\n";
    cases[1].write.csv.header = cases[1].read.header = false;
    cases[2].name = "always quoted, UTF-8 with its mark";
    cases[2].write.csv.quoting = CsvOptions::Quoting::Always;
    cases[2].write.byteOrderMark = true;
    cases[3].name = "never quoted, tab, escapes";
    cases[3].write.csv.quoting = cases[3].read.read.csv.quoting = CsvOptions::Quoting::Never;
    cases[3].write.csv.separator = cases[3].read.read.csv.separator = "\t";
    cases[3].write.csv.nullText = cases[3].read.read.csv.nullText = "\\N";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The previous case left IDs 1 to 7 in KOPIA, and the same keys would be refused.
        database.execute("DELETE FROM KOPIA");
        const QByteArray original = csvOf("T", c.write);
        auto copy = openTable("KOPIA");
        const ImportSummary summary = Importer(*copy, c.read).run(path);
        EXPECT_EQ(summary.read, 7);
        EXPECT_EQ(summary.written, 7);
        EXPECT_EQ(csvOf("KOPIA", c.write), original);
    }
}

INSTANTIATE_TEST_SUITE_P(CharacterSets, ImportRoundTrip, testing::Values("UTF8", "WIN1250"));

// What no CSV file may hold stops the import with the line named, and nothing is written.
TEST_F(Import, HostileFilesAreRefusedWithTheirLine) {
    const std::vector<std::pair<QByteArray, QString>> cases{
        {"ID,V\r\n1,\"otwarty\r\n2,b\r\n", "Niezamknięty cudzysłów (wiersz 2 pliku)."},
        {"ID,V\r\n1,\"a\"b\r\n", "Tekst po zamykającym cudzysłowie (wiersz 2 pliku)."},
        {QByteArray("ID,V\r\n1,a\r\n2,b\0c\r\n", 19), "Znak NUL w pliku (wiersz 3 pliku)."},
        {"ID,V\r\n1,a\r\n\xEF\xBB\xBF"
         "2,b\r\n",
         "Znacznik kolejności bajtów w środku pliku (wiersz 3 pliku)."},
        {"ID,V\r\n1,\xB3\xF3\x64\x9F\r\n",
         "Bajty, które nie są tekstem w kodowaniu UTF-8 (wiersz 2 pliku)."},
        {"ID,V\r\n1,a,nadmiar\r\n", "Wiersz ma 3 pól, a oczekiwano 2 (wiersz 2 pliku)."},
        {"ID,BIN\r\n1,zz12\r\n",
         "Kolumna BIN oczekuje bajtów zapisanych cyframi szesnastkowymi (wiersz 2 pliku)."},
        {"ID,D\r\n1,1.5x\r\n", "'1.5x' nie jest liczbą dla kolumny D (wiersz 2 pliku)."},
        {"ID,NIE_MA\r\n1,a\r\n", "Tablica KOPIA nie ma kolumny \"NIE_MA\"."},
    };
    // KOPIA is not emptied between the cases and ID 1 recurs in them, so a row left by one would
    // clash with the next.
    auto copy = openTable("KOPIA");
    for (const auto& [content, message] : cases) {
        SCOPED_TRACE(message.toStdString());
        write(content);
        try {
            Importer(*copy, {}).run(path);
            ADD_FAILURE() << "imported";
        } catch (const ExchangeError& error) {
            EXPECT_EQ(QString::fromUtf8(error.what()), message);
        }
    }
}

// A row the server refuses stops the import with its line in front of the server's words, or is
// skipped and listed when the user says so; UPDATE OR INSERT changes the rows with the same key.
TEST_F(Import, RefusedRowsStopOrAreSkippedAndKeysUpdate) {
    write("ID,V\r\n10,a\r\nx,b\r\n11,c\r\n10,d\r\n");
    auto copy = openTable("KOPIA");
    // A named object, because its summary is read after run has thrown.
    Importer stopping(*copy, {});
    try {
        stopping.run(path);
        ADD_FAILURE() << "imported";
    } catch (const DatabaseError& error) {
        EXPECT_TRUE(QString::fromUtf8(error.what()).startsWith("Wiersz 3 pliku: ")) << error.what();
    }
    EXPECT_EQ(stopping.summary().written, 1);

    database.execute("DELETE FROM KOPIA");
    ImportOptions skip;
    skip.onRefusal = ImportOptions::OnRefusal::Skip;
    const ImportSummary skipped = Importer(*copy, skip).run(path);
    EXPECT_EQ(skipped.read, 4);
    // 10 and 11 go in; x and the repeated key 10 are refused.
    EXPECT_EQ(skipped.written, 2);
    EXPECT_EQ(skipped.skipped, 2);
    ASSERT_EQ(skipped.reasons.size(), 2);
    EXPECT_TRUE(skipped.reasons[0].startsWith("wiersz 3: ")) << skipped.reasons[0].toStdString();
    EXPECT_TRUE(skipped.reasons[1].startsWith("wiersz 5: ")) << skipped.reasons[1].toStdString();

    ImportOptions upsert;
    upsert.updateOrInsert = true;
    // Still needed, as x is refused in this mode too.
    upsert.onRefusal = ImportOptions::OnRefusal::Skip;
    const ImportSummary updated = Importer(*copy, upsert).run(path);
    // The rows of the last run are still there: 10 is updated to a, 11 to c, then 10 again to d,
    // which makes three writes on two rows.
    EXPECT_EQ(updated.written, 3);
    auto check = openTable("KOPIA");
    check->fetchAll();
    ASSERT_EQ(check->rowCount(), 2);
    // Column 6 is V, counting from ID as 0.
    EXPECT_EQ(check->displayText(0, 6), "d");
    EXPECT_EQ(check->displayText(1, 6), "c");
}

// A text longer than a parameter can hold is refused with its line, never cut.
TEST_F(Import, ATextTooLongForAParameterIsRefusedNotCut) {
    // One byte for each letter, so the message can name 70000 bytes.
    write("ID,V\r\n1," + QByteArray(70000, 'a') + "\r\n");
    auto copy = openTable("KOPIA");
    try {
        Importer(*copy, {}).run(path);
        ADD_FAILURE() << "imported";
    } catch (const DatabaseError& error) {
        EXPECT_EQ(QString::fromUtf8(error.what()),
                  "Wiersz 2 pliku: Wartość ma 70000 bajtów, a parametr mieści najwyżej 32765.");
    }
}
