// Measures the core and the listing against the library floors they cannot
// avoid, in one run, and prints the ratios.
#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <iconv.h>
#include <libxml/HTMLparser.h>

#include <sys/wait.h>
#include <unistd.h>
#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QLineEdit>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QWidget>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "bench/generated_page.h"
#include "site/gb2312.h"
#include "site/result_page.h"
#include "site/site_access.h"
#include "tests/support/loopback_server.h"
#include "window/listing.h"
#include "window/result_area.h"
#include "window/search_window.h"
#include "window/text_tags.h"

namespace osmerin::bench {
namespace {

const std::string& page(int entries) {
    static std::map<int, std::string> pages;
    auto& p = pages[entries];
    if (p.empty()) p = generatedPage(entries);
    return p;
}

const std::string& text(int entries) {
    static std::map<int, std::string> texts;
    auto& t = texts[entries];
    if (t.empty()) t = decodeGB2312(page(entries));
    return t;
}

std::string bareIconv(const std::string& bytes) {
    static iconv_t cd = iconv_open("UTF-8", "GB2312");
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    std::string out(bytes.size() * 3 / 2 + 16, '\0');
    char* in = const_cast<char*>(bytes.data());
    std::size_t inLeft = bytes.size();
    char* o = out.data();
    std::size_t oLeft = out.size();
    iconv(cd, &in, &inLeft, &o, &oLeft);
    out.resize(out.size() - oLeft);
    return out;
}

void parseOnly(const std::string& utf8) {
    constexpr int options = HTML_PARSE_RECOVER | HTML_PARSE_NONET | HTML_PARSE_COMPACT |
                            HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_IGNORE_ENC;
    xmlFreeDoc(
        htmlReadMemory(utf8.data(), static_cast<int>(utf8.size()), nullptr, "UTF-8", options));
}

// Waits for the area's text to be laid out, as it is before it is shown.
void layOut(QTextEdit* area) {
    QTextDocument* document = area->document();
    document->documentLayout()->documentSize();
    benchmark::DoNotOptimize(document->lastBlock().layout()->lineCount());
}

void BM_decode(benchmark::State& state) {
    const std::string& bytes = page(static_cast<int>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(decodeGB2312(bytes));
}

void BM_decode_floor(benchmark::State& state) {
    const std::string& bytes = page(static_cast<int>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(bareIconv(bytes));
}

void BM_extract(benchmark::State& state) {
    const std::string& bytes = page(static_cast<int>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(extractEntries(decodeGB2312(bytes)));
}

void BM_extract_floor(benchmark::State& state) {
    const std::string& bytes = page(static_cast<int>(state.range(0)));
    for (auto _ : state) parseOnly(decodeGB2312(bytes));
}

// A result area like the window's, shown on the offscreen platform.
struct Area {
    Area() : edit(makeResultArea(&root)), tags(edit) {
        root.resize(700, 500);
        root.show();
    }
    void clear() {
        edit->clear();
        QCoreApplication::processEvents();
    }
    QWidget root;
    QTextEdit* edit;
    TextTags tags;
};

// Made once and never destroyed: widgets must not outlive the application.
Area& area() {
    static Area* a = new Area;
    return *a;
}

void BM_listing(benchmark::State& state) {
    const auto entries = extractEntries(text(static_cast<int>(state.range(0))));
    for (auto _ : state) {
        state.PauseTiming();
        area().clear();
        state.ResumeTiming();
        writeListing(*area().edit, area().tags, entries);
        layOut(area().edit);
    }
}

void BM_listing_floor(benchmark::State& state) {
    // The very text the listing writes, taken from the listing itself.
    area().clear();
    writeListing(*area().edit, area().tags, extractEntries(text(static_cast<int>(state.range(0)))));
    const QString plain = area().edit->toPlainText();
    for (auto _ : state) {
        state.PauseTiming();
        area().clear();
        state.ResumeTiming();
        area().edit->setPlainText(plain);
        layOut(area().edit);
    }
}

constexpr int searchEntries = 1000;

testing::LoopbackServer& server() {
    static testing::LoopbackServer s(testing::LoopbackServer::canned(
        testing::LoopbackServer::response(200, page(searchEntries))));
    return s;
}

SearchWindow& searchWindow() {
    static SearchWindow* w = [] {
        auto* made = new SearchWindow(server().host());
        made->entry->setText(QStringLiteral("GB/T"));
        made->root->show();
        return made;
    }();
    return *w;
}

void BM_search(benchmark::State& state) {
    for (auto _ : state) {
        searchWindow().sigh();
        layOut(searchWindow().entryOUT);
    }
}

std::size_t collect(char* data, std::size_t size, std::size_t count, void* out) {
    static_cast<std::string*>(out)->append(data, size * count);
    return size * count;
}

std::string bareGet(const std::string& url) {
    std::string body;
    CURL* h = curl_easy_init();
    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &body);
    curl_easy_perform(h);
    curl_easy_cleanup(h);
    return body;
}

void BM_search_floor_get(benchmark::State& state) {
    const std::string url = searchAddress("GB/T", server().host());
    for (auto _ : state) benchmark::DoNotOptimize(bareGet(url));
}

// Noise on a shared machine only ever adds time: the fastest of the
// interleaved repetitions is the figure that holds from run to run.
double fastest(const std::vector<double>& times) {
    return *std::min_element(times.begin(), times.end());
}

void sized(benchmark::internal::Benchmark* b, benchmark::TimeUnit unit) {
    b->RangeMultiplier(10)->Range(100, 100'000)->Unit(unit)->ComputeStatistics("min", fastest);
}

BENCHMARK(BM_decode)->Apply([](auto* b) { sized(b, benchmark::kMicrosecond); });
BENCHMARK(BM_decode_floor)->Apply([](auto* b) { sized(b, benchmark::kMicrosecond); });
BENCHMARK(BM_extract)->Apply([](auto* b) { sized(b, benchmark::kMillisecond); });
BENCHMARK(BM_extract_floor)->Apply([](auto* b) { sized(b, benchmark::kMillisecond); });
BENCHMARK(BM_listing)->Apply([](auto* b) { sized(b, benchmark::kMillisecond); });
BENCHMARK(BM_listing_floor)->Apply([](auto* b) { sized(b, benchmark::kMillisecond); });
BENCHMARK(BM_search)->Unit(benchmark::kMillisecond)->ComputeStatistics("min", fastest);
BENCHMARK(BM_search_floor_get)->Unit(benchmark::kMillisecond)->ComputeStatistics("min", fastest);

// Keeps every run's time, by name, for the ratio table.
class Collector : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const auto& run : runs) {
            if (run.error_occurred || run.aggregate_name != "min") continue;
            seconds[run.run_name.str()] = run.GetAdjustedRealTime() / unitsPerSecond(run.time_unit);
        }
    }
    static double unitsPerSecond(benchmark::TimeUnit unit) {
        switch (unit) {
            case benchmark::kNanosecond:
                return 1e9;
            case benchmark::kMicrosecond:
                return 1e6;
            case benchmark::kMillisecond:
                return 1e3;
            default:
                return 1;
        }
    }
    std::map<std::string, double> seconds;
};

long peakResidentKiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
    return -1;
}

constexpr int memoryEntries = 10'000;
constexpr int memorySearches = 100;

// The window, searching as the user does.
class WindowSearches {
  public:
    explicit WindowSearches(const std::string& host) : window_(host) { window_.root->show(); }
    void search() {
        window_.sigh();
        layOut(window_.entryOUT);
    }
    std::string listing() const { return window_.entryOUT->toPlainText().toStdString(); }

  private:
    SearchWindow window_;
};

// The same searches at the libraries' cost: a bare GET, decode and parse,
// and the window's final text set at once.
class FloorSearches {
  public:
    FloorSearches(const std::string& host, const std::string& listing)
        : url_(searchAddress("GB/T", host)), listing_(QString::fromStdString(listing)) {}
    void search() {
        area().clear();
        parseOnly(decodeGB2312(bareGet(url_)));
        area().edit->setPlainText(listing_);
        layOut(area().edit);
    }
    std::string listing() const { return listing_.toStdString(); }

  private:
    std::string url_;
    QString listing_;
};

// read() and write() on a pipe may move fewer bytes than asked.
template <typename Transfer, typename Byte>
bool whole(Transfer transfer, int fd, Byte* at, std::size_t size) {
    while (size > 0) {
        const ssize_t n = transfer(fd, at, size);
        if (n <= 0) return false;
        at += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

bool writeAll(int fd, const void* data, std::size_t size) {
    return whole(::write, fd, static_cast<const char*>(data), size);
}

bool readAll(int fd, void* data, std::size_t size) {
    return whole(::read, fd, static_cast<char*>(data), size);
}

struct PeakMemory {
    long firstKiB = -1;     // after the first search
    long allKiB = -1;       // after all of them
    std::string listing{};  // what the last search listed
};

// Peak memory over repeated 10,000-entry searches, in a child process of its
// own, so that nothing else has raised the peak.
template <typename Searches, typename... SetUp>
PeakMemory peakMemory(int argc, char* argv[], const SetUp&... setUp) {
    int channel[2];
    if (pipe(channel) != 0) return {};
    const pid_t child = fork();
    if (child < 0) {
        close(channel[0]);
        close(channel[1]);
        return {};
    }
    if (child == 0) {
        close(channel[0]);
        QApplication app(argc, argv);
        testing::LoopbackServer site(testing::LoopbackServer::canned(
            testing::LoopbackServer::response(200, page(memoryEntries))));
        Searches searches(site.host(), setUp...);
        long peaks[2] = {-1, -1};
        for (int i = 0; i < memorySearches; ++i) {
            searches.search();
            QCoreApplication::processEvents();
            if (i == 0) peaks[0] = peakResidentKiB();
        }
        peaks[1] = peakResidentKiB();
        const std::string listing = searches.listing();
        const std::size_t length = listing.size();
        const bool sent = writeAll(channel[1], peaks, sizeof peaks) &&
                          writeAll(channel[1], &length, sizeof length) &&
                          writeAll(channel[1], listing.data(), length);
        _exit(sent ? 0 : 1);
    }
    close(channel[1]);
    PeakMemory result;
    long peaks[2];
    std::size_t length = 0;
    if (readAll(channel[0], peaks, sizeof peaks) && readAll(channel[0], &length, sizeof length)) {
        std::string listing(length, '\0');
        if (readAll(channel[0], listing.data(), length))
            result = {peaks[0], peaks[1], std::move(listing)};
    }
    close(channel[0]);
    waitpid(child, nullptr, 0);
    return result;
}

// A figure that is only there for comparison has no target.
void printRatio(const char* what, double ratio, std::optional<double> target) {
    if (!target) return (void)std::printf("%-56s %7.3f\n", what, ratio);
    std::printf("%-56s %7.3f   <= %.2f  %s\n", what, ratio, *target,
                ratio <= *target ? "holds" : "MISSED");
}

void row(const char* what, const std::map<std::string, double>& seconds,
         std::initializer_list<const char*> measured, std::initializer_list<const char*> floors,
         double scale, std::optional<double> target) {
    double ours = 0;
    double floor = 0;
    for (const char* name : measured) {
        if (!seconds.contains(name)) return (void)std::printf("%-56s (not run)\n", what);
        ours += seconds.at(name);
    }
    for (const char* name : floors) {
        if (!seconds.contains(name)) return (void)std::printf("%-56s (not run)\n", what);
        floor += seconds.at(name);
    }
    printRatio(what, ours / floor * scale, target);
}

}  // namespace
}  // namespace osmerin::bench

int main(int argc, char* argv[]) {
    using namespace osmerin::bench;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // --no-memory skips the 100 searches, e.g. under a profiler.
    const bool memory = std::find_if(argv, argv + argc, [](const char* a) {
                            return std::string_view(a) == "--no-memory";
                        }) == argv + argc;
    PeakMemory ours;
    PeakMemory floors;
    if (memory) {
        ours = peakMemory<WindowSearches>(argc, argv);
        floors = peakMemory<FloorSearches>(argc, argv, ours.listing);
    }

    QApplication app(argc, argv);
    std::vector<char*> args(argv, argv + argc);
    std::erase_if(args, [](const char* a) { return std::string_view(a) == "--no-memory"; });
    char repetitions[] = "--benchmark_repetitions=5";
    char interleave[] = "--benchmark_enable_random_interleaving=true";
    char aggregates[] = "--benchmark_report_aggregates_only=true";
    args.insert(args.begin() + 1, {repetitions, interleave, aggregates});  // later flags win
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());

    Collector collector;
    benchmark::RunSpecifiedBenchmarks(&collector);
    const auto& s = collector.seconds;

    std::printf("\n%-56s %7s   %s\n", "measure (fastest of 5 interleaved runs)", "ratio", "target");
    row("decoding / bare iconv, N=10000", s, {"BM_decode/10000"}, {"BM_decode_floor/10000"}, 1,
        1.10);
    row("extraction / decode + htmlReadMemory, N=10000", s, {"BM_extract/10000"},
        {"BM_extract_floor/10000"}, 1, 1.15);
    row("listing / setPlainText, N=10000", s, {"BM_listing/10000"}, {"BM_listing_floor/10000"}, 1,
        2.0);
    row("whole search / (GET + parse + setPlainText), N=1000", s, {"BM_search"},
        {"BM_search_floor_get", "BM_extract_floor/1000", "BM_listing_floor/1000"}, 1, 1.3);
    row("extraction per entry, N=100000 / N=1000", s, {"BM_extract/100000"}, {"BM_extract/1000"},
        0.01, 1.3);
    row("  (its floor alone, for comparison)", s, {"BM_extract_floor/100000"},
        {"BM_extract_floor/1000"}, 0.01, std::nullopt);
    row("listing per entry, N=100000 / N=1000", s, {"BM_listing/100000"}, {"BM_listing/1000"}, 0.01,
        1.3);
    row("  (its floor alone, for comparison)", s, {"BM_listing_floor/100000"},
        {"BM_listing_floor/1000"}, 0.01, std::nullopt);
    if (memory) {
        const auto growth = [](const char* what, const PeakMemory& m,
                               std::optional<double> target) {
            if (m.firstKiB <= 0 || m.allKiB <= 0)
                return (void)std::printf("%-56s (its searches failed)\n", what);
            printRatio(what, static_cast<double>(m.allKiB) / static_cast<double>(m.firstKiB),
                       target);
        };
        growth("peak memory after 100 searches / after 1, N=10000", ours, 1.05);
        growth("  (its floor alone, for comparison)", floors, std::nullopt);
        std::printf(
            "(peak resident memory after one search and after 100: %ld and %ld KiB; "
            "its floor %ld and %ld KiB)\n",
            ours.firstKiB, ours.allKiB, floors.firstKiB, floors.allKiB);
    }
    std::fflush(stdout);
    benchmark::Shutdown();
    return 0;
}
