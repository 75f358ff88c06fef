// The live table and the query of an SQL window, on tables of 1,000 and 1,000,000 rows:
//
//   table: open and show the first screen  1,000 rows vs 1,000,000 rows (goal: ratio close to 1)
//   table: go to the last row               against a plain fetch loop (goal: within 1.3 times)
//   table: row store memory per row         against the raw size of its columns (goal: 1.5 times)
//   query: open and show the first rows     1,000 rows vs 1,000,000 rows (goal: within 1.2 times)
//   query: one search keystroke             over 1,000,000 fetched rows, against a plain loop
//                                           that upper-cases and compares the same strings
//                                           (goal: within 2 times)
//   listing of 1,000,000 rows to a file     against a plain fetch loop over the same select
//                                           (goal: within 1.5 times) and against isql-fb
//                                           writing the same select to a file (goal: faster)
//
// The data generator builds both tables in a fresh embedded database at start-up.

#include "db/Blob.h"
#include "db/Database.h"
#include "db/Query.h"
#include "db/Statement.h"
#include "db/Table.h"
#include "db/Transaction.h"
#include "sql/FileListingOutput.h"
#include "sql/ListingWriter.h"
#include "sql/ResultSearch.h"
#include "text/SystemCodePage.h"

#include "../tests/support/TestDatabase.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>

namespace {

constexpr int screenRows = 9;

QString generator(const QString& table, int rows) {
    return QStringLiteral(
               "EXECUTE BLOCK AS DECLARE I INTEGER = 0; BEGIN WHILE (I < %2) DO BEGIN "
               "INSERT INTO %1 VALUES (:I, 'Wiersz numer ' || :I || ' zażółć', :I * 1.25, "
               "DATEADD(MOD(:I, 20000) DAY TO DATE '1990-01-01'), "
               "DATEADD(:I SECOND TO TIMESTAMP '2000-01-01 08:00:00'), "
               "IIF(MOD(:I, 10) = 0, 'Notatka do wiersza ' || :I || ': treść ' || "
               "'dłuższa niż jedna linia, żeby blob miał co nieść.', NULL)); "
               "I = I + 1; END END")
        .arg(table)
        .arg(rows);
}

QString tableDefinition(const QString& table) {
    return QStringLiteral("CREATE TABLE %1 (ID INTEGER NOT NULL PRIMARY KEY, NAZWA VARCHAR(40), "
                          "KWOTA NUMERIC(12,2), DZIEN DATE, CHWILA TIMESTAMP, "
                          "NOTATKA BLOB SUB_TYPE TEXT)")
        .arg(table);
}

struct Fixture {
    TestDatabase db{{tableDefinition("MALA"), generator("MALA", 1000), tableDefinition("DUZA"),
                     generator("DUZA", 1000000)}};
    Database database{testLibrary(), systemCodec(QLocale(QLocale::Polish))};
    Transaction shared{database, Transaction::sharedParameterBlock()};

    Fixture() {
        database.setDefaultTransaction(&shared);
        database.setParameters(db.parameters());
        database.setDatabaseName(db.name());
        database.connect();
    }
};

Fixture* fixture = nullptr;
std::map<std::string, double> seconds;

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

const QString listingSelect = QStringLiteral("SELECT * FROM DUZA");

void BM_Listing_File(benchmark::State& state) {
    QTemporaryDir folder;
    for (auto _ : state) {
        Query query(fixture->database);
        query.setValueFormat(ValueFormat::forLocale(QLocale(QLocale::Polish)));
        query.setSql(listingSelect);
        query.open();
        auto output = FileListingOutput::create(folder.filePath("listing.txt"),
                                                fixture->database.systemCodec());
        ListingWriter(query, {}, QDateTime::currentDateTime()).write(*output);
    }
    state.counters["bytes"] = static_cast<double>(QFileInfo(folder.filePath("listing.txt")).size());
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

class RecordingReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            seconds[run.benchmark_name()] =
                run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

} // namespace

BENCHMARK(BM_OpenFirstScreen_1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenFirstScreen_1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LastRow_LiveTable)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_LastRow_PlainFetchLoop)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_QueryOpen_1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QueryOpen_1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Search_Query)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Search_PlainLoop)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Listing_File)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_Listing_PlainFetchLoop)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_Listing_Isql)->Unit(benchmark::kMillisecond)->Iterations(2);

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    QElapsedTimer timer;
    timer.start();
    Fixture data;
    fixture = &data;
    std::printf("generated 1,000 + 1,000,000 rows in %.1f s\n", timer.elapsed() / 1000.0);
    RecordingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto ratio = [](const char* a, const char* b) {
        return seconds.count(a) && seconds.count(b) ? seconds[a] / seconds[b] : 0.0;
    };
    std::printf("\nopen + first screen, 1,000,000 rows / 1,000 rows: %.2f (goal: close to 1)\n",
                ratio("BM_OpenFirstScreen_1000000", "BM_OpenFirstScreen_1000"));
    std::printf(
        "last row, live table / plain fetch loop:          %.2f (goal: 1.3 at most)\n",
        ratio("BM_LastRow_LiveTable/iterations:3", "BM_LastRow_PlainFetchLoop/iterations:3"));
    std::printf("query open + first rows, 1,000,000 rows / 1,000 rows: %.2f (goal: 1.2 at most)\n",
                ratio("BM_QueryOpen_1000000", "BM_QueryOpen_1000"));
    std::printf("search keystroke, query / plain loop:             %.2f (goal: 2 at most)\n",
                ratio("BM_Search_Query/iterations:3", "BM_Search_PlainLoop/iterations:3"));
    std::printf("listing to a file, listing / plain fetch loop:    %.2f (goal: 1.5 at most)\n",
                ratio("BM_Listing_File/iterations:2", "BM_Listing_PlainFetchLoop/iterations:2"));
    std::printf("listing to a file, listing / isql-fb:              %.2f (goal: below 1)\n",
                ratio("BM_Listing_File/iterations:2", "BM_Listing_Isql/iterations:2"));
    benchmark::Shutdown();
    fixture = nullptr;
    return 0;
}
