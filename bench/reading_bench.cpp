// Reading documents: a folder of text PDFs read in the contained reader
// against pdftotext of the same files; their texts put in the word index;
// a first start that reads them all against a restart that reads none.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "bench/reading_folder.h"
#include "bench/report.h"
#include "docsite/library/library.h"
#include "docsite/reader/reader_process.h"
#include "tests/support/temp_folder.h"

extern char** environ;

namespace osmerin::bench {
namespace {

namespace fs = std::filesystem;

std::vector<fs::path> readingFiles() {
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(readingFolder())) files.push_back(entry.path());
    return files;
}

docsite::ReaderSettings readerSettings() {
    docsite::ReaderSettings settings;
    settings.program = OSMERIN_READ;
    settings.fullProgram = OSMERIN_READ_FULL;
    return settings;
}

// Every file's cover and text, each in a reader of its own, one after another.
void BM_reading_folder(benchmark::State& state) {
    const auto files = readingFiles();
    const auto settings = readerSettings();
    for (auto _ : state) {
        for (const fs::path& file : files) {
            const int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
            benchmark::DoNotOptimize(docsite::readInReader(fd, settings));
            close(fd);
        }
    }
}

// pdftotext of the same files: a process each, its text thrown away.
void BM_reading_floor(benchmark::State& state) {
    const auto files = readingFiles();
    for (auto _ : state) {
        for (const fs::path& file : files) {
            posix_spawn_file_actions_t quiet;
            posix_spawn_file_actions_init(&quiet);
            posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
            std::string path = file.native();
            char program[] = "/usr/bin/pdftotext";
            char q[] = "-q";
            char out[] = "-";
            char* argv[] = {program, q, path.data(), out, nullptr};
            pid_t pid = -1;
            if (posix_spawn(&pid, program, &quiet, nullptr, argv, environ) == 0)
                waitpid(pid, nullptr, 0);
            posix_spawn_file_actions_destroy(&quiet);
        }
    }
}

// The texts as read, put in a store that holds their documents.
std::size_t textBytes = 0;
void BM_text_indexing(benchmark::State& state) {
    std::vector<docsite::LibraryStore::PutReading> read;
    std::vector<docsite::LibraryStore::Put> documents;
    std::uint64_t docID = 1;
    for (const fs::path& file : readingFiles()) {
        const int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
        auto outcome = docsite::readInReader(fd, readerSettings());
        close(fd);
        if (!outcome.read) continue;
        documents.push_back({{docID, {}}, file.filename().native(), ""});
        docsite::LibraryStore::PutReading each;
        each.reading.docID = docID;
        each.text = std::move(outcome.read->text);
        each.title = outcome.read->title;
        read.push_back(std::move(each));
        ++docID;
    }
    textBytes = 0;
    for (const auto& each : read) textBytes += each.text.size();
    const testing::TempFolder scratch("osmerin-bench-texts");
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        docsite::LibraryStore store(scratch.path() / (std::to_string(++round) + ".sqlite"));
        store.update(documents, {});
        state.ResumeTiming();
        store.putReadings(read);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(textBytes) * state.iterations());
}

double processAndChildrenSeconds() {
    double total = 0;
    for (const int who : {RUSAGE_SELF, RUSAGE_CHILDREN}) {
        rusage usage{};
        getrusage(who, &usage);
        const auto seconds = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
        total += seconds(usage.ru_utime) + seconds(usage.ru_stime);
    }
    return total;
}

// A library of the folder from its start until every document is read,
// its store at `store`: the CPU it took, its readers' included.
double cpuUntilRead(const fs::path& store) {
    docsite::LibrarySettings settings;
    settings.store = store;
    settings.reader = readerSettings();
    const double start = processAndChildrenSeconds();
    const docsite::Library library(readingFolder(), std::move(settings));
    for (;;) {
        const auto index = library.index();
        const auto progress = index->readingProgress();
        if (progress.readable > 0 && progress.read == progress.readable) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return processAndChildrenSeconds() - start;
}

// A library of the folder made by another producer, from its start until
// the pages say every document is read: wall-clock seconds, its readers as
// the site runs them (one per core less one, nice), without OCR.
double secondsUntilRead(const fs::path& store) {
    docsite::LibrarySettings settings;
    settings.store = store;
    settings.reader = readerSettings();
    settings.reader.ocr = false;
    const auto start = std::chrono::steady_clock::now();
    const docsite::Library library(otherProducerFolder(), std::move(settings));
    for (;;) {
        const auto progress = library.index()->readingProgress();
        if (progress.readable > 0 && progress.read == progress.readable) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_reading_other_producer(benchmark::State& state) {
    if (otherProducerFolder().empty()) return state.SkipWithError("Chromium made no PDFs");
    const testing::TempFolder scratch("osmerin-bench-producer-store");
    for (auto _ : state) {
        fs::remove_all(scratch.path() / "store");
        state.SetIterationTime(secondsUntilRead(scratch.path() / "store" / "s.sqlite"));
    }
}

// pdftotext over the same files one after another, at the readers' own
// priority.
void BM_reading_other_floor(benchmark::State& state) {
    if (otherProducerFolder().empty()) return state.SkipWithError("Chromium made no PDFs");
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(otherProducerFolder()))
        files.push_back(entry.path());
    for (auto _ : state) {
        for (const fs::path& file : files) {
            const pid_t pid = fork();
            if (pid == 0) {
                setpriority(PRIO_PROCESS, 0, 19);
                execl("/usr/bin/pdftotext", "pdftotext", "-q", file.c_str(), "/dev/null", nullptr);
                _exit(127);
            }
            waitpid(pid, nullptr, 0);
        }
    }
}

void BM_reading_first_start(benchmark::State& state) {
    const testing::TempFolder scratch("osmerin-bench-read-store");
    for (auto _ : state) {
        fs::remove_all(scratch.path() / "store");
        state.SetIterationTime(cpuUntilRead(scratch.path() / "store" / "s.sqlite"));
    }
}

void BM_reading_restart(benchmark::State& state) {
    const testing::TempFolder scratch("osmerin-bench-read-store");
    const fs::path store = scratch.path() / "s.sqlite";
    cpuUntilRead(store);
    for (auto _ : state) state.SetIterationTime(cpuUntilRead(store));
}

BENCHMARK(BM_reading_folder)->Unit(benchmark::kMillisecond)->ComputeStatistics("min", fastest);
BENCHMARK(BM_reading_floor)->Unit(benchmark::kMillisecond)->ComputeStatistics("min", fastest);
BENCHMARK(BM_text_indexing)->Unit(benchmark::kMillisecond)->ComputeStatistics("min", fastest);
BENCHMARK(BM_reading_other_producer)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(3)
    ->ComputeStatistics("min", fastest);
BENCHMARK(BM_reading_other_floor)->Unit(benchmark::kMillisecond)->ComputeStatistics("min", fastest);
BENCHMARK(BM_reading_first_start)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->ComputeStatistics("min", fastest);
BENCHMARK(BM_reading_restart)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->ComputeStatistics("min", fastest);

}  // namespace

std::size_t indexedTextBytes() {
    return textBytes;
}

}  // namespace osmerin::bench
