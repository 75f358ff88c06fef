// What the user waits for in the real windows (offscreen, the grids and navigators attached):
//
//   "Save TXT" of the SQL window, 10,000 and 1,000,000 rows: against the listing without a
//   window (goal: within 1.1 times) and growing linearly (goal: ratio 110 at most)
//   one search keystroke in the SQL window over 1,000,000 fetched rows (goal: within 1.2 times
//   the search without a window)
//   the table editor's "last" on 1,000,000 rows (goal: within 1.2 times the live table alone)
//   the memo editor on a 100 MB text blob: open and post (goal: each within 2 times a plain
//   read or write of the blob), entering edit mode (goal: well under 0.1 s)

#include "bench/BenchFixture.h"
#include "db/Blob.h"
#include "db/Query.h"
#include "db/Statement.h"
#include "db/Table.h"
#include "sql/frm_SQL.h"
#include "tables/frm_Memo.h"
#include "tables/frm_Tablica.h"
#include "ui/DataGrid.h"
#include "ui/DatasetModel.h"
#include "ui/Navigator.h"

#include "../tests/support/ScriptedDialogs.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <benchmark/benchmark.h>

#include <cstring>

namespace {

void saveTxtThroughTheWindow(benchmark::State& state, const QString& sql) {
    QTemporaryDir folder;
    ScriptedDialogs dialogs;
    for (auto _ : state) {
        state.PauseTiming();
        {
            TForm_kwSQL window(fixture->database, nullptr);
            window.Query_AK->setValueFormat(ValueFormat::forLocale(QLocale(QLocale::Polish)));
            window.show();
            window.Memo_SQL->setPlainText(sql);
            QTest::mouseClick(window.Button_OpenSQL, Qt::LeftButton);
            QApplication::processEvents();
            dialogs.answerSaveFile(folder.filePath("listing.txt"));
            state.ResumeTiming();
            QTest::mouseClick(window.Button_Save, Qt::LeftButton);
            // The grid and the navigator catch up with the last row and paint it.
            QApplication::processEvents();
            state.PauseTiming();
        }
        state.ResumeTiming();
    }
    state.counters["rows"] = static_cast<double>(sql.contains("FIRST") ? 10000 : 1000000);
}

void BM_Window_SaveTxt_10000(benchmark::State& state) {
    saveTxtThroughTheWindow(state, "SELECT FIRST 10000 * FROM DUZA");
}

void BM_Window_SaveTxt_1000000(benchmark::State& state) {
    saveTxtThroughTheWindow(state, listingSelect);
}

void BM_Window_Search(benchmark::State& state) {
    TForm_kwSQL window(fixture->database, nullptr);
    window.Query_AK->setValueFormat(ValueFormat::forLocale(QLocale(QLocale::Polish)));
    window.show();
    window.Memo_SQL->setPlainText("SELECT ID, NAZWA FROM DUZA");
    QTest::mouseClick(window.Button_OpenSQL, Qt::LeftButton);
    window.Query_AK->fetchAll();
    window.DBGrid_AK->setCurrentIndex(window.DBGrid_AK->model()->index(0, 1));
    QApplication::processEvents();
    for (auto _ : state) {
        window.Edit_FIND->setText(QStringLiteral("brak takiego"));
        QApplication::processEvents();
        state.PauseTiming();
        window.Edit_FIND->clear();
        state.ResumeTiming();
    }
}

void BM_Window_LastRow(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        {
            TFormTablica window(fixture->database, nullptr);
            window.IBTable->setTableName("DUZA");
            window.IBTable->open();
            window.show();
            QApplication::processEvents();
            state.ResumeTiming();
            QTest::mouseClick(window.DBNavigator1->button(Navigator::Last), Qt::LeftButton);
            QApplication::processEvents();
            state.PauseTiming();
        }
        state.ResumeTiming();
    }
}

// A text blob of 100 MB in lines of 80 characters, in its own table, made once.
constexpr qsizetype largeMemoBytes = 100 * 1000 * 1000;

QByteArray largeMemoText() {
    QByteArray line = QByteArray(78, 'x') + "\r\n";
    QByteArray text = line.repeated(largeMemoBytes / line.size());
    return text;
}

void ensureLargeMemo() {
    static bool made = false;
    if (made) {
        return;
    }
    Database& database = fixture->database;
    database.execute(
        "CREATE TABLE DUZE_MEMO (ID INTEGER NOT NULL PRIMARY KEY, M BLOB SUB_TYPE TEXT)");
    fixture->shared.commit();
    Table table(database);
    table.setTableName("DUZE_MEMO");
    table.open();
    table.insert();
    table.setText(0, "1");
    table.setBlob(1, largeMemoText());
    table.post();
    table.close();
    fixture->shared.commit();
    made = true;
}

enum class MemoStep { Open, EnterEdit, Post };

// Opens the memo editor on the large blob, enters edit mode, types one character and posts;
// only the chosen step is timed.
void memoStep(benchmark::State& state, MemoStep timed) {
    ensureLargeMemo();
    ScriptedDialogs dialogs;
    for (auto _ : state) {
        double seconds = 0;
        {
            TFormTablica window(fixture->database, nullptr);
            window.IBTable->setTableName("DUZE_MEMO");
            window.IBTable->open();
            window.show();
            window.DBGrid->setCurrentIndex(window.DataSource1->index(0, 1));
            QElapsedTimer timer;
            dialogs.whileModal([&](QDialog& dialog) {
                if (timed == MemoStep::Open) {
                    seconds = timer.nsecsElapsed() / 1e9;
                }
                auto& memo = static_cast<TFormMemo&>(dialog);
                timer.start();
                QTest::mouseClick(memo.DBNavigatorMemo->button(Navigator::Edit), Qt::LeftButton);
                if (timed == MemoStep::EnterEdit) {
                    seconds = timer.nsecsElapsed() / 1e9;
                }
                memo.DBMemo->setFocus();
                QTest::keyClick(memo.DBMemo, Qt::Key_Z);
                timer.start();
                QTest::mouseClick(memo.DBNavigatorMemo->button(Navigator::Post), Qt::LeftButton);
                if (timed == MemoStep::Post) {
                    seconds = timer.nsecsElapsed() / 1e9;
                }
            });
            timer.start();
            window.b_EditmemoClick();
        }
        state.SetIterationTime(seconds);
        fixture->shared.rollback();
    }
}

void BM_Memo100MB_Open(benchmark::State& state) {
    memoStep(state, MemoStep::Open);
}
void BM_Memo100MB_EnterEdit(benchmark::State& state) {
    memoStep(state, MemoStep::EnterEdit);
}
void BM_Memo100MB_Post(benchmark::State& state) {
    memoStep(state, MemoStep::Post);
}

// The same bytes read and written through the client library, with nothing else.
void BM_Blob100MB_Read(benchmark::State& state) {
    ensureLargeMemo();
    Database& database = fixture->database;
    database.prepareForWork();
    Statement select(database, fixture->shared);
    select.prepare("SELECT M FROM DUZE_MEMO");
    select.execute();
    select.fetch();
    ISC_QUAD id;
    std::memcpy(&id, select.columns().value(0).data(), sizeof id);
    for (auto _ : state) {
        benchmark::DoNotOptimize(readBlob(database, fixture->shared, id));
    }
}

void BM_Blob100MB_Write(benchmark::State& state) {
    const QByteArray text = largeMemoText();
    fixture->database.prepareForWork();
    for (auto _ : state) {
        benchmark::DoNotOptimize(writeBlob(fixture->database, fixture->shared, text));
    }
    fixture->shared.rollback();
}

} // namespace

BENCHMARK(BM_Window_SaveTxt_10000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Window_SaveTxt_1000000)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_Window_Search)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Window_LastRow)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Blob100MB_Read)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_Blob100MB_Write)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_Memo100MB_Open)->Unit(benchmark::kMillisecond)->Iterations(2)->UseManualTime();
BENCHMARK(BM_Memo100MB_EnterEdit)->Unit(benchmark::kMillisecond)->Iterations(2)->UseManualTime();
BENCHMARK(BM_Memo100MB_Post)->Unit(benchmark::kMillisecond)->Iterations(2)->UseManualTime();
