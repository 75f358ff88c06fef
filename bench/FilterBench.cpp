// The table editor's filter on 1,000,000 rows, through the real window (offscreen): from Enter in
// a filter box until the first screen is painted, against a plain fetch of the first rows of the
// same statement (goal: within 1.2 times); a filter that matches no row, which makes the server
// read every row, against the server's own time for that statement (goal: within 1.1 times).
// The live table's own share is measured without a window.

#include "bench/BenchFixture.h"
#include "db/Statement.h"
#include "db/Table.h"
#include "tables/frm_Tablica.h"
#include "ui/DataGrid.h"
#include "ui/DatasetModel.h"

#include "../tests/support/ScriptedDialogs.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>

#include <benchmark/benchmark.h>

namespace {

// Many rows match "77", the first screen among the first rows read; "9999" matches one row in ten
// thousand, so the server reads some 90,000 rows for a screen of them.
const QString some = QStringLiteral("77");
const QString rare = QStringLiteral("9999");
const QString none = QStringLiteral("brak takiego");

QLineEdit* nameBox(TFormTablica& window) {
    for (QLineEdit* box : window.findChildren<QLineEdit*>()) {
        if (box->accessibleName() == QStringLiteral("Filtr: NAZWA")) {
            return box;
        }
    }
    return nullptr;
}

void filterThroughTheWindow(benchmark::State& state, const QString& text) {
    ScriptedDialogs dialogs;
    TFormTablica window(fixture->database, nullptr);
    window.IBTable->setTableName(QStringLiteral("DUZA"));
    window.openTable();
    window.resize(800, 300);
    window.show();
    QApplication::processEvents();
    QLineEdit* box = nameBox(window);
    int rows = 0;
    for (auto _ : state) {
        state.PauseTiming();
        box->setText(text);
        state.ResumeTiming();
        QTest::keyClick(box, Qt::Key_Return);
        // The grid fetches and paints its first screen.
        QApplication::processEvents();
        state.PauseTiming();
        rows = window.IBTable->rowCount();
        QTest::keyClick(box, Qt::Key_Escape);
        QApplication::processEvents();
        state.ResumeTiming();
    }
    state.counters["rows_fetched"] = rows;
    if (!dialogs.messages().isEmpty()) {
        state.SkipWithError(dialogs.messages().join('\n').toStdString().c_str());
    }
}

void plainFetch(benchmark::State& state, const QString& text) {
    Database& database = fixture->database;
    int rows = 0;
    for (auto _ : state) {
        database.prepareForWork();
        Statement select(database, fixture->shared);
        select.prepare("SELECT \"ID\", \"NAZWA\", \"KWOTA\", \"DZIEN\", \"CHWILA\", \"NOTATKA\", "
                       "RDB$DB_KEY AS \"LUMBRA_DB_KEY\" FROM \"DUZA\" WHERE \"NAZWA\" CONTAINING "
                       "CAST(? AS VARCHAR(8191)) ORDER BY \"ID\"");
        select.parameters().bindText(0, database.codec().encode(text));
        select.execute();
        rows = 0;
        while (rows < screenRows && select.fetch()) {
            benchmark::DoNotOptimize(select.columns().value(1));
            ++rows;
        }
    }
    state.counters["rows_fetched"] = rows;
}

// The same filter on the live table alone, without a window.
void BM_Table_FilterFirstScreen(benchmark::State& state) {
    Table table(fixture->database);
    table.setTableName(QStringLiteral("DUZA"));
    table.open();
    for (auto _ : state) {
        table.filterRows({{{QStringLiteral("NAZWA"), some}}, {}});
        table.fetchMore(screenRows);
        for (int row = 0; row < screenRows; ++row) {
            for (int column = 0; column < table.fieldCount(); ++column) {
                benchmark::DoNotOptimize(table.displayText(row, column));
            }
        }
        state.PauseTiming();
        table.filterRows({});
        state.ResumeTiming();
    }
}

void BM_Window_FilterFirstScreen(benchmark::State& state) {
    filterThroughTheWindow(state, some);
}

void BM_Filter_PlainFirstRows(benchmark::State& state) {
    plainFetch(state, some);
}

void BM_Window_FilterRareRows(benchmark::State& state) {
    filterThroughTheWindow(state, rare);
}

void BM_Filter_PlainRareRows(benchmark::State& state) {
    plainFetch(state, rare);
}

void BM_Window_FilterMatchingNothing(benchmark::State& state) {
    filterThroughTheWindow(state, none);
}

void BM_Filter_ServerMatchingNothing(benchmark::State& state) {
    plainFetch(state, none);
}

} // namespace

BENCHMARK(BM_Table_FilterFirstScreen)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_Window_FilterFirstScreen)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_Filter_PlainFirstRows)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_Window_FilterRareRows)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Filter_PlainRareRows)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Window_FilterMatchingNothing)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Filter_ServerMatchingNothing)->Unit(benchmark::kMillisecond)->Iterations(3);
