// A whole search in the window, against a bare GET, parse and setPlainText.
#include <benchmark/benchmark.h>

#include <QLineEdit>
#include <QWidget>
#include <map>
#include <memory>

#include "bench/fixtures.h"
#include "bench/report.h"
#include "site/site_access.h"
#include "tests/support/loopback_server.h"
#include "window/search_window.h"

namespace osmerin::bench {
namespace {

using testing::LoopbackServer;

// A site serving the page of `entries` standards, for the bench's life.
LoopbackServer& site(int entries) {
    static std::map<int, std::unique_ptr<LoopbackServer>> sites;
    auto& s = sites[entries];
    if (!s)
        s = std::make_unique<LoopbackServer>(
            LoopbackServer::canned(LoopbackServer::response(200, page(entries))));
    return *s;
}

SearchWindow& window(int entries) {
    static std::map<int, SearchWindow*> windows;  // never destroyed, as widgets must not be
    auto& w = windows[entries];
    if (w == nullptr) {
        w = new SearchWindow(site(entries).host());
        w->entry->setText(QStringLiteral("GB/T"));
        w->root->show();
    }
    return *w;
}

void BM_search(benchmark::State& state) {
    SearchWindow& w = window(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        w.sigh();
        layOut(w.entryOUT);
    }
}

void BM_search_floor_get(benchmark::State& state) {
    const std::string url = searchAddress("GB/T", site(static_cast<int>(state.range(0))).host());
    for (auto _ : state) benchmark::DoNotOptimize(bareGet(url));
}

// 20 entries is a realistic result page; 1,000 a long one.
BENCHMARK(BM_search)
    ->Args({20})
    ->Args({1'000})
    ->Unit(benchmark::kMillisecond)
    ->ComputeStatistics("min", fastest);
BENCHMARK(BM_search_floor_get)
    ->Args({20})
    ->Args({1'000})
    ->Unit(benchmark::kMillisecond)
    ->ComputeStatistics("min", fastest);

}  // namespace
}  // namespace osmerin::bench
