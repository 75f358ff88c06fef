// Data out and in on the 1,000,000-row table. Export to CSV against a plain fetch loop that reads
// every column and every blob (goal: within 1.2 times), with the peak memory the export adds
// (goal: under 20 MB); import of 100,000 rows of its CSV file against isql-fb running the same
// rows as an INSERT script (goal: within 1.5 times; both figures reported).

#include "bench/BenchFixture.h"
#include "db/Blob.h"
#include "db/Statement.h"
#include "db/Table.h"
#include "exchange/Exporter.h"
#include "exchange/Importer.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstring>

namespace {

const QString copyShape = QStringLiteral(
    "CREATE TABLE DUZA_KOPIA (ID INTEGER NOT NULL PRIMARY KEY, NAZWA VARCHAR(40), "
    "KWOTA NUMERIC(12,2), DZIEN DATE, CHWILA TIMESTAMP, NOTATKA BLOB SUB_TYPE TEXT)");
constexpr int importedRows = 100000;

// A field of /proc/self/status in bytes.
qint64 statusBytes(const char* field) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) {
        return 0;
    }
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(field)) {
            return line.mid(static_cast<qsizetype>(std::strlen(field)))
                       .trimmed()
                       .split(' ')
                       .front()
                       .toLongLong() *
                   1024;
        }
    }
    return 0;
}

// Starts a new peak of the resident memory.
void resetPeak() {
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly)) {
        clear.write("5");
    }
}

void BM_Export_Csv(benchmark::State& state) {
    QTemporaryDir folder;
    Table table(fixture->database);
    table.setTableName(QStringLiteral("DUZA"));
    table.open();
    qint64 rows = 0;
    double growth = 0;
    for (auto _ : state) {
        resetPeak();
        const qint64 before = statusBytes("VmRSS:");
        rows = Exporter(table, {}).writeTo(folder.filePath("duza.csv"));
        growth = static_cast<double>(statusBytes("VmHWM:") - before) / (1024.0 * 1024.0);
    }
    state.counters["rows"] = static_cast<double>(rows);
    state.counters["peak_growth_MB"] = growth;
}

// A plain fetch loop of every column and blob: of the table as it lies (`SELECT *`), or of the
// select the export runs, in the grid's order (the primary key's).
void plainFetchLoop(benchmark::State& state, const QString& sql) {
    Database& database = fixture->database;
    qint64 rows = 0;
    for (auto _ : state) {
        database.prepareForWork();
        Statement select(database, fixture->shared);
        select.prepare(sql);
        select.execute();
        rows = 0;
        while (select.fetch()) {
            const SqlDescriptor& columns = select.columns();
            for (int column = 0; column < columns.count() - 1; ++column) {
                benchmark::DoNotOptimize(columns.value(column));
            }
            const int blob = columns.count() - 1;
            if (!columns.isNull(blob)) {
                ISC_QUAD id;
                std::memcpy(&id, columns.value(blob).data(), sizeof id);
                benchmark::DoNotOptimize(readBlob(database, fixture->shared, id));
            }
            ++rows;
        }
    }
    state.counters["rows"] = static_cast<double>(rows);
}

void BM_Export_PlainFetchLoop(benchmark::State& state) {
    plainFetchLoop(state, listingSelect);
}

void BM_Export_PlainFetchLoopInOrder(benchmark::State& state) {
    // The table editor's select: its columns and row identifier, by the primary key.
    plainFetchLoop(state, QStringLiteral("SELECT RDB$DB_KEY, DUZA.* FROM DUZA ORDER BY ID"));
}

// The table the imports fill, made once and emptied after each run.
void makeCopyTable() {
    static bool made = false;
    if (!made) {
        fixture->database.prepareForWork();
        fixture->database.execute(copyShape);
        fixture->shared.commit();
        made = true;
    }
}

// The deleted rows' garbage is collected here, by a read, not by the server's own collector
// while the next benchmarks run.
void emptyCopyTable() {
    fixture->database.prepareForWork();
    fixture->database.execute(QStringLiteral("DELETE FROM DUZA_KOPIA"));
    fixture->shared.commit();
    fixture->database.prepareForWork();
    Statement sweep(fixture->database, fixture->shared);
    sweep.prepare(QStringLiteral("SELECT COUNT(*) FROM DUZA_KOPIA"));
    sweep.execute();
    sweep.fetch();
    sweep.release();
    fixture->shared.commit();
}

// A new attachment starts with an empty page cache: DUZA's rows and primary key are read once
// into it, as the benchmarks before found them.
void warmCache() {
    fixture->database.prepareForWork();
    Statement warm(fixture->database, fixture->shared);
    warm.prepare(QStringLiteral("SELECT COUNT(*), MAX(NAZWA) FROM DUZA WHERE ID > 0"));
    warm.execute();
    warm.fetch();
    warm.release();
    fixture->shared.commit();
}

// The first rows of DUZA as CSV and as an INSERT script with its COMMIT.
void writeFirstRows(const QString& csv, const QString& script) {
    Table first(fixture->database);
    first.setTableName(QStringLiteral("DUZA"));
    first.open();
    first.filterRows({{}, QStringLiteral("ID <= %1").arg(importedRows)});
    Exporter(first, {}).writeTo(csv);
    ExportOptions sql;
    sql.format = ExportOptions::Format::SqlInsert;
    sql.insert.table = QStringLiteral("DUZA_KOPIA");
    sql.insert.commitEvery = importedRows;
    Exporter(first, sql).writeTo(script);
}

void BM_Import_Csv(benchmark::State& state) {
    QTemporaryDir folder;
    const QString csv = folder.filePath("duza.csv");
    makeCopyTable();
    writeFirstRows(csv, folder.filePath("duza.sql"));
    Table copy(fixture->database);
    copy.setTableName(QStringLiteral("DUZA_KOPIA"));
    copy.open();
    qint64 written = 0;
    for (auto _ : state) {
        written = Importer(copy, {}).run(csv).written;
        fixture->shared.commit();
        state.PauseTiming();
        emptyCopyTable();
        copy.close();
        copy.open();
        state.ResumeTiming();
    }
    state.counters["rows"] = static_cast<double>(written);
}

void BM_Import_Isql(benchmark::State& state) {
    QTemporaryDir folder;
    const QString script = folder.filePath("duza.sql");
    makeCopyTable();
    writeFirstRows(folder.filePath("duza.csv"), script);
    for (auto _ : state) {
        // Embedded access is exclusive: the benchmark's own attachment steps aside meanwhile.
        fixture->database.disconnect();
        QProcess isql;
        isql.start("isql-fb",
                   {"-q", "-user", "SYSDBA", "-ch", "WIN1250", "-i", script, fixture->db.name()});
        isql.waitForFinished(-1);
        state.PauseTiming();
        fixture->database.connect();
        emptyCopyTable();
        warmCache();
        state.ResumeTiming();
    }
}

} // namespace

BENCHMARK(BM_Export_Csv)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Export_PlainFetchLoop)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Export_PlainFetchLoopInOrder)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Import_Csv)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Import_Isql)->Unit(benchmark::kMillisecond)->Iterations(1);
