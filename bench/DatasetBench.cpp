// The live table and the query of an SQL window, on tables of 1,000 and 1,000,000 rows:
//
//   table: open and show the first screen  1,000 rows vs 1,000,000 rows (goal: ratio close to 1)
//   table: go to the last row               against a plain fetch loop (goal: within 1.3 times)
//   table: row store memory per row         against the raw size of its columns (goal: 1.5 times)
//   table: the last row with a 16 MB budget within it, against the plain fetch loop (goal: 1.2)
//   query: open and show the first rows     1,000 rows vs 1,000,000 rows (goal: within 1.2 times)
//   sorted by a title click (NAZWA, no index), table and query, 1,000 vs 1,000,000 rows: no goal;
//                                           the server sorts every row before the first comes,
//                                           the client still fetches one screen
//   query: one search keystroke             over 1,000,000 fetched rows, against a plain loop
//                                           that upper-cases and compares the same strings
//                                           (goal: within 2 times)
//   listing of 1,000,000 rows to a PDF      against the same listing to a file (goal: 2 times)
//   one unbroken piece printed             10,000 vs 100,000 characters (goal: linear)
//   listing of 1,000,000 rows to a file     (also with a 16 MB budget: within it)
//                                           against a plain fetch loop over the same select
//                                           (goal: within 1.5 times) and against isql-fb
//                                           writing the same select to a file (goal: faster)
//
// The data generator builds both tables in a fresh embedded database at start-up.

#include "bench/BenchFixture.h"
#include "db/Blob.h"
#include "db/Database.h"
#include "db/Query.h"
#include "db/RowMemoryBudget.h"
#include "db/Statement.h"
#include "db/Table.h"
#include "db/Transaction.h"
#include "sql/FileListingOutput.h"
#include "sql/ListingWriter.h"
#include "sql/PrinterTextStream.h"
#include "sql/ResultSearch.h"

#include <QFileInfo>
#include <QPdfWriter>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <memory>

namespace {

std::unique_ptr<Table> openTable(const QString& name) {
    auto table = std::make_unique<Table>(fixture->database);
    table->setTableName(name);
    table->open();
    return table;
}

void openFirstScreen(benchmark::State& state, const QString& name) {
    for (auto _ : state) {
        auto table = openTable(name);
        table->fetchMore(screenRows);
        for (int row = 0; row < screenRows; ++row) {
            for (int column = 0; column < table->fieldCount(); ++column) {
                benchmark::DoNotOptimize(table->displayText(row, column));
            }
        }
    }
}

void BM_OpenFirstScreen_1000(benchmark::State& state) {
    openFirstScreen(state, "MALA");
}
void BM_OpenFirstScreen_1000000(benchmark::State& state) {
    openFirstScreen(state, "DUZA");
}

void BM_LastRow_LiveTable(benchmark::State& state) {
    size_t storeBytes = 0;
    size_t rawBytes = 0;
    int rows = 0;
    for (auto _ : state) {
        auto table = openTable("DUZA");
        table->last();
        state.PauseTiming();
        rows = table->rowCount();
        storeBytes = table->rowMemory();
        rawBytes = 0;
        for (int row = 0; row < rows; ++row) {
            for (int column = 0; column <= table->fieldCount(); ++column) {
                rawBytes += table->isNull(row, column) ? 0 : table->rawValue(row, column).size();
            }
        }
        state.ResumeTiming();
    }
    state.counters["rows"] = rows;
    state.counters["store_bytes_per_row"] = static_cast<double>(storeBytes) / rows;
    state.counters["raw_bytes_per_row"] = static_cast<double>(rawBytes) / rows;
    state.counters["memory_ratio"] = static_cast<double>(storeBytes) / rawBytes;
}

// The same, with a memory budget of 16 MB for the rows: those far above the current row are let
// go of on the way (goal: within the budget, at most 1.2 times the plain fetch loop).
void BM_LastRow_LiveTable_Budget(benchmark::State& state) {
    constexpr size_t budget = size_t{16} << 20;
    RowMemoryBudget::setBytes(budget);
    size_t storeBytes = 0;
    int held = 0;
    for (auto _ : state) {
        auto table = openTable("DUZA");
        table->last();
        state.PauseTiming();
        storeBytes = table->rowMemory();
        held = table->rowCount();
        state.ResumeTiming();
    }
    RowMemoryBudget::setBytes(0);
    state.counters["rows_held"] = held;
    state.counters["store_mb"] = static_cast<double>(storeBytes) / (1 << 20);
    state.counters["budget_mb"] = static_cast<double>(budget) / (1 << 20);
}

// The same select as the live table's, fetched with nothing kept.
void BM_LastRow_PlainFetchLoop(benchmark::State& state) {
    Database& database = fixture->database;
    int rows = 0;
    for (auto _ : state) {
        database.prepareForWork();
        Statement select(database, fixture->shared);
        select.prepare("SELECT \"ID\", \"NAZWA\", \"KWOTA\", \"DZIEN\", \"CHWILA\", \"NOTATKA\", "
                       "RDB$DB_KEY AS \"LUMBRA_DB_KEY\" FROM \"DUZA\" ORDER BY \"ID\"");
        select.execute();
        rows = 0;
        while (select.fetch()) {
            benchmark::DoNotOptimize(select.columns().value(1));
            ++rows;
        }
    }
    state.counters["rows"] = rows;
}

void openQuery(benchmark::State& state, const QString& name) {
    for (auto _ : state) {
        Query query(fixture->database);
        query.setSql("SELECT * FROM " + name);
        query.open();
        query.fetchMore(screenRows);
        for (int row = 0; row < screenRows; ++row) {
            for (int column = 0; column < query.fieldCount(); ++column) {
                benchmark::DoNotOptimize(query.displayText(row, column));
            }
        }
    }
}

void BM_QueryOpen_1000(benchmark::State& state) {
    openQuery(state, "MALA");
}
void BM_QueryOpen_1000000(benchmark::State& state) {
    openQuery(state, "DUZA");
}

// Opened, then ordered as a click on the NAZWA title orders it (descending: the second click).
void openSorted(benchmark::State& state, Dataset& rows) {
    for (auto _ : state) {
        rows.close();
        rows.open();
        rows.orderBy({1, true});
        rows.fetchMore(screenRows);
        for (int row = 0; row < screenRows; ++row) {
            for (int column = 0; column < rows.fieldCount(); ++column) {
                benchmark::DoNotOptimize(rows.displayText(row, column));
            }
        }
    }
    state.counters["rows_fetched"] = static_cast<double>(rows.fetchCount());
}

void sortedQuery(benchmark::State& state, const QString& name) {
    Query query(fixture->database);
    query.setSql("SELECT * FROM " + name);
    openSorted(state, query);
}

void sortedTable(benchmark::State& state, const QString& name) {
    Table table(fixture->database);
    table.setTableName(name);
    openSorted(state, table);
}

void BM_SortedQuery_1000(benchmark::State& state) {
    sortedQuery(state, "MALA");
}
void BM_SortedQuery_1000000(benchmark::State& state) {
    sortedQuery(state, "DUZA");
}
void BM_SortedTable_1000(benchmark::State& state) {
    sortedTable(state, "MALA");
}
void BM_SortedTable_1000000(benchmark::State& state) {
    sortedTable(state, "DUZA");
}

// A search text that no row matches walks every row.
const QString missing = QStringLiteral("brak takiego");

void BM_Search_Query(benchmark::State& state) {
    Query query(fixture->database);
    query.setValueFormat(ValueFormat::forLocale(QLocale(QLocale::Polish)));
    query.setSql("SELECT ID, NAZWA FROM DUZA");
    query.open();
    query.fetchAll();
    for (auto _ : state) {
        benchmark::DoNotOptimize(ResultSearch::firstMatch(query, 1, missing));
    }
    state.counters["rows"] = query.rowCount();
}

void BM_Search_PlainLoop(benchmark::State& state) {
    Query query(fixture->database);
    query.setSql("SELECT ID, NAZWA FROM DUZA");
    query.open();
    query.fetchAll();
    QStringList values;
    values.reserve(query.rowCount());
    for (int row = 0; row < query.rowCount(); ++row) {
        values << query.valueText(row, 1);
    }
    const QLocale locale(QLocale::Polish);
    const QString wanted = locale.toUpper(missing);
    for (auto _ : state) {
        int found = -1;
        for (int row = 0; row < values.size() && found < 0; ++row) {
            if (locale.toUpper(values.at(row)).startsWith(wanted)) {
                found = row;
            }
        }
        benchmark::DoNotOptimize(found);
    }
}

void listingToFile(benchmark::State& state, const QString& sql) {
    QTemporaryDir folder;
    for (auto _ : state) {
        Query query(fixture->database);
        query.setValueFormat(ValueFormat::forLocale(QLocale(QLocale::Polish)));
        query.setSql(sql);
        query.open();
        auto output = FileListingOutput::create(folder.filePath("listing.txt"),
                                                fixture->database.systemCodec());
        ListingWriter(query, {}, [] { return QDateTime::currentDateTime(); }).write(*output);
        state.counters["store_mb"] = static_cast<double>(query.rowMemory()) / (1 << 20);
    }
    state.counters["bytes"] = static_cast<double>(QFileInfo(folder.filePath("listing.txt")).size());
}

void BM_Listing_File(benchmark::State& state) {
    listingToFile(state, listingSelect);
}

// The whole listing with a memory budget of 16 MB: the rows behind it go as it walks.
void BM_Listing_File_Budget(benchmark::State& state) {
    constexpr size_t budget = size_t{16} << 20;
    RowMemoryBudget::setBytes(budget);
    listingToFile(state, listingSelect);
    RowMemoryBudget::setBytes(0);
    state.counters["budget_mb"] = static_cast<double>(budget) / (1 << 20);
}

void BM_Listing_File_10000(benchmark::State& state) {
    listingToFile(state, "SELECT FIRST 10000 * FROM DUZA");
}

// The same select with every text blob read, as the listing reads them, and nothing written.
void BM_Listing_PlainFetchLoop(benchmark::State& state) {
    Database& database = fixture->database;
    for (auto _ : state) {
        database.prepareForWork();
        Statement select(database, fixture->shared);
        select.prepare(listingSelect);
        select.execute();
        while (select.fetch()) {
            const SqlDescriptor& row = select.columns();
            for (int column = 0; column < row.count(); ++column) {
                benchmark::DoNotOptimize(row.value(column));
            }
            if (!row.isNull(5)) {
                ISC_QUAD id;
                std::memcpy(&id, row.value(5).data(), sizeof id);
                benchmark::DoNotOptimize(readBlob(database, fixture->shared, id));
            }
        }
    }
}

// The same listing printed to a PDF file.
void BM_Listing_Pdf(benchmark::State& state) {
    QTemporaryDir folder;
    for (auto _ : state) {
        Query query(fixture->database);
        query.setValueFormat(ValueFormat::forLocale(QLocale(QLocale::Polish)));
        query.setSql(listingSelect);
        query.open();
        QPdfWriter pdf(folder.filePath("listing.pdf"));
        PainterCanvas canvas(pdf, QFont("DejaVu Sans Mono", 8));
        PrinterTextStream output(canvas, fixture->database.systemCodec());
        ListingWriter(query, {}, [] { return QDateTime::currentDateTime(); }).write(output);
    }
}

// One unbroken piece of text, wrapped across lines: linear in its length.
void printPiece(benchmark::State& state, int length) {
    QTemporaryDir folder;
    const QString piece = QString(QStringLiteral("abcdefghij")).repeated(length / 10);
    for (auto _ : state) {
        QPdfWriter pdf(folder.filePath("piece.pdf"));
        PainterCanvas canvas(pdf, QFont("DejaVu Sans Mono", 8));
        PrinterTextStream output(canvas, fixture->database.systemCodec());
        output.write(piece);
        output.close();
    }
}

void BM_Print_Piece_10000(benchmark::State& state) {
    printPiece(state, 10000);
}
void BM_Print_Piece_100000(benchmark::State& state) {
    printPiece(state, 100000);
}

// isql-fb on the same database, output to a file, text blobs shown: a whole process per run.
void BM_Listing_Isql(benchmark::State& state) {
    QTemporaryDir folder;
    QFile script(folder.filePath("listing.sql"));
    script.open(QIODevice::WriteOnly);
    script.write("SELECT * FROM DUZA;\n");
    script.close();
    // Embedded access is exclusive: the benchmark's own attachment steps aside meanwhile.
    fixture->database.disconnect();
    for (auto _ : state) {
        QProcess isql;
        isql.start("isql-fb", {"-q", "-user", "SYSDBA", "-ch", "WIN1250", "-i", script.fileName(),
                               "-o", folder.filePath("isql.txt"), fixture->db.name()});
        isql.waitForFinished(-1);
    }
    fixture->database.connect();
}

} // namespace

BENCHMARK(BM_OpenFirstScreen_1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenFirstScreen_1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LastRow_LiveTable)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_LastRow_LiveTable_Budget)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_LastRow_PlainFetchLoop)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_QueryOpen_1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QueryOpen_1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SortedQuery_1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SortedQuery_1000000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SortedTable_1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SortedTable_1000000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Search_Query)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Search_PlainLoop)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Listing_File)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_Listing_File_Budget)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Listing_File_10000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Listing_PlainFetchLoop)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_Listing_Pdf)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Print_Piece_10000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Print_Piece_100000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Listing_Isql)->Unit(benchmark::kMillisecond)->Iterations(2);
