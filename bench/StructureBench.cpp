// The structure of a schema of 2,000 tables (seven columns, a primary key, a foreign key to the
// table before and an index each) and 500 procedures, on an embedded database, through a WIN1250
// connection (the main window's own code page):
//
//   the structure window's tree, from a fresh connect until the window shows it (goal: 0.5 s
//   at most)
//   the whole database's DDL, from a fresh connect to the script's text, against isql-fb -x of
//   the same database writing its script to a file: the whole process (goal: 1.5 times at most)

#include "bench/RecordingReporter.h"
#include "db/Database.h"
#include "db/Transaction.h"
#include "schema/SchemaReader.h"
#include "schema/SchemaScript.h"
#include "structure/frm_Struktura.h"
#include "text/SystemCodePage.h"

#include "../tests/support/TestDatabase.h"

#include <QApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>

namespace {

// Names carry the number padded to four digits, and main's report spells out 2,000 by itself.
constexpr int tables = 2000;
// At most as many as there are tables, since each procedure reads the table of its own number.
constexpr int procedures = 500;

// Builds the schema once, before the benchmarks run, by writing one script and giving it to
// isql-fb. A failure ends the program, as there would be nothing to measure. The folder also takes
// the script that isql-fb extracts later.
struct Setting {
    TestDatabase db{{}, {.characterSet = QStringLiteral("UTF8")}};
    QTemporaryDir folder;

    Setting() {
        // Without AUTODDL OFF isql would commit after each DDL statement; here the script decides
        // when. The domain comes first because the UWAGI column of each table uses it.
        QString script = QStringLiteral("SET AUTODDL OFF;\nCREATE DOMAIN D_UWAGI AS VARCHAR(200) "
                                        "CHARACTER SET WIN1250 COLLATE PXW_PLK;\n");
        for (int i = 1; i <= tables; ++i) {
            // One arg fills each %1, so i = 7 gives table T0007 and index IX_T0007_NAZWA.
            script += QStringLiteral(
                          "CREATE TABLE T%1 (ID INTEGER NOT NULL PRIMARY KEY, NAZWA VARCHAR(40), "
                          "KWOTA NUMERIC(12,2) DEFAULT 0, DZIEN DATE, OPIS BLOB SUB_TYPE TEXT, "
                          "PARENT_ID INTEGER, UWAGI D_UWAGI);\n"
                          "CREATE INDEX IX_T%1_NAZWA ON T%1 (NAZWA);\n")
                          .arg(i, 4, 10, QLatin1Char('0'));
            // Commits after tables 100, 200 and so on up to 2,000. As 2,000 is a multiple of 100,
            // no table is left uncommitted when the foreign keys begin.
            if (i % 100 == 0) {
                script += QStringLiteral("COMMIT;\n");
            }
        }
        // Starts at 2 because the first table has none before it: T0002 refers to T0001, and T2000
        // to T1999, which makes 1,999 foreign keys in one chain.
        for (int i = 2; i <= tables; ++i) {
            script += QStringLiteral("ALTER TABLE T%1 ADD FOREIGN KEY (PARENT_ID) REFERENCES "
                                     "T%2 (ID);\n")
                          .arg(i, 4, 10, QLatin1Char('0'))
                          .arg(i - 1, 4, 10, QLatin1Char('0'));
            if (i % 100 == 0) {
                script += QStringLiteral("COMMIT;\n");
            }
        }
        // Procedure bodies contain semicolons, so the terminator becomes ^ until they are all
        // made; otherwise isql would cut each body at its first semicolon.
        script += QStringLiteral("COMMIT;\nSET TERM ^ ;\n");
        for (int i = 1; i <= procedures; ++i) {
            script += QStringLiteral("CREATE PROCEDURE P%1 (A INTEGER = 0) RETURNS (N INTEGER) "
                                     "AS BEGIN SELECT COUNT(*) FROM T%1 WHERE ID > :A INTO :N; "
                                     "SUSPEND; END^\n")
                          .arg(i, 4, 10, QLatin1Char('0'));
        }
        // This SET TERM still has to end with ^, the terminator in force; the COMMIT after it ends
        // with the restored semicolon.
        script += QStringLiteral("SET TERM ; ^\nCOMMIT;\n");
        const QString file = folder.filePath(QStringLiteral("schema.sql"));
        QFile out(file);
        if (!out.open(QIODevice::WriteOnly) || out.write(script.toUtf8()) < 0) {
            std::fprintf(stderr, "cannot write the schema script\n");
            std::exit(1);
        }
        // Closing writes out what QFile still buffers, so that isql-fb reads the whole script.
        out.close();
        QProcess isql;
        isql.start("isql-fb",
                   {"-q", "-bail", "-user", "SYSDBA", "-ch", "UTF8", "-i", file, db.name()});
        isql.waitForFinished(-1);
        const QByteArray errors = isql.readAllStandardError();
        // Any text on the error stream counts as a failure, even with exit code 0, so the
        // benchmarks don't run on a partly made schema.
        if (isql.exitCode() != 0 || !errors.isEmpty()) {
            std::fprintf(stderr, "the schema was not made: %s\n", errors.constData());
            std::exit(1);
        }
    }

    // The connection uses WIN1250 although the database's own character set is UTF8, so text is
    // converted on its way to the benchmarks that use these parameters.
    QStringList parameters() const { return db.parameters(QStringLiteral("WIN1250")); }
};

Setting* setting = nullptr;

// Each iteration makes its own Database and connects anew, so nothing read over an earlier
// connection is at hand. The connect is part of the time.
void BM_Structure_TreeAfterConnect(benchmark::State& state) {
    int items = 0;
    for (auto _ : state) {
        Database database(testLibrary(), systemCodec(QLocale(QLocale::Polish)));
        Transaction shared(database, Transaction::sharedParameterBlock());
        database.setDefaultTransaction(&shared);
        database.setParameters(setting->parameters());
        database.setDatabaseName(setting->db.name());
        database.connect();
        TFormStruktura window(database, nullptr);
        window.readStructure();
        window.show();
        // show() only queues some of the work; handling the events here brings the painting into
        // the measured time.
        QApplication::processEvents();
        state.PauseTiming();
        // Counts the entries under the first child of the first top-level item, so it depends on
        // the order of the tree's branches. The counter reports the last iteration's number.
        items = window.TreeView_Obiekty->topLevelItem(0)->child(0)->childCount();
        window.close();
        // shared was declared after database and is destroyed before it, so the database is made
        // to let go of it first.
        database.setDefaultTransaction(nullptr);
        state.ResumeTiming();
    }
    state.counters["tables"] = items;
}

void BM_Structure_WholeDdl(benchmark::State& state) {
    qsizetype length = 0;
    for (auto _ : state) {
        Database database(testLibrary(), systemCodec(QLocale(QLocale::Polish)));
        database.setParameters(setting->parameters());
        database.setDatabaseName(setting->db.name());
        database.connect();
        // Reading the schema and composing the text are timed together. The length goes into a
        // counter, which shows next to the time how much text was made.
        length = databaseScript(readSchema(database)).size();
        database.disconnect();
    }
    state.counters["characters"] = static_cast<double>(length);
}

// The time covers the whole process, from its start through connecting and extracting to its exit,
// while the benchmark above runs inside this program and has no process to start.
void BM_Structure_IsqlExtract(benchmark::State& state) {
    for (auto _ : state) {
        QProcess isql;
        isql.start("isql-fb",
                   {"-x", "-user", "SYSDBA", "-ch", "UTF8", "-o",
                    setting->folder.filePath(QStringLiteral("isql.sql")), setting->db.name()});
        isql.waitForFinished(-1);
    }
}

std::map<std::string, double> seconds;

} // namespace

// Five iterations each; the time reported, and kept for the ratio, is the mean of one iteration.
BENCHMARK(BM_Structure_TreeAfterConnect)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Structure_WholeDdl)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Structure_IsqlExtract)->Unit(benchmark::kMillisecond)->Iterations(5);

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    // Made after the QApplication and therefore destroyed before it. The benchmarks are plain
    // functions that take only a State, so they reach it through the global pointer.
    Setting made;
    setting = &made;
    RecordingReporter reporter(seconds);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // The suffix comes from Iterations(5) and must change with it, as a key that isn't found reads
    // as 0.
    const double ddl = seconds["BM_Structure_WholeDdl/iterations:5"];
    const double isql = seconds["BM_Structure_IsqlExtract/iterations:5"];
    std::printf("\nstructure tree of 2,000 tables, from connect:    %.3f s (goal: 0.5 s at most)\n",
                seconds["BM_Structure_TreeAfterConnect/iterations:5"]);
    // For example, 1.2 s against 1.0 s prints 1.20; without a time for isql-fb it prints 0.00.
    std::printf("whole database DDL / isql-fb -x:                 %.2f (goal: 1.5 at most)\n",
                isql > 0 ? ddl / isql : 0.0);
    benchmark::Shutdown();
    setting = nullptr;
    return 0;
}
