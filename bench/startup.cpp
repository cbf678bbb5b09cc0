/*
 * Compares how fast three programs show their first window and how much memory they hold once
 * idle. startOnce() spawns a program with a probe library preloaded and reads two numbers from the
 * probe through a pipe: the moment of exposure and the resident size. measureAndPrintStartup()
 * runs the three in turn, takes the least of each figure and prints the ratios. Runs that fail are
 * left out, and the rows are printed once each program has succeeded at least once.
 */
#include "bench/startup.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "bench/report.h"

extern char** environ;

namespace osmerin::bench {
namespace {

constexpr int runs = 10;

struct Startup {
    double seconds;    // from spawning until the first window was exposed
    long residentKiB;  // once it had idled
};

// The monotonic clock is shared by all processes on the machine, so the probe's time can be set
// against the one taken here, provided that it reads the same clock.
long long monotonicNs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1'000'000'000LL + now.tv_nsec;
}

std::optional<Startup> startOnce(const char* program, const char* probe) {
    // The child inherits the write end, and learns its number from STARTUP_PROBE_FD.
    int channel[2];
    if (pipe(channel) != 0) return std::nullopt;
    // `environment` points into these strings, so they must not change or go away before the
    // spawn.
    std::vector<std::string> settings = {std::string("LD_PRELOAD=") + probe,
                                         "STARTUP_PROBE_FD=" + std::to_string(channel[1]),
                                         "QT_QPA_PLATFORM=offscreen"};
    std::vector<char*> environment;
    for (auto& s : settings) environment.push_back(s.data());
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string_view entry(*e);
        // An inherited setting of the same name is dropped, since with two entries the child might
        // take the wrong one.
        if (!entry.starts_with("LD_PRELOAD=") && !entry.starts_with("QT_QPA_PLATFORM="))
            environment.push_back(*e);
    }
    environment.push_back(nullptr);
    char* arguments[] = {const_cast<char*>(program), nullptr};

    // What the platform plugin says on stderr would only clutter the table.
    posix_spawn_file_actions_t quiet;
    posix_spawn_file_actions_init(&quiet);
    posix_spawn_file_actions_addopen(&quiet, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    // Taken just before the spawn, so creating the process and loading its libraries count as
    // start-up.
    const long long started = monotonicNs();
    pid_t child = 0;
    const int failed = posix_spawn(&child, program, &quiet, nullptr, arguments, environment.data());
    posix_spawn_file_actions_destroy(&quiet);
    // While this process held the write end open, read() would never report the end of the pipe
    // after the child's exit.
    close(channel[1]);
    if (failed != 0) {
        close(channel[0]);
        return std::nullopt;
    }
    std::string line;
    char buffer[128];
    pollfd ready{channel[0], POLLIN, 0};
    // The limit is 30 seconds for each wait, not for the whole loop, which otherwise ends when the
    // pipe is closed.
    while (poll(&ready, 1, 30'000) > 0) {
        const ssize_t n = read(channel[0], buffer, sizeof buffer);
        if (n <= 0) break;
        line.append(buffer, static_cast<std::size_t>(n));
    }
    close(channel[0]);
    kill(child, SIGTERM);  // only if it is still there
    // Reaps the child, so it is gone before the next program is timed.
    waitpid(child, nullptr, 0);
    long long exposed = 0;
    long kib = 0;
    // Both numbers must be there. If started is 4900000000, the line "5000000000 40960" gives 0.1
    // s and 40960 KiB.
    if (std::sscanf(line.c_str(), "%lld %ld", &exposed, &kib) != 2 || exposed < started)
        return std::nullopt;
    return Startup{static_cast<double>(exposed - started) / 1e9, kib};
}

}  // namespace

void measureAndPrintStartup(const char* program, const char* floor, const char* qtOnly,
                            const char* probe) {
    std::vector<Startup> ours, floors, bare;
    for (int i = 0; i < runs; ++i) {  // interleaved, so that noise hits all alike
        if (const auto o = startOnce(program, probe)) ours.push_back(*o);
        if (const auto f = startOnce(floor, probe)) floors.push_back(*f);
        if (const auto b = startOnce(qtOnly, probe)) bare.push_back(*b);
    }
    const char* timeRowName = "start-up until first exposed / same window, same libraries";
    const char* memoryRowName = "idle resident memory / same window, same libraries";
    // Also guards least(), which would dereference the end of an empty list.
    if (ours.empty() || floors.empty() || bare.empty()) {
        printNotRun(timeRowName, "a program did not start");
        printNotRun(memoryRowName, "a program did not start");
        return;
    }
    // Each field is minimised by itself, so a program's time and memory may come from different
    // runs.
    const auto least = [](const std::vector<Startup>& all, auto field) {
        const auto at = std::min_element(
            all.begin(), all.end(),
            [&](const Startup& a, const Startup& b) { return a.*field < b.*field; });
        return (*at).*field;
    };
    const double oursTime = least(ours, &Startup::seconds);
    const double floorTime = least(floors, &Startup::seconds);
    const double bareTime = least(bare, &Startup::seconds);
    const auto oursKiB = static_cast<double>(least(ours, &Startup::residentKiB));
    const auto floorKiB = static_cast<double>(least(floors, &Startup::residentKiB));
    const auto bareKiB = static_cast<double>(least(bare, &Startup::residentKiB));
    printRatio(timeRowName, oursTime / floorTime, 1.10);
    printRatio(memoryRowName, oursKiB / floorKiB, 1.10);
    std::printf("  (fastest of %d: %.1f ms and %.1f ms; least resident: %.0f and %.0f KiB)\n", runs,
                oursTime * 1e3, floorTime * 1e3, oursKiB, floorKiB);
    printRatio("  for information: start-up / a bare Qt window", oursTime / bareTime, {});
    printRatio("  for information: idle memory / a bare Qt window", oursKiB / bareKiB, {});
    // How much of the gap to a bare Qt window is only loading the libraries.
    const auto share = [](double ours, double linked, double bare) {
        // With ours at 120, linked at 110 and bare at 70, the share is 100 * 40 / 50 = 80%. Where
        // there is no gap it is 0, which also avoids dividing by zero.
        return ours > bare ? 100 * (linked - bare) / (ours - bare) : 0.0;
    };
    std::printf(
        "  (bare Qt window %.1f ms, %.0f KiB; loading libcurl and the rest is %.0f%% of "
        "the time gap and %.0f%% of the memory gap)\n",
        bareTime * 1e3, bareKiB, share(oursTime, floorTime, bareTime),
        share(oursKiB, floorKiB, bareKiB));
}

}  // namespace osmerin::bench
