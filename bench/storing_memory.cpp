/*
 * Measures how far this process's memory rises while a library stores 1,000 texts of 1 MiB each. A
 * scratch folder is filled with small numbered files, and the library reads them through a
 * function given here, which waits on the flag `go`. Once titles are searchable the idle figure is
 * taken and the peak counter reset, and only then is the flag raised. The order matters: a text
 * handed over earlier would count as idle.
 */
#include "bench/storing_memory.h"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/proc_status.h"
#include "bench/reading_folder.h"
#include "docsite/library/library.h"
#include "tests/support/temp_folder.h"

namespace osmerin::bench {
namespace {

namespace fs = std::filesystem;
constexpr int documents = 1000;

// A text of 1 MiB of clauses, the most a reader hands over.
std::string textFor(int seed) {
    std::string text;
    for (const std::string& line : clauses(seed, std::size_t{1} << 20)) text += line + "\n";
    text.resize(std::size_t{1} << 20);
    return text;
}

}  // namespace

StoringFigures storingThousandTexts() {
    const testing::TempFolder scratch("osmerin-bench-storing");
    const fs::path folder = scratch.path() / "library";
    fs::create_directories(folder);
    // Numbers run from GB 10000 to GB 10999, one to a file. The content is a few digits, as the
    // reader below looks at none of it.
    for (int i = 0; i < documents; ++i)
        std::ofstream(folder / ("GB " + std::to_string(10000 + i) + "-2020 条文.pdf")) << i;
    // Made before, so that making them is no part of the peak: each reader
    // hands over a copy, as it would a text read from its pipe.
    std::vector<std::string> texts;
    for (int seed = 0; seed < 8; ++seed) texts.push_back(textFor(seed));
    // This flag, the counter and the texts are captured by reference, so they are declared before
    // the library, which is destroyed first.
    std::atomic<bool> go = false;
    std::atomic<unsigned> next = 0;
    docsite::LibrarySettings settings;
    settings.store = scratch.path() / "store.sqlite";
    settings.readers = 2;
    settings.read = [&](int, const std::atomic<bool>& cancelled) {
        go.wait(false);
        if (cancelled)
            return docsite::ReadOutcome{
                .read = std::nullopt, .failure = "stopped", .startFailed = true};
        // The counter runs over the eight texts in a circle: the ninth reading gets text 0 again.
        return docsite::ReadOutcome{
            .read =
                docsite::DocumentText{
                    .number = {}, .title = {}, .text = texts[next++ % texts.size()]},
            .failure = {},
            .startFailed = false};
    };
    const docsite::Library library(folder, std::move(settings));
    const auto published = library.index(std::chrono::minutes(1));
    std::string why;
    if (!published || !published->searchable(std::chrono::minutes(1), why)) return {};
    StoringFigures figures;
    figures.idleKiB = statusKiB("VmRSS:");
    // The peak from here on.
    std::ofstream("/proc/self/clear_refs") << "5";
    go = true;
    go.notify_all();
    for (std::uint64_t seen = library.generation();;) {
        const auto progress = library.index()->readingProgress();
        if (progress.read == progress.readable) break;
        const auto next = library.nextGeneration(seen, std::chrono::minutes(5));
        if (next == seen) return {};
        seen = next;
    }
    // VmHWM is the highest resident size since the 5 written to clear_refs reset it, so the peak
    // of building the index is left out.
    figures.aboveIdleKiB = statusKiB("VmHWM:") - figures.idleKiB;
    return figures;
}

}  // namespace osmerin::bench
