// What undo costs a post. Every post of the live table sets a savepoint first and, once the undo
// steps are full, releases the oldest: two more statements in the shared transaction.
//
//   one post of a row of MALA, savepoints included
//   the savepoint work a post adds: SAVEPOINT and RELEASE SAVEPOINT ... ONLY
//
// post / (post - savepoint work) is the post with savepoints against one without (goal: 1.1 at
// most).

#include "bench/BenchFixture.h"
#include "db/Table.h"
#include "db/TransactionControl.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

void executeImmediate(const QByteArray& sql) {
    Database& database = fixture->database;
    ISC_STATUS_ARRAY status;
    database.library().isc_dsql_execute_immediate(status, database.handle(),
                                                  fixture->shared.handle(), 0, sql.constData(),
                                                  database.sqlDialect(), nullptr);
    database.check(status);
}

void BM_Post_WithUndoStep(benchmark::State& state) {
    Table table(fixture->database);
    table.setTableName(QStringLiteral("MALA"));
    table.open();
    table.fetchMore(screenRows);
    int post = 0;
    for (auto _ : state) {
        table.moveTo(post % screenRows);
        table.setText(1, QStringLiteral("zmiana %1").arg(post++));
        table.post();
    }
    table.close();
    // The posts stay out of the other benchmarks' rows.
    fixture->database.transactionControl().rollback();
}

void BM_Post_SavepointWork(benchmark::State& state) {
    fixture->database.prepareForWork();
    int serial = 0;
    for (auto _ : state) {
        const QByteArray name = "BENCH_" + QByteArray::number(++serial);
        executeImmediate("SAVEPOINT " + name);
        executeImmediate("RELEASE SAVEPOINT " + name + " ONLY");
    }
}

} // namespace

BENCHMARK(BM_Post_WithUndoStep)->Unit(benchmark::kMillisecond)->Iterations(2000);
BENCHMARK(BM_Post_SavepointWork)->Unit(benchmark::kMillisecond)->Iterations(2000);
