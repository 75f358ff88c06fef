/*
 * Checks how column values become display text and how typed text becomes values again, under the
 * Polish format. The fixture builds a database from the statements below, opens its table and
 * reads all rows, so the tests address cells by row index and by a column index looked up by name.
 * Typed text goes through setText into the row in edit, then through post to the server, and
 * refresh reads it back. The last two tests need no database: they compare date and time patterns
 * with Qt and check floating point texts in several locales.
 */
#include "db/Database.h"
#include "db/DatabaseError.h"
#include "db/DateTimeText.h"
#include "db/Table.h"
#include "db/Transaction.h"
#include "text/SystemCodePage.h"

#include "../support/TestDatabase.h"

#include <gtest/gtest.h>

namespace {

// Row 1 fills every column, row 2 only ID, TS and N2, and row 3 only ID, so that NULL can be
// checked in each type. The BIGINT lies above 2^53, where a detour through double would lose its
// last digit.
const QStringList typed{
    "CREATE TABLE TYPY (ID INTEGER NOT NULL PRIMARY KEY, S SMALLINT, B BIGINT, "
    "N2 NUMERIC(4,2), N4 NUMERIC(9,4), N6 NUMERIC(18,6), F FLOAT, D DOUBLE PRECISION, "
    "DT DATE, TM TIME, TS TIMESTAMP, C CHAR(5), V VARCHAR(10), L BOOLEAN, "
    "M BLOB SUB_TYPE TEXT, X BLOB SUB_TYPE BINARY)",
    "INSERT INTO TYPY VALUES (1, -12, 9000000000000000001, 12.50, -0.0005, 3.141593, 0.5, "
    "1234567.0625, '2013-12-01', '14:05:09', '2013-12-01 14:05:09', ' ab', 'Łódź ', TRUE, "
    "'notatka', X'00FF')",
    "INSERT INTO TYPY (ID, TS, N2) VALUES (2, '2024-02-29 00:00:00', 3)",
    "INSERT INTO TYPY (ID) VALUES (3)",
};

class FieldText : public testing::Test {
protected:
    // The value format is set before open, and fetchAll brings in all three rows, since the tests
    // read rows 0 to 2 without moving there first.
    FieldText() {
        database.setDefaultTransaction(&shared);
        database.setParameters(db.parameters());
        database.setDatabaseName(db.name());
        table.setValueFormat(ValueFormat::forLocale(QLocale(QLocale::Polish, QLocale::Poland)));
        table.setTableName("TYPY");
        table.open();
        table.fetchAll();
    }

    // Searches by exact name and gives the index the table's methods take; -1 means there is no
    // such column.
    int column(const QString& name) const {
        for (int i = 0; i < table.fieldCount(); ++i) {
            if (table.fields()[i].name() == name) {
                return i;
            }
        }
        return -1;
    }

    // The order of these members matters: each later one uses an earlier one, and destruction runs
    // backwards, so the table goes before its transaction, the transaction before the connection,
    // and the test database last.
    TestDatabase db{typed};
    Database database{testLibrary(), systemCodec(QLocale(QLocale::Polish))};
    Transaction shared{database, Transaction::sharedParameterBlock()};
    Table table{database};
};

// The texts expected in the first two rows; the third row is checked for NULL alone and needs
// none.
struct TextCase {
    const char* column;
    QString row1;
    QString row2;
};

} // namespace

TEST_F(FieldText, EveryTypeHasItsValueText) {
    // Trailing zeros are dropped (12.50 shows as "12,5"), a timestamp at midnight shows its date
    // only, and CHAR(5) keeps its padding. A NULL shows as empty text except in blobs, where the
    // marker's capitals tell a value, "(BLOB)", from a NULL, "(Blob)".
    const TextCase cases[] = {
        {"S", "-12", ""},          {"B", "9000000000000000001", ""},
        {"N2", "12,5", "3"},       {"N4", "-0,0005", ""},
        {"N6", "3,141593", ""},    {"F", "0,5", ""},
        {"D", "1234567,0625", ""}, {"DT", "1.12.2013", ""},
        {"TM", "14:05:09", ""},    {"TS", "1.12.2013 14:05:09", "29.02.2024"},
        {"C", " ab  ", ""},        {"V", "Łódź ", ""},
        {"L", "True", ""},         {"M", "(WIDEMEMO)", "(WideMemo)"},
        {"X", "(BLOB)", "(Blob)"},
    };
    for (const TextCase& c : cases) {
        SCOPED_TRACE(c.column);
        EXPECT_EQ(table.displayText(0, column(c.column)), c.row1);
        EXPECT_EQ(table.displayText(1, column(c.column)), c.row2);
        EXPECT_TRUE(table.isNull(2, column(c.column)));
    }
    EXPECT_TRUE(table.fields()[column("D")].isNumber());
    EXPECT_FALSE(table.fields()[column("V")].isNumber());
    EXPECT_EQ(table.fields()[column("C")].characterLength(), 5);
}

TEST_F(FieldText, TypedTextsAreStoredAsTheirValues) {
    // Edge values of the types: the lowest SMALLINT, the largest NUMERIC(4,2) and the smallest
    // step of six decimals. "xyz  " is typed with its blanks because CHAR(5) is read back padded.
    const std::pair<const char*, QString> cases[] = {
        {"S", "-32768"},      {"B", "-42"},       {"N2", "99,99"},
        {"N4", "1,5"},        {"N6", "0,000001"}, {"D", "2,5"},
        {"DT", "29.02.2000"}, {"TM", "23:59:58"}, {"TS", "31.12.1999 23:59:59"},
        {"C", "xyz  "},       {"V", "Zażółć"},    {"L", "False"},
    };
    table.moveTo(2);
    for (const auto& [name, text] : cases) {
        table.setText(column(name), text);
    }
    // Without the refresh the comparison could pass on the texts held in memory; after it they
    // come from the server.
    table.post();
    table.refresh();
    ASSERT_EQ(table.currentRow(), 2);
    for (const auto& [name, text] : cases) {
        EXPECT_EQ(table.displayText(2, column(name)), text) << name;
    }
    // Rounding to the column's scale, and a decimal point in place of the locale's comma.
    table.setText(column("N2"), "1.005");
    // The nearest double to 1.005 lies slightly below it and would round to 1,00, so this result
    // needs the rounding done on the decimal digits.
    EXPECT_EQ(table.displayText(2, column("N2")), "1,01");
    // An empty text clears a value that is no text.
    table.setText(column("S"), "");
    EXPECT_TRUE(table.isNull(2, column("S")));
}

TEST_F(FieldText, TextsThatAreNoValueAreRefused) {
    const std::tuple<const char*, QString, QString> cases[] = {
        {"S", "abc", "'abc' is not a valid integer value"},
        {"S", "70000", "'70000' is not a valid integer value"},
        {"N2", "1,2,3", "'1,2,3' is not a valid floating point value"},
        {"D", "x", "'x' is not a valid floating point value"},
        {"DT", "32.13.2020", "'32.13.2020' is not a valid date"},
        {"TM", "25:00", "'25:00' is not a valid time"},
        {"TS", "jutro", "'jutro' is not a valid date and time"},
        {"L", "może", "'może' is not a valid boolean value"},
    };
    // The cases cover wrong characters, a number above SMALLINT's 32767, a month 13 and an hour
    // 25; the message quotes the text as typed.
    for (const auto& [name, text, error] : cases) {
        EXPECT_EQ(errorOf([&] { table.setText(column(name), text); }), error) << name;
    }
    // A refused text must leave no trace in the row, or a later post would send a change nobody
    // made.
    EXPECT_FALSE(table.isModified());
}

// A text too long for its column is never cut on its way: the server refuses it at post, and
// the row keeps the whole text in edit so the user can correct it.
TEST_F(FieldText, OverlongTextsAreRefusedByTheServerAtPost) {
    for (const char* name : {"C", "V"}) {
        const QString text = QStringLiteral("o wiele za długi tekst");
        table.setText(column(name), text);
        EXPECT_EQ(table.valueText(0, column(name)), text) << name;
        EXPECT_TRUE(errorOf([&] { table.post(); }).contains("string right truncation")) << name;
        EXPECT_EQ(table.state(), Dataset::State::Edit) << name;
        // Drops the refused text; left in the row, the one for C would make the post for V fail
        // too.
        table.cancel();
    }
}

TEST(DateTimeText, CompiledPatternsAgreeWithQt) {
    // One-digit day, month and hour tell "d" from "dd" and "H" from "HH", and 42 milliseconds must
    // be padded to "042".
    const QDate date(2013, 2, 5);
    const QTime time(7, 5, 9, 42);
    for (const char* pattern : {"d.MM.yyyy", "dd/MM/yy", "yyyy-MM-dd", "M/d/yyyy", "d 'de' MMMM",
                                "ddd d.M.yyyy", "dd.MM.yyyy'r.'"}) {
        EXPECT_EQ(dateText(date, pattern), date.toString(pattern)) << pattern;
    }
    for (const char* pattern : {"HH:mm:ss", "H:mm:ss", "h:mm:ss AP", "HH.mm.ss.zzz", "H'h'mm"}) {
        EXPECT_EQ(timeText(time, pattern), time.toString(pattern)) << pattern;
    }
}

// Locales whose own minus sign is U+2212: floating values still use the ASCII minus and a plain
// "e" exponent, so that 8-bit listings and searches keep them, and read back to the same value.
TEST(FloatText, UsesTheAsciiMinusAndPlainExponentInEveryLocale) {
    const std::tuple<QLocale::Language, double, QString> cases[] = {
        {QLocale::Swedish, -1.5, "-1,5"},     {QLocale::Slovenian, -2.5e-7, "-2,5e-07"},
        {QLocale::Lithuanian, 1e20, "1e+20"}, {QLocale::Estonian, -1234567.0625, "-1234567,0625"},
        {QLocale::Polish, -0.5, "-0,5"},      {QLocale::English, -3.25e-10, "-3.25e-10"},
    };
    for (const auto& [language, value, text] : cases) {
        const ValueFormat format = ValueFormat::forLocale(QLocale(language));
        SCOPED_TRACE(QLocale(language).name().toStdString());
        EXPECT_EQ(format.floatText(value), text);
        // Compared exactly, without tolerance: the text must carry every digit the value needs.
        EXPECT_EQ(format.parseFloat(text), value);
        // What the locale itself writes is read too.
        EXPECT_EQ(format.parseFloat(format.locale.toString(value, 'g', 15)), value);
    }
}
