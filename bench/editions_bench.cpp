// Status lists: reading one of 100,000 rows and making every status, against
// SQLite's own CSV import of the same file.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>

#include "bench/report.h"
#include "docsite/editions/editions.h"
#include "docsite/editions/status_list.h"
#include "tests/support/temp_folder.h"

extern char** environ;

namespace osmerin::bench {
namespace {

namespace fs = std::filesystem;

constexpr int listRows = 100'000;

// A list as the national catalogue exports it: every column, a replacement
// on every other row, statuses of each kind; made once.
const fs::path& statusListFile() {
    // Declared before file, whose initializer writes into it, and so also destroyed after it.
    static const testing::TempFolder folder("osmerin-bench-list");
    static const fs::path file = [] {
        const fs::path path = folder.path() / "标准状态.csv";
        std::ofstream out(path, std::ios::binary);
        // The file opens with a UTF-8 byte order mark and ends its lines with CRLF, so the reader
        // has to cope with both.
        out << "\xEF\xBB\xBF标准号,标准名称,状态,代替,被代替,发布日期,实施日期,废止日期\r\n";
        const char* statuses[] = {"现行", "被代替", "废止", "即将实施", ""};
        for (int i = 0; i < listRows; ++i) {
            // Two rows in a row share a number and differ in year: i = 0 gives GB/T 10000-2000 and
            // i = 1 gives GB/T 10000-2010.
            const int number = 10000 + i / 2;
            const int year = 2000 + (i % 2) * 10;
            out << "GB/T " << number << '-' << year << ",标准 " << i << " 的名称,"
                << statuses[i % 5] << ',';
            // Odd rows name the row before them as replaced, in quotes: i = 1 writes "GB/T
            // 10000-2000".
            if (i % 2 == 1) out << "\"GB/T " << number << '-' << year - 10 << '"';
            // The two commas end the replacement column and leave the next one empty. The dates
            // come in two forms, 2010-03-13 and 2010/10/1, and the last column stays empty.
            out << ",," << year << "-03-13," << year << "/10/1,\r\n";
        }
        return path;
    }();
    return file;
}

void BM_status_list(benchmark::State& state) {
    // Called ahead of the loop, so writing the list is not timed.
    const fs::path& file = statusListFile();
    for (auto _ : state) {
        // The file is opened and read again in each pass, as the import in the floor also starts
        // from the file.
        std::ifstream in(file, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), {});
        auto list = std::make_shared<docsite::ReadStatusList>(
            docsite::ReadStatusList{file.native(), 0, *docsite::readStatusList(bytes)});
        const docsite::Editions editions({}, {list});
        std::size_t replaced = 0;
        // Asks for the standing of each row's number on one fixed day, so the count does not
        // depend on when the bench runs.
        for (const docsite::ListRow& row : list->list.rows)
            replaced += editions.standing(row.number, docsite::Date{2024, 6, 1}).status ==
                        docsite::EditionStatus::replaced;
        benchmark::DoNotOptimize(replaced);
    }
}

// SQLite's shell importing the same file into a table of its own.
void BM_status_list_floor(benchmark::State& state) {
    const std::string command = ".import --csv " + statusListFile().native() + " list";
    for (auto _ : state) {
        // The argument vector takes pointers to non-const char, hence these local arrays in place
        // of literals.
        char sqlite[] = "sqlite3";
        char memory[] = ":memory:";
        char* argv[] = {sqlite, memory, const_cast<char*>(command.c_str()), nullptr};
        pid_t child = 0;
        // posix_spawnp looks the program up in PATH and returns an error number, not -1, when it
        // cannot start it.
        if (posix_spawnp(&child, "sqlite3", nullptr, nullptr, argv, environ) != 0) {
            state.SkipWithError("sqlite3 is not installed");
            return;
        }
        int status = 0;
        // Waiting inside the loop puts the shell's start, import and exit into the measured time.
        waitpid(child, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError("sqlite3 could not import the list");
            return;
        }
    }
}

}  // namespace

BENCHMARK(BM_status_list)->Unit(benchmark::kMillisecond)->ComputeStatistics("min", fastest);
BENCHMARK(BM_status_list_floor)->Unit(benchmark::kMillisecond)->ComputeStatistics("min", fastest);

}  // namespace osmerin::bench
