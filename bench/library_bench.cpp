// The local site's library: indexing a folder of 100,000 files against a
// walk of the same folder that stats every file, a change against indexing
// anew, and one search against one pass over the normalized numbers.
#include <benchmark/benchmark.h>
#include <sys/stat.h>

#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include "bench/library_folder.h"
#include "bench/report.h"
#include "docsite/library/library.h"
#include "docsite/names/standard_number.h"
#include "docsite/web/pages.h"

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

const docsite::LibraryIndex& libraryIndex() {
    static const docsite::LibraryIndex index = docsite::indexFolder(libraryFolder());
    return index;
}

constexpr const char* query = "GB/T 10001";

void BM_library_search(benchmark::State& state) {
    const auto& index = libraryIndex();
    for (auto _ : state) benchmark::DoNotOptimize(index.search(query, 0, docsite::entriesPerPage));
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
BENCHMARK(BM_library_change)->Unit(benchmark::kMillisecond)->ComputeStatistics("min", fastest);
BENCHMARK(BM_library_search)->Unit(benchmark::kMillisecond)->ComputeStatistics("min", fastest);
BENCHMARK(BM_library_search_floor)
    ->Unit(benchmark::kMillisecond)
    ->ComputeStatistics("min", fastest);

}  // namespace
}  // namespace osmerin::bench
