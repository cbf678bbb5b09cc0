// The table `make bench` ends with: each measure's ratio to its floor, with
// its target.
#pragma once

#include <benchmark/benchmark.h>

#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace osmerin::bench {

// Noise on a shared machine only ever adds time: the fastest of the
// interleaved repetitions is the figure that holds from run to run.
double fastest(const std::vector<double>& times);

// Keeps each benchmark's fastest time, in seconds, by name.
class Collector : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override;
    // The sum of the named times, or nothing when one did not run.
    std::optional<double> sum(std::initializer_list<const char*> names) const;

  private:
    std::map<std::string, double> seconds_;
};

void printHeading();
// A figure that is only there for comparison has no target.
void printRatio(const char* what, double ratio, std::optional<double> target);
// A figure that must reach its target from below: a speed against another's.
void printAtLeast(const char* what, double ratio, double target);
void printNotRun(const char* what, const char* why = "not run");

// ours / floor, each a sum of benchmark times.
void timeRow(const char* what, const Collector& times, std::initializer_list<const char*> ours,
             std::initializer_list<const char*> floor, double target);

}  // namespace osmerin::bench
