// The local site's library: indexing a folder of 100,000 files against a
// walk of the same folder that stats every file, and so a first start and a
// restart with the store; a change against indexing anew, and one search
// against one pass over the normalized numbers.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <condition_variable>
#include <filesystem>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bench/library_folder.h"
#include "bench/report.h"
#include "docsite/library/library.h"
#include "docsite/names/standard_number.h"
#include "docsite/web/pages.h"
#include "tests/support/temp_folder.h"

namespace osmerin::bench {
namespace {

namespace fs = std::filesystem;

void BM_library_index(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(docsite::indexFolder(libraryFolder()));
}

// The work an index must do at the least: walk the folder and look at each
// file's size and time.
void BM_library_index_floor(benchmark::State& state) {
    for (auto _ : state) {
        std::uintmax_t bytes = 0;
        for (const auto& entry : fs::recursive_directory_iterator(libraryFolder())) {
            struct stat status {};
            if (entry.is_regular_file() && stat(entry.path().c_str(), &status) == 0)
                bytes += static_cast<std::uintmax_t>(status.st_size);
        }
        benchmark::DoNotOptimize(bytes);
    }
}

// What the watch does when one file in the folder is written: that file
// read again, and the index made anew from what was read.
void BM_library_change(benchmark::State& state) {
    docsite::FolderReading reading(libraryFolder(), nullptr, nullptr);
    const auto& [shelf, read] = *std::next(reading.folders().begin());
    const std::string name = read.entries.begin()->first;
    for (auto _ : state) {
        reading.reread(shelf, name, nullptr, nullptr);
        benchmark::DoNotOptimize(docsite::LibraryIndex(reading));
    }
}

double processSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// The library of the folder from its start until its titles are searched,
// with its store at `store`: the time and the CPU it took (its threads'
// too), and what the store told then.
struct StartCost {
    double seconds;
    double cpuSeconds;
    std::string told;
};
StartCost startUntilTitlesSearched(const fs::path& store) {
    std::mutex mutex;
    std::condition_variable told;
    std::string line;
    docsite::LibrarySettings settings;
    settings.store = store;
    settings.tell = [&](const std::string& said) {
        const std::lock_guard lock(mutex);
        if (said.find("stored anew") != std::string::npos) line = said;
        told.notify_all();
    };
    const auto start = std::chrono::steady_clock::now();
    const double cpuStart = processSeconds();
    const docsite::Library library(libraryFolder(), std::move(settings));
    std::unique_lock lock(mutex);
    told.wait(lock, [&] { return !line.empty(); });
    // Measured before the library stops, which is no part of a start.
    return {std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(),
            processSeconds() - cpuStart, line};
}

// Reports the start's time (argument 0) or its CPU (1).
void report(benchmark::State& state, const StartCost& cost) {
    state.SetIterationTime(state.range(0) == 0 ? cost.seconds : cost.cpuSeconds);
}

// A first start: number search ready, then every title stored in an empty
// store and searched.
void BM_library_first_start(benchmark::State& state) {
    const testing::TempFolder scratch("osmerin-bench-store");
    for (auto _ : state) {
        fs::remove_all(scratch.path() / "store");
        report(state, startUntilTitlesSearched(scratch.path() / "store" / "s.sqlite"));
    }
}

// A restart on the unchanged folder: the store holds every title already.
void BM_library_restart(benchmark::State& state) {
    const testing::TempFolder scratch("osmerin-bench-store");
    const fs::path store = scratch.path() / "s.sqlite";
    startUntilTitlesSearched(store);
    std::string told;
    for (auto _ : state) {
        const StartCost cost = startUntilTitlesSearched(store);
        report(state, cost);
        told = cost.told;
    }
    state.SetLabel(told.substr(told.find(';') + 2));  // how many were stored anew: none
}

// Title words in that folder: the broadest (in half of it), one in a
// quarter, and a subject. No row of its own: the site's rows measure these
// searches whole.
void BM_library_title_search(benchmark::State& state) {
    static const testing::TempFolder scratch("osmerin-bench-titles");
    static const auto library = [] {
        auto made = std::make_unique<docsite::Library>(libraryFolder(), [] {
            docsite::LibrarySettings settings;
            settings.store = scratch.path() / "s.sqlite";
            return settings;
        }());
        while (made->index()->search(docsite::readQuery(subjects[0]), 0, 0).byTitle == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        return made;
    }();
    const std::string words = state.range(0) == 0   ? "标准"
                              : state.range(0) == 1 ? "荷载"
                                                    : subjects[1];
    const auto index = library->index();
    for (auto _ : state)
        benchmark::DoNotOptimize(
            index->search(docsite::readQuery(words), 0, docsite::entriesPerPage));
}

const docsite::LibraryIndex& libraryIndex() {
    static const docsite::LibraryIndex index = docsite::indexFolder(libraryFolder());
    return index;
}

constexpr const char* query = "GB/T 10001";

void BM_library_search(benchmark::State& state) {
    const auto& index = libraryIndex();
    for (auto _ : state)
        benchmark::DoNotOptimize(
            index.search(docsite::readQuery(query), 0, docsite::entriesPerPage));
}

void BM_library_search_floor(benchmark::State& state) {
    // The numbers as the index compares them, and the query likewise.
    std::vector<std::string> numbers;
    for (const auto& entry : fs::recursive_directory_iterator(libraryFolder()))
        if (const auto number = docsite::standardNumberIn(entry.path().filename().native()))
            numbers.push_back(docsite::numberKey(*number));
    const std::string needle = docsite::searchKey(query);
    for (auto _ : state) {
        std::size_t found = 0;
        for (const auto& number : numbers) found += number.find(needle) != std::string::npos;
        benchmark::DoNotOptimize(found);
    }
}

BENCHMARK(BM_library_index)->Unit(benchmark::kMillisecond)->ComputeStatistics("min", fastest);
BENCHMARK(BM_library_index_floor)->Unit(benchmark::kMillisecond)->ComputeStatistics("min", fastest);
BENCHMARK(BM_library_first_start)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->ComputeStatistics("min", fastest);
BENCHMARK(BM_library_restart)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->ComputeStatistics("min", fastest);
BENCHMARK(BM_library_title_search)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_library_change)->Unit(benchmark::kMillisecond)->ComputeStatistics("min", fastest);
BENCHMARK(BM_library_search)->Unit(benchmark::kMillisecond)->ComputeStatistics("min", fastest);
BENCHMARK(BM_library_search_floor)
    ->Unit(benchmark::kMillisecond)
    ->ComputeStatistics("min", fastest);

}  // namespace
}  // namespace osmerin::bench
