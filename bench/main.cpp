// `make bench`: our costs against the library work they cannot avoid, in one
// run, ending with a table of ratios and targets. Each measure lives in the
// file named after it; this file runs them in order.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <algorithm>
#include <cstdio>
#include <iterator>
#include <string_view>
#include <vector>

#include "bench/memory.h"
#include "bench/page_weight.h"
#include "bench/reading_folder.h"
#include "bench/report.h"
#include "bench/site_rows.h"
#include "bench/startup.h"
#include "bench/team_rows.h"

#ifndef OSMERIN_PROGRAM
#error "the build names the programs the start-up rows compare"
#endif

namespace {

// Matches whole arguments by content: "--no-memory" is found, "--no-memory=1" is not.
bool hasFlag(int argc, char* argv[], std::string_view flag) {
    return std::find(argv, argv + argc, flag) != argv + argc;
}

}  // namespace

// Works in three stages whose order matters: the child-process measures, then the benchmarks in
// this process, then the table drawn from their times.
int main(int argc, char* argv[]) {
    using namespace osmerin::bench;
    // Set before a QApplication exists here or in a forked child, since children inherit the
    // environment. A platform the caller has named stays in force; an unset or empty one becomes
    // offscreen, so no display is needed.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // --no-memory, --no-startup, --no-site and --no-team skip the
    // whole-process measures, e.g. under a profiler.
    constexpr std::string_view skips[] = {"--no-memory", "--no-startup", "--no-site", "--no-team"};
    // The indexes follow the order of skips, so a change to that list has to be made in these four
    // lines too.
    const bool memory = !hasFlag(argc, argv, skips[0]);
    const bool startup = !hasFlag(argc, argv, skips[1]);
    const bool site = !hasFlag(argc, argv, skips[2]);
    const bool team = !hasFlag(argc, argv, skips[3]);
    // The benchmark library gets a copy without our own flags, while argv stays whole for the
    // children and the QApplication.
    std::vector<char*> args(argv, argv + argc);
    std::erase_if(args, [&](const char* a) {
        return std::find(std::begin(skips), std::end(skips), a) != std::end(skips);
    });

    // Children first, before this process has an application of its own.
    printHeading();
    if (memory) measureAndPrintMemory(argc, argv);
    if (startup)
        measureAndPrintStartup(OSMERIN_PROGRAM, OSMERIN_STARTUP_FLOOR_LINKED, OSMERIN_STARTUP_FLOOR,
                               OSMERIN_PROBE);
    if (site) measureAndPrintSite(OSMERIN_DOCSITE);
    if (team) measureAndPrintTeam(OSMERIN_DOCSITE, OSMERIN_NGINX_TEMPLATE);
    // Pushes the rows out before the long benchmark run, so that redirected output keeps them even
    // if a benchmark ends the process.
    std::fflush(stdout);

    // Qt may strip the options it knows from argc and argv; args was copied earlier and is not
    // touched by that.
    QApplication app(argc, argv);
    // Writable arrays, because args holds char* and a string literal does not convert to that.
    char repetitions[] = "--benchmark_repetitions=5";
    char interleave[] = "--benchmark_enable_random_interleaving=true";
    char aggregates[] = "--benchmark_report_aggregates_only=true";
    // Placed straight after the program name, so a --benchmark_repetitions=1 from the command line
    // comes behind ours and replaces the 5.
    args.insert(args.begin() + 1, {repetitions, interleave, aggregates});  // later flags win
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    Collector times;
    // The rows below take their times from this collector, so they have to come after the run.
    benchmark::RunSpecifiedBenchmarks(&times);

    printHeading();
    // The names are those the benchmark library builds: function, argument, then options such as
    // /iterations:3 or /manual_time. A change to Arg, Iterations or UseManualTime at a
    // registration has to be repeated here, or the name matches nothing.
    timeRow("decoding / one iconv call, N=10000", times, {"BM_decode/10000"},
            {"BM_decode_floor/10000"}, 1.10);
    timeRow("extraction / decode + htmlReadMemory + xmlFreeDoc, N=10000", times,
            {"BM_extract/10000"}, {"BM_extract_floor/10000"}, 1.15);
    // How many times longer the big run takes than the small one; empty when either time is
    // missing, as after a --benchmark_filter.
    const auto scale = [&](std::initializer_list<const char*> big,
                           std::initializer_list<const char*> small) -> std::optional<double> {
        const auto b = times.sum(big);
        const auto s = times.sum(small);
        if (!b || !s) return std::nullopt;
        return *b / *s;
    };
    const auto ourScale = scale({"BM_extract/100000"}, {"BM_extract/1000"});
    const auto floorScale = scale({"BM_extract_floor/100000"}, {"BM_extract_floor/1000"});
    const char* scaleRow = "extraction's scale 100000/1000 / its floor's scale";
    if (ourScale && floorScale) {
        // Dividing by the floor's growth keeps the parser's own growth from counting against us:
        // 110 for ours over 100 for the floor gives 1.10, within the target of 1.15.
        printRatio(scaleRow, *ourScale / *floorScale, 1.15);
        // Entries grow a hundredfold, so linear work grows 100x and prints as 1.000x; a growth of
        // 120x prints as 1.200x.
        std::printf("  (time per entry grows %.3fx from 1000 to 100000; the floor's %.3fx)\n",
                    *ourScale / 100, *floorScale / 100);
    } else {
        printNotRun(scaleRow);
    }
    timeRow("listing / one setPlainText, N=10000", times, {"BM_listing/10000"},
            {"BM_listing_floor/10000"}, 1.5);
    timeRow("whole search / (GET + parse + setPlainText), N=20", times, {"BM_search/20"},
            {"BM_search_floor/20"}, 1.3);
    timeRow("whole search / (GET + parse + setPlainText), N=1000", times, {"BM_search/1000"},
            {"BM_search_floor/1000"}, 1.3);
    // The same walk is the floor of this row and the next two, so a slow walk lowers all three
    // ratios together.
    timeRow("indexing a folder of 100000 files / a walk that stats each file", times,
            {"BM_library_index"}, {"BM_library_index_floor"}, 2.0);
    timeRow("a first start, titles searched, empty store / that walk", times,
            {"BM_library_first_start/0/manual_time"}, {"BM_library_index_floor"}, 8.0);
    timeRow("a restart on that folder, nothing stored anew / that walk", times,
            {"BM_library_restart/0/manual_time"}, {"BM_library_index_floor"}, 2.0);
    // Takes the runs with argument 1, where the two rows above take argument 0. The nullopt at the
    // end prints the ratio without a target.
    if (const auto restart = times.sum({"BM_library_restart/1/manual_time"}),
        first = times.sum({"BM_library_first_start/1/manual_time"});
        restart && first)
        printRatio("a restart's CPU / a first start's", *restart / *first, std::nullopt);
    else
        printNotRun("a restart's CPU / a first start's");
    if (const auto change = times.sum({"BM_library_change"}),
        whole = times.sum({"BM_library_index"});
        change && whole)
        printRatio("a file written in that folder / indexing it again", *change / *whole,
                   std::nullopt);
    else
        printNotRun("a file written in that folder / indexing it again");
    timeRow("one library search / one pass over the normalized numbers", times,
            {"BM_library_search"}, {"BM_library_search_floor"}, 1.2);
    timeRow("reading 60 text PDFs, cover and text, contained / pdftotext", times,
            {"BM_reading_folder"}, {"BM_reading_floor"}, 1.25);
    timeRow(
        "reading 40 PDFs Chromium printed, the site's start to all read, no OCR / pdftotext "
        "at the readers' priority",
        times, {"BM_reading_other_producer/iterations:3/manual_time"}, {"BM_reading_other_floor"},
        1.5);
    // BM_text_indexing sets the byte count as it runs, so it is 0 if that benchmark was left out
    // or read no text. Times are in seconds: 60,000,000 bytes in 2 s print as 30.
    if (const auto indexing = times.sum({"BM_text_indexing"}); indexing && indexedTextBytes() > 0)
        printRatio("full-text indexing, MB of text a second", indexedTextBytes() / *indexing / 1e6,
                   std::nullopt);
    else
        printNotRun("full-text indexing, MB of text a second");
    // Both times are CPU seconds of the process and its readers, not wall-clock: 1 s for a restart
    // against 20 s for a first start gives 0.05, within 0.1.
    if (const auto restart = times.sum({"BM_reading_restart/manual_time"}),
        first = times.sum({"BM_reading_first_start/manual_time"});
        restart && first)
        printRatio("a restart's CPU / a first start's that read 60 PDFs", *restart / *first, 0.1);
    else
        printNotRun("a restart's CPU / a first start's that read 60 PDFs");
    if (const auto ours = times.sum({"BM_status_list"}),
        floor = times.sum({"BM_status_list_floor"});
        ours && floor) {
        // One pair of times feeds two rows, the ratio to the floor and the plain seconds, each
        // with its own target; if either time is missing, a single not-run row stands for both.
        printRatio("reading a status list of 100000 rows, every status made / sqlite3 .import",
                   *ours / *floor, 1.2);
        printRatio("  that reading, seconds", *ours, 2.0);
    } else {
        printNotRun("reading a status list of 100000 rows, every status made / sqlite3 .import");
    }
    // Seconds to milliseconds: 0.012 prints as 12.
    if (const auto page = times.sum({"BM_result_page/1000"}))
        printRatio("making and encoding a result page of 1000 documents, ms", *page * 1000,
                   std::nullopt);
    else
        printNotRun("making and encoding a result page of 1000 documents, ms");
    // Needs no benchmark times, as it makes its pages itself, so these rows appear under a filter
    // too.
    printPageWeights();
    std::fflush(stdout);
    benchmark::Shutdown();
    return 0;
}
