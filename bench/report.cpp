/*
 * Collects benchmark times and prints the closing table of ratios. Collector passes each run on to
 * the console reporter and keeps, in seconds, the aggregate named "min", which a benchmark has
 * only if it registers `fastest` under that name. timeRow() then looks the times up by benchmark
 * name, so it must come after the benchmarks have run.
 */
#include "bench/report.h"

#include <algorithm>
#include <cstdio>

namespace osmerin::bench {
namespace {

double unitsPerSecond(benchmark::TimeUnit unit) {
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

constexpr int width = 64;

}  // namespace

// `times` must not be empty: the end iterator would be dereferenced.
double fastest(const std::vector<double>& times) {
    return *std::min_element(times.begin(), times.end());
}

void Collector::ReportRuns(const std::vector<Run>& runs) {
    ConsoleReporter::ReportRuns(runs);
    for (const auto& run : runs) {
        if (run.error_occurred || run.aggregate_name != "min") continue;
        // The adjusted time is in the run's own unit, so 20 ms becomes 20 / 1e3 = 0.02 s. run_name
        // leaves out the "_min" suffix.
        seconds_[run.run_name.str()] = run.GetAdjustedRealTime() / unitsPerSecond(run.time_unit);
    }
}

std::optional<double> Collector::sum(std::initializer_list<const char*> names) const {
    double total = 0;
    for (const char* name : names) {
        const auto found = seconds_.find(name);
        // One missing name voids the whole sum, since a partial one would make a ratio look better
        // or worse than it is.
        if (found == seconds_.end()) return std::nullopt;
        total += found->second;
    }
    return total;
}

void printHeading() {
    std::printf("\n%-*s %7s   %s\n", width, "measure (fastest of interleaved runs)", "ratio",
                "target");
}

void printRatio(const char* what, double ratio, std::optional<double> target) {
    // Without a target the row ends at the ratio, with no verdict.
    if (!target) return (void)std::printf("%-*s %7.3f\n", width, what, ratio);
    std::printf("%-*s %7.3f   <= %.2f  %s\n", width, what, ratio, *target,
                ratio <= *target ? "holds" : "MISSED");
}

void printAtLeast(const char* what, double ratio, double target) {
    std::printf("%-*s %7.3f   >= %.2f  %s\n", width, what, ratio, target,
                ratio >= target ? "holds" : "MISSED");
}

void printNotRun(const char* what, const char* why) {
    std::printf("%-*s (%s)\n", width, what, why);
}

void timeRow(const char* what, const Collector& times, std::initializer_list<const char*> ours,
             std::initializer_list<const char*> floor, double target) {
    const auto o = times.sum(ours);
    const auto f = times.sum(floor);
    if (!o || !f) return printNotRun(what);
    printRatio(what, *o / *f, target);
}

}  // namespace osmerin::bench
