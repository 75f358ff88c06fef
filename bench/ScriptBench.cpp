// A script of 10,000 INSERTs and a COMMIT, one run each on the same embedded database:
//
//   "Wykonaj skrypt" of the SQL window (offscreen), from the click until the window is idle, the
//   script already in the editor
//   isql-fb -i of the same file: the whole process
//
// window / isql-fb (goal: 1.2 at most). The table is made again between the runs, so each
// inserts into an empty one.

#include "bench/RecordingReporter.h"
#include "db/Database.h"
#include "db/Transaction.h"
#include "sql/StatementStatusLine.h"
#include "sql/frm_SQL.h"
#include "text/SystemCodePage.h"

#include "../tests/support/ScriptedDialogs.h"
#include "../tests/support/TestDatabase.h"

#include <QApplication>
#include <QFile>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>

namespace {

// The closing message in main spells out 10,000 by itself, so a change here has to be made there
// too.
constexpr int inserts = 10000;

const QString tableDefinition =
    QStringLiteral("CREATE TABLE WPISY (ID INTEGER NOT NULL PRIMARY KEY, NAZWA VARCHAR(40), "
                   "KWOTA NUMERIC(12,2), DZIEN DATE)");

QString script() {
    QString text;
    for (int i = 1; i <= inserts; ++i) {
        // The first arg puts i in both places marked %1, the second fills %2 with two decimals:
        // row 3 becomes (3, 'Wiersz numer 3', 3.75, ...).
        text += QStringLiteral("INSERT INTO WPISY (ID, NAZWA, KWOTA, DZIEN) VALUES "
                               "(%1, 'Wiersz numer %1', %2, DATE '2026-12-15');\n")
                    .arg(i)
                    .arg(i * 1.25, 0, 'f', 2);
    }
    return text + QStringLiteral("COMMIT;\n");
}

// What both benchmarks share. The order of the members matters: file needs folder, and shared
// needs database. They are destroyed in reverse, so the transaction goes before the database it
// belongs to.
struct Setting {
    TestDatabase db{{tableDefinition}};
    QTemporaryDir folder;
    QString file = folder.filePath(QStringLiteral("wpisy.sql"));
    Database database{testLibrary(), systemCodec(QLocale(QLocale::Polish))};
    Transaction shared{database, Transaction::sharedParameterBlock()};

    Setting() {
        // The file is closed, and so fully written, when this local goes at the end of the
        // constructor, before a benchmark reads it.
        QFile out(file);
        out.open(QIODevice::WriteOnly);
        out.write(script().toLatin1());
        database.setDefaultTransaction(&shared);
        database.setParameters(db.parameters());
        database.setDatabaseName(db.name());
    }

    // An empty table again, and no attachment of ours left: embedded access is exclusive.
    void remakeTable() {
        // The drop is committed on its own, so that the old table is gone before the same name is
        // created again.
        database.execute(QStringLiteral("DROP TABLE WPISY"));
        database.execute(QStringLiteral("COMMIT"));
        database.execute(tableDefinition);
        database.execute(QStringLiteral("COMMIT"));
        database.disconnect();
    }
};

Setting* setting = nullptr;

// Only the click and the events after it are timed. Building the window, loading the script and
// connecting happen while the timer is paused.
void BM_Script_Window(benchmark::State& state) {
    ScriptedDialogs dialogs;
    for (auto _ : state) {
        state.PauseTiming();
        {
            // The inner block destroys the window before remakeTable drops the table it worked on.
            TForm_kwSQL window(setting->database, nullptr);
            window.show();
            QFile in(setting->file);
            in.open(QIODevice::ReadOnly);
            window.Memo_SQL->setPlainText(QString::fromLatin1(in.readAll()));
            setting->database.connect();
            QApplication::processEvents();
            state.ResumeTiming();
            QTest::mouseClick(window.Button_Script, Qt::LeftButton);
            QApplication::processEvents();
            state.PauseTiming();
            // A message box means the script failed. The run is marked as failed, but the code
            // goes on to remake the table, so isql-fb still gets an empty one.
            if (!dialogs.messages().isEmpty()) {
                state.SkipWithError(dialogs.messages().join('\n').toStdString().c_str());
            }
            std::printf("%s\n", window.statusLine->summaryText().toStdString().c_str());
        }
        setting->remakeTable();
        // The loop stops the timer itself when it ends, so the timer has to be running again by
        // then.
        state.ResumeTiming();
    }
}

void BM_Script_Isql(benchmark::State& state) {
    for (auto _ : state) {
        QProcess isql;
        // With -bail, isql-fb stops at the first failing statement and returns a non-zero exit
        // code, which is checked below.
        isql.start("isql-fb", {"-q", "-bail", "-user", "SYSDBA", "-ch", "WIN1250", "-i",
                               setting->file, setting->db.name()});
        // -1 lifts QProcess's default limit of 30 seconds.
        isql.waitForFinished(-1);
        if (isql.exitCode() != 0) {
            state.SkipWithError(isql.readAllStandardError().toStdString().c_str());
        }
    }
}

std::map<std::string, double> seconds;

} // namespace

// The window goes first because it leaves an empty table behind. isql-fb commits its rows and
// nothing removes them, so a second iteration of it would insert the same primary keys again.
BENCHMARK(BM_Script_Window)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Script_Isql)->Unit(benchmark::kMillisecond)->Iterations(1);

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    Setting made;
    setting = &made;
    RecordingReporter reporter(seconds);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // The reporter's keys are full benchmark names, and Iterations(1) adds the suffix. Another
    // count needs another key here: a key that isn't found reads as 0.
    const double window = seconds["BM_Script_Window/iterations:1"];
    const double isql = seconds["BM_Script_Isql/iterations:1"];
    // With 0.60 s for the window and 0.50 s for isql-fb this prints 1.20. If isql-fb has no time,
    // for instance when a filter left it out, it prints 0.00 instead of dividing by zero.
    std::printf("\n10,000 INSERTs, \"Wykonaj skrypt\" / isql-fb -i: %.2f (goal: 1.2 at most)\n",
                isql > 0 ? window / isql : 0.0);
    benchmark::Shutdown();
    setting = nullptr;
    return 0;
}
