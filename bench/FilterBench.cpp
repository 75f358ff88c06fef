// The table editor's filter on 1,000,000 rows, through the real window (offscreen): from Enter in
// a filter box until the first screen is painted, against a plain fetch of as many first rows of
// the same statement (goal: within 1.2 times); a filter that matches no row, which makes the server
// read every row, against the server's own time for that statement (goal: within 1.1 times); and
// the first screen of an editable SQL result against a plain fetch of the user's statement.
// The live table's own share is measured without a window.

#include "bench/BenchFixture.h"
#include "db/Query.h"
#include "db/Statement.h"
#include "db/Table.h"
#include "sql/frm_SQL.h"
#include "tables/frm_Tablica.h"
#include "ui/DataGrid.h"
#include "ui/DatasetModel.h"

#include "../tests/support/ScriptedDialogs.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <benchmark/benchmark.h>

#include <algorithm>

namespace {

// Many rows match "77", the first screen among the first rows read; "9999" matches one row in ten
// thousand, so the server reads some 90,000 rows for a screen of them.
const QString some = QStringLiteral("77");
const QString rare = QStringLiteral("9999");
const QString none = QStringLiteral("brak takiego");

// The rows the window read for its first screen, which the plain fetch reads too.
int windowScreenRows = screenRows;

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
    windowScreenRows = std::max(rows, screenRows);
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
        while (rows < windowScreenRows && select.fetch()) {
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

// An SQL result made editable: from the click on "SQL - Open " until the first screen is
// painted, against a plain fetch of as many first rows of the user's statement.
const QString rareRowsSelect = QStringLiteral("SELECT * FROM DUZA WHERE NAZWA CONTAINING '9999'");

void BM_Window_EditableResultFirstScreen(benchmark::State& state) {
    ScriptedDialogs dialogs;
    TForm_kwSQL window(fixture->database, nullptr);
    window.resize(800, 500);
    window.show();
    window.CheckBox_Editable->setChecked(true);
    window.Memo_SQL->setPlainText(rareRowsSelect);
    int rows = 0;
    for (auto _ : state) {
        QTest::mouseClick(window.Button_OpenSQL, Qt::LeftButton);
        QApplication::processEvents();
        state.PauseTiming();
        rows = window.Query_AK->rowCount();
        if (!window.Query_AK->canModify()) {
            state.SkipWithError("the result is not editable");
        }
        state.ResumeTiming();
    }
    state.counters["rows_fetched"] = rows;
    windowScreenRows = std::max(rows, screenRows);
    if (!dialogs.messages().isEmpty()) {
        state.SkipWithError(dialogs.messages().join('\n').toStdString().c_str());
    }
}

void BM_EditableResult_PlainFirstRows(benchmark::State& state) {
    Database& database = fixture->database;
    int rows = 0;
    for (auto _ : state) {
        database.prepareForWork();
        Statement select(database, fixture->shared);
        select.prepare(rareRowsSelect);
        select.execute();
        rows = 0;
        while (rows < windowScreenRows && select.fetch()) {
            benchmark::DoNotOptimize(select.columns().value(1));
            ++rows;
        }
    }
    state.counters["rows_fetched"] = rows;
}

} // namespace

BENCHMARK(BM_Table_FilterFirstScreen)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_Window_FilterFirstScreen)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_Filter_PlainFirstRows)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_Window_FilterRareRows)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_Filter_PlainRareRows)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_Window_FilterMatchingNothing)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Filter_ServerMatchingNothing)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Window_EditableResultFirstScreen)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_EditableResult_PlainFirstRows)->Unit(benchmark::kMillisecond)->Iterations(10);
