// The listing against one setPlainText of the very text it writes.
#include <benchmark/benchmark.h>

#include "bench/fixtures.h"
#include "bench/report.h"
#include "site/result_page.h"
#include "window/listing.h"

namespace osmerin::bench {
namespace {

void BM_listing(benchmark::State& state) {
    Area& area = taggedArea();
    const auto entries = extractEntries(text(static_cast<int>(state.range(0))));
    for (auto _ : state) {
        state.PauseTiming();
        area.clear();
        state.ResumeTiming();
        writeListing(*area.edit, *area.tags, entries);
        layOut(area.edit);
    }
}

void BM_listing_floor(benchmark::State& state) {
    // The text the listing writes, taken from the listing itself, set into
    // an area that has no tags.
    Area& tagged = taggedArea();
    tagged.clear();
    writeListing(*tagged.edit, *tagged.tags,
                 extractEntries(text(static_cast<int>(state.range(0)))));
    const QString plain = tagged.edit->toPlainText();
    tagged.clear();
    Area& bare = bareArea();
    for (auto _ : state) {
        state.PauseTiming();
        bare.clear();
        state.ResumeTiming();
        bare.edit->setPlainText(plain);
        layOut(bare.edit);
    }
}

BENCHMARK(BM_listing)
    ->Arg(10'000)
    ->Unit(benchmark::kMillisecond)
    ->ComputeStatistics("min", fastest);
BENCHMARK(BM_listing_floor)
    ->Arg(10'000)
    ->Unit(benchmark::kMillisecond)
    ->ComputeStatistics("min", fastest);

}  // namespace
}  // namespace osmerin::bench
