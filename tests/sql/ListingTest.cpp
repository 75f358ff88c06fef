/*
 * Checks the text that a ListingWriter makes from an open query and how a PrinterTextStream lays
 * text out on a canvas. The listing tests share a fixture with a test database: a query is opened,
 * the writer walks it, and the pieces go to a TextOutput in memory or to a file made by
 * FileListingOutput::create. Expected lines are written out in full, so a change of width,
 * separator or line end shows up as a failure. Errors are provoked in the output, in the header
 * and on the server, to see what is still written after each. The printer tests need no database
 * and compare what a RecordingCanvas has drawn.
 */
#include "db/Database.h"
#include "db/DatabaseError.h"
#include "db/Query.h"
#include "db/Transaction.h"
#include "sql/FileListingOutput.h"
#include "sql/ListingWriter.h"
#include "sql/PrinterTextStream.h"
#include "text/SystemCodePage.h"

#include "../support/SmallFileSystem.h"
#include "../support/TestDatabase.h"
#include "RecordingCanvas.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Collects the listing's text; can be told to fail from a given write on.
class TextOutput : public ListingOutput {
public:
    void write(const QString& piece) override {
        // Recorded before the failure check, so a refused piece is in `attempted` but not in
        // `text`.
        attempted << piece;
        // `writes` counts only while failFrom is set. With failFrom = 50 the pieces 0 to 49 are
        // accepted, and piece 50 and those after it throw.
        if (failFrom >= 0 && writes++ >= failFrom) {
            throw ListingError("I/O error: disk full");
        }
        text += piece;
    }
    void close() override { closed = true; }
    // Text that ends in a line break yields a last empty string, which list() takes off.
    QStringList lines() const { return text.split("\r\n"); }

    QString text;
    QStringList attempted;
    bool closed = false;
    int failFrom = -1;
    int writes = 0;
};

// The seconds and the time of day are not zero, so the closing line shows the time; a midnight
// clock shows the date alone.
const QDateTime listingTime(QDate(2013, 12, 1), QTime(14, 5, 9));
const auto fixedClock = [] { return listingTime; };

class Listing : public testing::Test {
protected:
    // The date and time patterns are set by hand so that the expected text does not hang on the
    // locale's own; the decimal comma still comes from the Polish locale.
    Listing() {
        database.setDefaultTransaction(&shared);
        database.setParameters(db.parameters());
        database.setDatabaseName(db.name());
        ValueFormat format = ValueFormat::forLocale(QLocale(QLocale::Polish));
        format.dateFormat = "yyyy-MM-dd";
        format.timeFormat = "HH:mm:ss";
        query.setValueFormat(format);
    }

    // Runs one statement from opening to listing and returns its lines. It closes the query first,
    // so a test may call it repeatedly, and it leaves the query open so that currentRow() can be
    // checked afterwards.
    QStringList list(const QString& sql, const ListingOptions& options = {},
                     const QDateTime& now = listingTime) {
        query.close();
        query.setSql(sql);
        query.open();
        TextOutput output;
        ListingWriter(query, options, [now] { return now; }).write(output);
        EXPECT_TRUE(output.closed);
        QStringList lines = output.lines();
        // Proves that the listing ends in a line break, and drops the empty string that split()
        // leaves after it.
        EXPECT_EQ(lines.takeLast(), "");
        return lines;
    }

    // The listing error that writing the open query to `output` ends with.
    QString listingErrorOf(ListingOutput& output) {
        // Other exceptions pass through and fail the test, so a server error cannot be mistaken
        // for an output error.
        try {
            ListingWriter(query, {}, fixedClock).write(output);
        } catch (const ListingError& error) {
            return QString::fromUtf8(error.what());
        }
        return "<no error>";
    }

    TestDatabase db{{
        "CREATE TABLE T (ID INTEGER, NAZWA VARCHAR(8))",
        "INSERT INTO T VALUES (1, 'Kot')",
        "INSERT INTO T VALUES (2, NULL)",
        "CREATE TABLE TYPY (C CHAR(3), V VARCHAR(7), S SMALLINT, I INTEGER, B BIGINT, "
        "N42 NUMERIC(4,2), N44 NUMERIC(4,4), N92 NUMERIC(9,2), N186 NUMERIC(18,6), F FLOAT, "
        "D DOUBLE PRECISION, DT DATE, TM TIME, TS TIMESTAMP, M BLOB SUB_TYPE TEXT, "
        "X BLOB SUB_TYPE BINARY, L BOOLEAN, STATUS CHAR(1))",
        "INSERT INTO TYPY VALUES ('a', '  ab  ', -5, 7, 9000000000, 12.50, 0.1234, -3.10, "
        "2.718281, 0.5, 1.25, '2013-12-01', '14:05:09', '2013-12-01 00:00:00', "
        "'linia 1' || ASCII_CHAR(13) || ASCII_CHAR(10) || 'linia 2', X'41', TRUE, 'A')",
        "CREATE TABLE SZEROKA (A VARCHAR(255), B VARCHAR(256))",
        "INSERT INTO SZEROKA VALUES ('a', 'b')",
        "CREATE TABLE DLUGA (ID INTEGER)",
        "EXECUTE BLOCK AS DECLARE I INTEGER = 1; BEGIN WHILE (I <= 120) DO BEGIN "
        "INSERT INTO DLUGA VALUES (:I); I = I + 1; END END",
    }};
    // The order of these members matters: the transaction and the query refer to the database, so
    // it is built before them and destroyed after them.
    Database database{testLibrary(), systemCodec(QLocale(QLocale::Polish))};
    Transaction shared{database, Transaction::sharedParameterBlock()};
    Query query{database};
};

} // namespace

TEST_F(Listing, WorkedExampleGivesExactlyItsLines) {
    // ID takes 10 characters and NAZWA its declared 8. The second row holds NULL, which shows how
    // an empty value looks: blanks when padded, nothing between two blanks with noPad, and nothing
    // before its "</>" with fieldSeparator.
    const QString sql = "SELECT ID, NAZWA FROM T ORDER BY ID";
    const struct {
        const char* name;
        ListingOptions options;
        QStringList lines;
    } cases[] = {
        {"none",
         {},
         {"Wydruk SQLa", "lk ID________ NAZWA___ ", " 1 1          Kot      ",
          " 2 2                   ", "Koniec 2013-12-01 14:05:09"}},
        {"no_pad",
         {.noPad = true},
         {"Wydruk SQLa", "lk ID NAZWA ", " 1 1 Kot ", " 2 2  ", "Koniec 2013-12-01 14:05:09"}},
        {"no_numbers",
         {.noNumbers = true},
         {"Wydruk SQLa", "ID________ NAZWA___ ", "1          Kot      ", "2                   ",
          "Koniec 2013-12-01 14:05:09"}},
        {"field_separator",
         {.fieldSeparator = true},
         {"Wydruk SQLa", "lk</>ID</>NAZWA</>", " 1</>1</>Kot</>", " 2</>2</></>",
          "Koniec 2013-12-01 14:05:09"}},
        {"clean",
         {.clean = true},
         {"lk ID________ NAZWA___ ", " 1 1          Kot      ", " 2 2                   "}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(list(sql, c.options), c.lines) << c.name;
    }
    // Rows count from 0, so the walk leaves the query on the last of the two.
    EXPECT_EQ(query.currentRow(), 1);
}

TEST_F(Listing, CellsFollowTheDisplayWidthOfEveryType) {
    const QStringList lines = list("SELECT * FROM TYPY");
    // Title, header, one row and closing line make four; the line break inside the memo splits the
    // row and makes five.
    ASSERT_EQ(lines.size(), 5);
    // Each header cell is padded to its width; the widths follow the types, raised to the name.
    const QList<int> widths{3, 7, 10, 10, 15, 5, 6, 10, 19, 10, 10, 10, 10, 18, 10, 10, 5, 6};
    QString header = "lk ";
    const QStringList names{"C", "V", "S",  "I",  "B",  "N42", "N44", "N92", "N186",
                            "F", "D", "DT", "TM", "TS", "M",   "X",   "L",   "STATUS"};
    for (int i = 0; i < names.size(); ++i) {
        header += names[i].leftJustified(widths[i], '_') + ' ';
    }
    EXPECT_EQ(lines[1], header);
    // The timestamp is at midnight and so shows its date alone. The memo text is 16 characters in
    // a cell of 10: leftJustified() does not cut, so it stands whole with one blank after it.
    const QStringList values{"a  ",  "  ab   ",    "-5",       "7",          "9000000000",
                             "12,5", "0,1234",     "-3,1",     "2,718281",   "0,5",
                             "1,25", "2013-12-01", "14:05:09", "2013-12-01", "linia 1\r\nlinia 2",
                             "A",    "True",       "A"};
    QString row = " 1 ";
    for (int i = 0; i < values.size(); ++i) {
        row += values[i].leftJustified(widths[i], ' ') + ' ';
    }
    // The memo's own line break was lost in the split and is put back before comparing.
    EXPECT_EQ(lines[2] + "\r\n" + lines[3], row);

    // Without padding the value's own outer blanks go too: '  ab  ' is listed as "ab".
    const QStringList trimmed = list("SELECT V, M, STATUS FROM TYPY", {.noPad = true});
    EXPECT_EQ(trimmed[2], " 1 ab linia 1");
    EXPECT_EQ(trimmed[3], "linia 2 A ");
}

TEST_F(Listing, ValuesLongerThanTheirCellAreNeverCut) {
    // The cell is 20 wide: 12 digits, 8 blanks of padding and the blank between cells give the 9
    // blanks before x.
    EXPECT_EQ(list("SELECT CAST('123456789012' AS VARCHAR(20)) AS K, 'x' AS Y FROM RDB$DATABASE",
                   {.clean = true})[1],
              " 1 123456789012         x ");
    EXPECT_EQ(list("SELECT CAST('123456789012' AS VARCHAR(4)) AS K, 'x' AS Y FROM RDB$DATABASE "
                   "WHERE 1 = 0",
                   {.clean = true})
                  .size(),
              1);
}

TEST_F(Listing, RowsBeyondNinetyNineTakeTheirOwnWidth) {
    const QStringList lines = list("SELECT ID FROM DLUGA ORDER BY ID", {.clean = true});
    // With no title line, index 0 is the header and index n is row n. From row 100 the number
    // takes three characters and pushes the rest of its line to the right.
    ASSERT_EQ(lines.size(), 121);
    EXPECT_EQ(lines[99], "99 99         ");
    EXPECT_EQ(lines[100], "100 100        ");
    EXPECT_EQ(query.currentRow(), 119);
    // No rows still give title, header and closing line.
    EXPECT_EQ(
        list("SELECT ID FROM DLUGA WHERE ID < 0", {}, QDateTime(QDate(2013, 12, 1), QTime(0, 0))),
        QStringList({"Wydruk SQLa", "lk ID________ ", "Koniec 2013-12-01"}));
}

TEST_F(Listing, RangeErrorsStopTheHeaderLine) {
    // Returns the error together with the text written up to it, which list() could not do, as the
    // exception would leave it.
    const auto failure = [&](const QString& sql) {
        query.close();
        query.setSql(sql);
        query.open();
        TextOutput output;
        try {
            ListingWriter(query, {}, fixedClock).write(output);
        } catch (const ListingError& error) {
            return std::pair(QString(error.what()), output.text);
        }
        return std::pair(QString("<no error>"), output.text);
    };
    // Column A, 255 wide, is already written when B, 256 wide, is refused. Neither a line end nor
    // a closing line follows, unlike a failure while walking the rows.
    EXPECT_EQ(
        failure("SELECT A, B FROM SZEROKA"),
        std::pair(QString("Range check error"),
                  QString("Wydruk SQLa\r\nlk " + QString("A").leftJustified(255, '_') + ' ')));
    EXPECT_EQ(list("SELECT A FROM SZEROKA", {.clean = true}).size(), 2);
    EXPECT_EQ(failure("UPDATE SZEROKA SET A = 'c'").first, "Range check error");

    QStringList columns;
    // Both %1 are replaced by the one arg(), giving "0 AS C0" up to "256 AS C256". These 257
    // columns are one too many; without the last, 256 are accepted.
    for (int i = 0; i < 257; ++i) {
        columns << QString("%1 AS C%1").arg(i);
    }
    EXPECT_EQ(failure("SELECT " + columns.join(", ") + " FROM RDB$DATABASE").first,
              "Range check error");
    columns.removeLast();
    EXPECT_EQ(list("SELECT " + columns.join(", ") + " FROM RDB$DATABASE", {.clean = true}).size(),
              2);
}

TEST_F(Listing, FailureWhileWalkingStillWritesTheClosingLineAndIsReported) {
    query.setSql("SELECT ID FROM DLUGA ORDER BY ID");
    query.open();
    TextOutput output;
    output.failFrom = 50;
    EXPECT_THROW(ListingWriter(query, {}, fixedClock).write(output), ListingError);
    EXPECT_TRUE(output.closed);
    // The walk stops at the failing write; only the closing line is tried after it.
    EXPECT_EQ(output.attempted.mid(51).join(""), "Koniec 2013-12-01 14:05:09");
    EXPECT_LT(query.currentRow(), 119);
}

TEST_F(Listing, ServerErrorInTheWalkEndsTheFileWithTheClosingLine) {
    // Integer division gives 1/2 = 0 for ID 1 and 1/1 = 1 for ID 2; ID 3 divides by zero, so
    // exactly two rows come before the error.
    query.setSql("SELECT CAST(1 / (3 - ID) AS INTEGER) AS X FROM DLUGA ORDER BY ID");
    query.open();
    QTemporaryDir folder;
    const QString path = folder.filePath("wynik.txt");
    auto file = FileListingOutput::create(path, database.systemCodec());
    ASSERT_NE(file, nullptr);
    try {
        // The server's own error must reach the caller as a DatabaseError, not be turned into a
        // ListingError or be hidden by the closing line.
        ListingWriter(query, {}, fixedClock).write(*file);
        ADD_FAILURE() << "no error";
    } catch (const DatabaseError& error) {
        EXPECT_TRUE(error.message().startsWith("arithmetic exception, numeric overflow, or string "
                                               "truncation\nInteger divide by zero."))
            << error.what();
    }
    // Every row that came before the failing one is listed, also when it was read ahead of the
    // walk together with the error.
    QFile written(path);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), "Wydruk SQLa\r\nlk X_________ \r\n 1 0          \r\n"
                                 " 2 1          \r\nKoniec 2013-12-01 14:05:09\r\n");
}

TEST_F(Listing, FullDiskReportsTheSystemsReason) {
    // /dev/full refuses the first write, which comes only when the listing closes.
    auto full = FileListingOutput::create("/dev/full", database.systemCodec());
    ASSERT_NE(full, nullptr);
    query.setSql("SELECT ID FROM DLUGA ORDER BY ID");
    query.open();
    EXPECT_EQ(listingErrorOf(*full), "I/O error: No space left on device");

    // A file system that fills up in the middle of a listing larger than any buffer.
    SmallFileSystem disk(64 * 1024);
    // Skipping ends the test here, but the /dev/full half above has already been checked.
    if (!disk.mounted()) {
        GTEST_SKIP() << disk.whyNot().toStdString();
    }
    const QString path = disk.filePath("wynik.txt");
    auto file = FileListingOutput::create(path, database.systemCodec());
    ASSERT_NE(file, nullptr);
    query.close();
    // A padded row takes at least 77 bytes: number 2, N 10, T 60, three blanks and the line end.
    // So 64 KiB is full after some 850 rows, and the limit of 5000 below leaves ample room for
    // buffering.
    query.setSql("EXECUTE BLOCK RETURNS (N INTEGER, T VARCHAR(60)) AS BEGIN N = 0; "
                 "WHILE (N < 10000) DO BEGIN N = N + 1; T = 'wiersz ' || N; SUSPEND; END END");
    query.open();
    EXPECT_EQ(listingErrorOf(*file), "I/O error: No space left on device");
    // The walk stopped where the disk filled, far before the last row.
    EXPECT_LT(query.currentRow(), 5000);
    EXPECT_GT(QFileInfo(path).size(), 0);
    EXPECT_LE(QFileInfo(path).size(), 64 * 1024);
}

TEST_F(Listing, FileIsEightBitTextWithQuestionMarksForTheRest) {
    QTemporaryDir folder;
    auto file = FileListingOutput::create(folder.filePath("wynik.txt"), database.systemCodec());
    ASSERT_NE(file, nullptr);
    file->write("Zażółć €");
    file->write("Ж");
    file->close();
    QFile written(folder.filePath("wynik.txt"));
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    // The bytes are those of Windows-1250, where the euro sign is 0x80; the Cyrillic letter has no
    // place there and becomes a question mark.
    EXPECT_EQ(written.readAll(), "Za\xbf\xf3\xb3\xe6 \x80?");
    // A file that cannot be created is reported by a null pointer, not by an exception.
    EXPECT_EQ(
        FileListingOutput::create(folder.filePath("nie/ma/folderu.txt"), database.systemCodec()),
        nullptr);
}

TEST(PrinterTextStream, BreaksLinesAtTheEdgeAndPagesByTheRule) {
    RecordingCanvas canvas;
    const QFontMetricsF metrics(RecordingCanvas::font());
    const qreal w = metrics.horizontalAdvance('x');
    const qreal h = metrics.height();
    PrinterTextStream stream(canvas, systemCodec(QLocale(QLocale::Polish)));
    // The number of whole characters that fit in the page width of 100. Were w 6, that would be
    // 16, and the 18 letters would break into 16 and 2.
    const int perLine = static_cast<int>(100 / w);
    stream.write(QString(perLine + 2, 'a'));
    stream.write("\r\n");
    // The tab moves to the stop at eight average characters, though only one was drawn; the form
    // feed starts page 2 at its top left corner.
    stream.write("b\tc\fd\r\ne");
    stream.close();
    EXPECT_TRUE(canvas.finished);
    ASSERT_EQ(canvas.drawn.size(), 6);
    EXPECT_EQ(canvas.drawn[0], QString("1:0,0:") + QString(perLine, 'a'));
    // Lines lie the font height plus 2 apart. Canvas and test both format the number with arg(),
    // so equal values give equal text.
    EXPECT_EQ(canvas.drawn[1], QString("1:0,%1:aa").arg(h + 2));
    EXPECT_EQ(canvas.drawn[2], QString("1:0,%1:b").arg(2 * (h + 2)));
    EXPECT_EQ(canvas.drawn[3],
              QString("1:%1,%2:c").arg(8 * metrics.averageCharWidth()).arg(2 * (h + 2)));
    EXPECT_EQ(canvas.drawn[4], "2:0,0:d");
    EXPECT_EQ(canvas.drawn[5], QString("2:0,%1:e").arg(h + 2));
}

TEST(PrinterTextStream, StartsANewPageWhenTheNextLineLiesBelowThePageLessTwoLines) {
    // The page is ten and a half lines high, so a new line may start at most eight and a half
    // lines down: nine lines fit on a page, and twenty lines take pages of 9, 9 and 2.
    RecordingCanvas canvas;
    const qreal line = QFontMetricsF(RecordingCanvas::font()).height() + 2;
    canvas.size = QSizeF(100, 10.5 * line);
    PrinterTextStream stream(canvas, systemCodec(QLocale(QLocale::Polish)));
    // The stream is not closed before counting, so this also relies on a line being drawn by the
    // time its line break is written.
    for (int i = 0; i < 20; ++i) {
        stream.write("x\n");
    }
    QStringList pages;
    for (const QString& item : canvas.drawn) {
        // The page number is the part before the first colon of a recorded item.
        pages << item.section(':', 0, 0);
    }
    EXPECT_EQ(pages.count("1"), 9);
    EXPECT_EQ(pages.count("2"), 9);
    EXPECT_EQ(pages.count("3"), 2);
}
