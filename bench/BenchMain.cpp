/*
 * Runs the registered benchmarks against one generated database and prints how their times compare
 * with each other and with the goals. The fixture is built first and published through a global
 * pointer for the length of the run. The reporter is handed the map of times, and the summary
 * looks its figures up there by benchmark name. Goals are only printed: a missed one does not
 * change the exit code.
 */
#include "bench/BenchFixture.h"
#include "bench/RecordingReporter.h"

#include <QApplication>
#include <QElapsedTimer>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>

namespace {

// Keyed by the full benchmark name, including suffixes such as "/iterations:3" or "/manual_time".
// When a registration changes its iteration count, the lookups below must change with it, or they
// find nothing.
std::map<std::string, double> seconds;

} // namespace

int main(int argc, char** argv) {
    // The window benchmarks drive real windows; without a display they run offscreen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        // Must precede the QApplication constructor, which picks the platform plugin. A value
        // already set by the user is kept.
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication application(argc, argv);
    // Takes the benchmark library's own flags, such as a filter, out of the arguments.
    benchmark::Initialize(&argc, argv);
    QElapsedTimer timer;
    timer.start();
    // Declared after the application, so it is destroyed before it. The timer covers creating and
    // filling both tables as well as connecting.
    Fixture data;
    fixture = &data;
    std::printf("generated 1,000 + 1,000,000 rows in %.1f s\n", timer.elapsed() / 1000.0);
    RecordingReporter reporter(seconds);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Gives 0.00 when either benchmark did not run, for instance under a filter; 0.012 s against
    // 0.010 s gives 1.20.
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
    // Seconds to milliseconds. Here a missing name reads as 0, because the map's operator[]
    // inserts a zero entry.
    std::printf("listing to a file of 10,000 rows, headless:         %.0f ms\n",
                1000 * seconds["BM_Listing_File_10000/iterations:3"]);
    std::printf("\"Save TXT\" in the window / headless listing:     %.2f (goal: 1.1 at most)\n",
                ratio("BM_Window_SaveTxt_1000000/iterations:2", "BM_Listing_File/iterations:2"));
    // The larger table has 100 times the rows, so 110 allows ten percent above linear growth.
    std::printf(
        "\"Save TXT\" in the window, 1,000,000 / 10,000 rows: %.1f (goal: 110 at most)\n",
        ratio("BM_Window_SaveTxt_1000000/iterations:2", "BM_Window_SaveTxt_10000/iterations:3"));
    std::printf("search keystroke, window / headless:              %.2f (goal: 1.2 at most)\n",
                ratio("BM_Window_Search/iterations:3", "BM_Search_Query/iterations:3"));
    std::printf("last row, table editor window / live table:       %.2f (goal: 1.2 at most)\n",
                ratio("BM_Window_LastRow/iterations:3", "BM_LastRow_LiveTable/iterations:3"));
    std::printf(
        "memo, 100 MB: open / plain blob read:             %.2f (goal: 2 at most)\n",
        ratio("BM_Memo100MB_Open/iterations:2/manual_time", "BM_Blob100MB_Read/iterations:2"));
    std::printf(
        "memo, 100 MB: post / plain blob write:            %.2f (goal: 2 at most)\n",
        ratio("BM_Memo100MB_Post/iterations:2/manual_time", "BM_Blob100MB_Write/iterations:2"));
    std::printf(
        "memo, 100 MB: entering edit mode:                 %.3f s (goal: well under 0.1 s)\n",
        seconds["BM_Memo100MB_EnterEdit/iterations:2/manual_time"]);
    {
        // The time without the savepoint is not measured but derived by subtraction: 1.1 ms with
        // 0.1 ms of savepoint work gives 1.1 / 1.0 = 1.10. The condition keeps the divisor
        // positive and also yields 0 when the post benchmark did not run.
        const double post = seconds["BM_Post_WithUndoStep/iterations:2000"];
        const double savepoints = seconds["BM_Post_SavepointWork/iterations:2000"];
        std::printf("post, with / without its undo savepoint:          %.2f (goal: 1.1 at most)\n",
                    post > savepoints ? post / (post - savepoints) : 0.0);
    }
    // A filter the server answers in a millisecond: what remains is the window's own painting
    // of its first screen, a few milliseconds whatever the table's size.
    std::printf("filter, first screen, cheap filter: window %.1f ms, plain first rows %.1f ms\n",
                1000 * seconds["BM_Window_FilterFirstScreen/iterations:10"],
                1000 * seconds["BM_Filter_PlainFirstRows/iterations:10"]);
    std::printf(
        "filter, rare rows, window / plain first rows:     %.2f (goal: 1.2 at most)\n",
        ratio("BM_Window_FilterRareRows/iterations:10", "BM_Filter_PlainRareRows/iterations:10"));
    std::printf("filter matching nothing, window / server:         %.2f (goal: 1.1 at most)\n",
                ratio("BM_Window_FilterMatchingNothing/iterations:3",
                      "BM_Filter_ServerMatchingNothing/iterations:3"));
    std::printf("editable result, first screen, window / plain:    %.2f (goal: 1.2 at most)\n",
                ratio("BM_Window_EditableResultFirstScreen/iterations:10",
                      "BM_EditableResult_PlainFirstRows/iterations:10"));
    std::printf("export to CSV, exporter / plain fetch loop:       %.2f (goal: 1.2 at most)\n",
                ratio("BM_Export_Csv/iterations:1", "BM_Export_PlainFetchLoop/iterations:1"));
    // Both sides are plain fetch loops, so this line has no goal; it helps to read the export
    // ratio above.
    std::printf("plain fetch by the primary key / as it lies:      %.2f (what a sort costs)\n",
                ratio("BM_Export_PlainFetchLoopInOrder/iterations:1",
                      "BM_Export_PlainFetchLoop/iterations:1"));
    std::printf("import of 100,000 rows, importer / isql-fb -i:    %.2f (goal: 1.5 at most)\n",
                ratio("BM_Import_Csv/iterations:1", "BM_Import_Isql/iterations:1"));
    benchmark::Shutdown();
    // Cleared while data still exists, so the global never points to a destroyed fixture.
    fixture = nullptr;
    return 0;
}
