// Decoding and extraction against one iconv call and libxml2's own parse.
#include <benchmark/benchmark.h>

#include "bench/fixtures.h"
#include "bench/report.h"
#include "docsite/text/encodings.h"
#include "site/result_page.h"

namespace osmerin::bench {
namespace {

// The argument given to Arg or Args at registration, which is the number of entries on the page.
int entries(const benchmark::State& state) {
    return static_cast<int>(state.range(0));
}

void BM_decode(benchmark::State& state) {
    // Fetched before the loop, so generating the page on its first use is not timed.
    const std::string& bytes = page(entries(state));
    for (auto _ : state) benchmark::DoNotOptimize(decodeGB2312(bytes));
}

void BM_decode_floor(benchmark::State& state) {
    const std::string& bytes = page(entries(state));
    for (auto _ : state) benchmark::DoNotOptimize(bareIconv(bytes));
}

void BM_extract(benchmark::State& state) {
    const std::string& bytes = page(entries(state));
    // Decoding is part of this time, and the floor decodes too, so the two rows differ by
    // extraction against a bare parse.
    for (auto _ : state) benchmark::DoNotOptimize(extractEntries(decodeGB2312(bytes)));
}

void BM_extract_floor(benchmark::State& state) {
    const std::string& bytes = page(entries(state));
    for (auto _ : state) parseOnly(decodeGB2312(bytes));
}

// ComputeStatistics adds a "min" row worked out by fastest over the repetitions of a run.
BENCHMARK(BM_decode)->Arg(10'000)->Unit(benchmark::kMicrosecond)->ComputeStatistics("min", fastest);
BENCHMARK(BM_decode_floor)
    ->Arg(10'000)
    ->Unit(benchmark::kMicrosecond)
    ->ComputeStatistics("min", fastest);
// Three sizes, each ten times the last, show how the time grows with the page.
BENCHMARK(BM_extract)
    ->Args({1'000})
    ->Args({10'000})
    ->Args({100'000})
    ->Unit(benchmark::kMillisecond)
    ->ComputeStatistics("min", fastest);
BENCHMARK(BM_extract_floor)
    ->Args({1'000})
    ->Args({10'000})
    ->Args({100'000})
    ->Unit(benchmark::kMillisecond)
    ->ComputeStatistics("min", fastest);

}  // namespace
}  // namespace osmerin::bench
