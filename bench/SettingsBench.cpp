// The settings file with a long SQL text in it, as the SQL window keeps one:
//
//   open: read the file and the text's list          5,000 and 50,000 lines (goal: well under
//                                                    a second for 50,000, growing with the lines)
//   save: write the list back and the file           5,000 and 50,000 lines (same goal)
//   SQL window: show it (restore) and close it       5,000 and 50,000 lines, the file read before
//   (save), with the file written at the end         and written after, as at start-up and exit
#include "db/Database.h"
#include "settings/SettingsStore.h"
#include "sql/frm_SQL.h"
#include "text/SystemCodePage.h"

#include "../tests/support/TestDatabase.h"

#include <QApplication>
#include <QFile>
#include <QPlainTextEdit>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

const QString listPath = QStringLiteral("Form_kwSQL\\Memo_SQL_Lines");

QStringList sqlLines(int count) {
    QStringList lines;
    lines.reserve(count);
    for (int i = 0; i < count; ++i) {
        lines << QStringLiteral("UPDATE CUSTOMERS SET CITY = 'Kraków', NOTE = 'wiersz %1' "
                                "WHERE ID = %1;")
                     .arg(i);
    }
    return lines;
}

// A settings file holding the list, written once per size.
QString settingsFolder(QTemporaryDir& folder, int lines) {
    SettingsStore store(folder.path(), systemCodec());
    store.Reload();
    store.WriteStringList(listPath, sqlLines(lines));
    store.WriteInteger(QStringLiteral("Form_kwSQL\\FormVersion"), 0);
    store.Flush();
    return folder.path();
}

void BM_SettingsOpen(benchmark::State& state) {
    QTemporaryDir folder;
    const QString path = settingsFolder(folder, static_cast<int>(state.range(0)));
    for (auto _ : state) {
        SettingsStore store(path, systemCodec());
        store.Reload();
        QStringList lines;
        store.ReadStringList(listPath, lines);
        benchmark::DoNotOptimize(lines.size());
    }
}

void BM_SettingsSave(benchmark::State& state) {
    QTemporaryDir folder;
    const QString path = settingsFolder(folder, static_cast<int>(state.range(0)));
    SettingsStore store(path, systemCodec());
    store.Reload();
    QStringList lines = sqlLines(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        lines.first() = QString::number(state.iterations());
        store.WriteStringList(listPath, lines);
        store.Flush();
    }
}

void BM_SqlWindow_OpenAndClose(benchmark::State& state) {
    QTemporaryDir folder;
    const QString path = settingsFolder(folder, static_cast<int>(state.range(0)));
    Database database(testLibrary(), systemCodec());
    for (auto _ : state) {
        SettingsStore store(path, systemCodec());
        store.Reload();
        {
            TForm_kwSQL window(database, &store);
            window.show();
            benchmark::DoNotOptimize(window.Memo_SQL->blockCount());
            window.close();
        }
        store.Flush();
    }
}

} // namespace

BENCHMARK(BM_SettingsOpen)->Arg(5000)->Arg(50000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SettingsSave)->Arg(5000)->Arg(50000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SqlWindow_OpenAndClose)->Arg(5000)->Arg(50000)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
