// A whole search in the window, against a bare GET, parse and setPlainText
// made one after another.
#include <benchmark/benchmark.h>

#include <QLineEdit>
#include <QTextEdit>
#include <QWidget>
#include <map>
#include <memory>

#include "bench/fixtures.h"
#include "bench/report.h"
#include "docsite/text/encodings.h"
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

// The same search done with the bare library calls, one after another as
// the window does them, so that both run with the caches a search leaves:
// empty the area, GET, decode and parse, set the window's final text.
void BM_search_floor(benchmark::State& state) {
    const int entries = static_cast<int>(state.range(0));
    SearchWindow& w = window(entries);
    w.sigh();
    const QString listing = w.entryOUT->toPlainText();
    const std::string url = searchAddress("GB/T", site(entries).host());
    Area& area = bareArea();
    for (auto _ : state) {
        area.edit->clear();
        parseOnly(decodeGB2312(bareGet(url)));
        area.edit->setPlainText(listing);
        layOut(area.edit);
    }
}

// 20 entries is a realistic result page; 1,000 a long one.
BENCHMARK(BM_search)
    ->Args({20})
    ->Args({1'000})
    ->Unit(benchmark::kMillisecond)
    ->ComputeStatistics("min", fastest);
BENCHMARK(BM_search_floor)
    ->Args({20})
    ->Args({1'000})
    ->Unit(benchmark::kMillisecond)
    ->ComputeStatistics("min", fastest);

}  // namespace
}  // namespace osmerin::bench
