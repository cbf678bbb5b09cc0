// The local site's library: indexing a folder of 100,000 files against a
// bare walk of the same folder, and one search against one pass over the
// normalized numbers.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/report.h"
#include "docsite/library.h"
#include "docsite/standard_number.h"

namespace osmerin::bench {
namespace {

namespace fs = std::filesystem;

constexpr int libraryFiles = 100'000;

// Empty files named as offices name them, 1,000 to a folder; made once and
// removed when the bench ends.
const fs::path& libraryFolder() {
    static const fs::path folder = [] {
        char made[] = "/tmp/osmerin-bench-library-XXXXXX";
        if (mkdtemp(made) == nullptr) std::abort();
        const fs::path root = made;
        const char* const codes[] = {"GB\xEF\xBC\x8FT ", "GBT", "GB_T ", "JB-T ", "GB ", "HG_T "};
        const char* const titles[] = {" 标准化工作导则 第1部分.pdf", " 金属材料 拉伸试验.pdf",
                                      "建筑结构荷载规范.docx", " 食品安全国家标准.pdf"};
        for (int i = 0; i < libraryFiles; ++i) {
            const fs::path shelf = root / ("shelf " + std::to_string(i / 1000));
            if (i % 1000 == 0) fs::create_directory(shelf);
            const std::string name = std::string(codes[i % 6]) + std::to_string(1000 + i) + "." +
                                     std::to_string(i % 7) + "-20" + std::to_string(10 + i % 14) +
                                     titles[i % 4];
            std::ofstream(shelf / name).close();
        }
        std::atexit([] { fs::remove_all(libraryFolder()); });
        return root;
    }();
    return folder;
}

void BM_library_index(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(docsite::indexFolder(libraryFolder()));
}

void BM_library_index_floor(benchmark::State& state) {
    for (auto _ : state) {
        std::size_t files = 0;
        for (const auto& entry : fs::recursive_directory_iterator(libraryFolder()))
            files += entry.is_regular_file() ? 1 : 0;
        benchmark::DoNotOptimize(files);
    }
}

const docsite::LibraryIndex& libraryIndex() {
    static const docsite::LibraryIndex index = docsite::indexFolder(libraryFolder());
    return index;
}

constexpr const char* query = "GB/T 10001";

void BM_library_search(benchmark::State& state) {
    const auto& index = libraryIndex();
    for (auto _ : state) benchmark::DoNotOptimize(index.find(query));
}

void BM_library_search_floor(benchmark::State& state) {
    // The numbers as the index compares them, and the query likewise.
    std::vector<std::string> numbers;
    for (const auto& document : libraryIndex().find(""))
        numbers.push_back(docsite::searchKey(document.number));
    const std::string needle = docsite::searchKey(query);
    for (auto _ : state) {
        std::size_t found = 0;
        for (const auto& number : numbers) found += number.find(needle) != std::string::npos;
        benchmark::DoNotOptimize(found);
    }
}

BENCHMARK(BM_library_index)->Unit(benchmark::kMillisecond)->ComputeStatistics("min", fastest);
BENCHMARK(BM_library_index_floor)->Unit(benchmark::kMillisecond)->ComputeStatistics("min", fastest);
BENCHMARK(BM_library_search)->Unit(benchmark::kMillisecond)->ComputeStatistics("min", fastest);
BENCHMARK(BM_library_search_floor)
    ->Unit(benchmark::kMillisecond)
    ->ComputeStatistics("min", fastest);

}  // namespace
}  // namespace osmerin::bench
