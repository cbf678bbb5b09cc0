/*
 * Compares a team's set-up with simpler ones on loopback ports and prints three rows: searches a
 * second, one large download, and the wait until a new file is found. An indexing site writes
 * snapshots into a scratch folder, two replicas serve them, and nginx stands in front with a
 * configuration rendered from the template. The indexing site doubles as the single site of the
 * first row, and a second server in the same nginx as the direct sender of the second. Nothing is
 * measured until the programs answer and a known number is found through nginx.
 */
#include "bench/team_rows.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "bench/child_process.h"
#include "bench/http_load.h"
#include "bench/report.h"
#include "bench/site_scratch.h"
#include "site/addresses.h"
#include "tests/support/http_exchange.h"
#include "tests/support/loopback_server.h"
#include "tests/support/temp_folder.h"

namespace osmerin::bench {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Goes both into the nginx configuration and to the replicas as --accel-redirect, and has to be
// the same in both. The site's command line demands the slash at either end.
constexpr const char* files = "/library-files/";

// The template with each ${NAME} of `values` filled in, as envsubst fills it.
std::string rendered(const fs::path& nginxTemplate,
                     const std::vector<std::pair<std::string, std::string>>& values) {
    // The 3 added to the name's length stands for the dollar sign and two braces: for
    // OSMERIN_FILES, 13 + 3 = 16 characters are replaced. Each search starts again from the
    // beginning, so a value must not hold its own placeholder. Names not listed, such as nginx's
    // own variables, stay as they are.
    std::ostringstream text;
    text << std::ifstream(nginxTemplate).rdbuf();
    std::string conf = text.str();
    for (const auto& [name, value] : values)
        for (std::size_t at; (at = conf.find("${" + name + "}")) != std::string::npos;)
            conf.replace(at, name.size() + 3, value);
    return conf;
}

// nginx with the team's server from the template, and a server of its own
// on `directPort` that sends the folder's files itself.
Child startTeamNginx(const fs::path& prefix, const fs::path& nginxTemplate, int port,
                     const std::vector<int>& replicas, const fs::path& library, int directPort) {
    // The stream is a temporary, closed at the end of the statement, so the file is whole on disk
    // before nginx reads it. `replicas` must hold at least two ports.
    std::ofstream(prefix / "osmerin.conf") << rendered(
        nginxTemplate, {{"OSMERIN_LISTEN", "127.0.0.1:" + std::to_string(port)},
                        {"OSMERIN_SERVER_NAME", "localhost"},
                        {"OSMERIN_REPLICA_1", "127.0.0.1:" + std::to_string(replicas[0])},
                        {"OSMERIN_REPLICA_2", "127.0.0.1:" + std::to_string(replicas[1])},
                        {"OSMERIN_FILES", files},
                        {"OSMERIN_LIBRARY", library.native() + "/"}});
    // The pid file, error log and temporary folders named here lie under the scratch prefix, away
    // from those of an nginx installed on the machine.
    std::ofstream(prefix / "nginx.conf")
        << "worker_processes auto;\npid " << (prefix / "nginx.pid").native() << ";\nerror_log "
        << (prefix / "error.log").native()
        << ";\nevents { worker_connections 4096; }\nhttp {\n  access_log off;\n"
        << "  client_body_temp_path " << (prefix / "body").native() << ";\n"
        << "  proxy_temp_path " << (prefix / "proxy").native() << ";\n"
        << "  include " << (prefix / "osmerin.conf").native() << ";\n"
        << "  server { listen 127.0.0.1:" << directPort << "; root " << library.native()
        << "; sendfile on; tcp_nopush on; }\n}\n";
    // With "daemon off;" nginx stays in the foreground; otherwise the process started here would
    // hand over to another and exit.
    return Child({nginxProgram, "-p", prefix, "-c", prefix / "nginx.conf", "-g", "daemon off;"},
                 port, 10s);
}

bool finds(int port, const std::string& number) {
    const auto page = testing::get(port, addresses::searchPath(number, 1));
    return page && page->status == 200 && page->body.find("/doc") != std::string::npos;
}

// Waits until `port` finds `number`, two minutes at most: the seconds it
// took, or -1.
double secondsUntilFound(int port, const std::string& number, Clock::time_point since) {
    // Time counts from the caller's `since`, not from the first try, in steps of about 20 ms plus
    // a request. The deadline is looked at between requests.
    for (const auto until = since + 120s; Clock::now() < until; std::this_thread::sleep_for(20ms))
        if (finds(port, number)) return std::chrono::duration<double>(Clock::now() - since).count();
    return -1;
}

// The greater searches a second of two loads of each, taken in turn.
std::pair<LoadFigures, LoadFigures> fasterLoads(int port, int otherPort,
                                                const std::string& target) {
    // Taking turns spreads a passing slowdown of the machine over both sides, and keeping the
    // better of two runs drops the disturbed one.
    LoadFigures best, otherBest;
    for (int i = 0; i < 2; ++i) {
        const auto ours = keepAliveLoad(port, {target}, 16, 3s);
        const auto theirs = keepAliveLoad(otherPort, {target}, 16, 3s);
        if (ours.perSecond > best.perSecond) best = ours;
        if (theirs.perSecond > otherBest.perSecond) otherBest = theirs;
    }
    return {best, otherBest};
}

}  // namespace

void measureAndPrintTeam(const char* docsite, const char* nginxTemplate) {
    const char* rows[] = {
        "searches/s through nginx to 2 replicas / one site alone, same page",
        "one 1 GB download through nginx by X-Accel-Redirect / nginx sending it",
        "seconds until a new file is found through nginx, slowest of 3",
    };
    // Each row is still printed, with the reason, so that the table keeps its shape.
    if (access(nginxProgram, X_OK) != 0) {
        for (const char* row : rows) printNotRun(row, "nginx-light is not installed");
        return;
    }
    // Declared before the child processes, so its folder outlives them: locals are destroyed in
    // reverse order.
    const SiteScratch scratch("osmerin-bench-team");
    const fs::path& library = scratch.library();
    const fs::path snapshots = scratch.path() / "snapshots";

    const int indexerPort = testing::closedPort();
    const Child indexer({docsite, "--port", std::to_string(indexerPort), "--library", library,
                         "--names-only", "--snapshot", snapshots},
                        indexerPort, 120s);
    // Held by pointer, so that the vector can grow without moving a Child.
    std::vector<int> replicaPorts;
    std::vector<std::unique_ptr<Child>> replicas;
    for (int i = 0; i < 2; ++i) {
        replicaPorts.push_back(testing::closedPort());
        replicas.push_back(std::make_unique<Child>(
            std::vector<std::string>{docsite, "--port", std::to_string(replicaPorts.back()),
                                     "--replica", snapshots, "--library", library,
                                     "--accel-redirect", files},
            replicaPorts.back(), 120s));
    }
    const int nginxPort = testing::closedPort();
    const int directPort = testing::closedPort();
    const Child nginx =
        startTeamNginx(scratch.path(), nginxTemplate, nginxPort, replicaPorts, library, directPort);
    const std::string search = addresses::searchPath("GB/T 1", 1);
    const bool started =
        indexer.answering() && nginx.answering() &&
        std::all_of(replicas.begin(), replicas.end(), [](const auto& r) { return r->answering(); });
    // A replica can answer before it has a snapshot to serve; waiting for a known number keeps an
    // empty page from being measured as a search.
    if (!started || secondsUntilFound(nginxPort, "GB/T 1.1", Clock::now()) < 0) {
        for (const char* row : rows) printNotRun(row, "the sites or nginx did not start");
        return;
    }

    // The ratio is team over single site: 9,000 against 10,000 searches a second gives 0.9, above
    // the bound of 0.8.
    const auto [team, alone] = fasterLoads(nginxPort, indexerPort, search);
    printAtLeast(rows[0], team.perSecond / alone.perSecond, 0.8);
    printFigures("through nginx", team);
    printFigures("one site", alone);

    // The site addresses a file by a key, taken here from the results page; nginx's own server
    // addresses it by its percent-encoded name.
    const auto bigPage = testing::get(nginxPort, addresses::searchPath("GB 99999", 1));
    const std::string big = "/library/" + firstKey(bigPage ? bigPage->body : "");
    const std::string named = addresses::percentEncoded(bigFileName);
    const auto [accel, direct] =
        fastestDownloads(nginxPort, big, directPort, "/" + named, bigFileBytes);
    // Both figures are seconds, so the direct time goes on top to make a ratio of speeds: 0.48 s
    // direct and 0.50 s through the site give 0.96. Zero or less means that a download failed.
    if (accel > 0 && direct > 0) {
        printAtLeast(rows[1], direct / accel, 0.95);
        std::printf("  (fastest of 5: %.0f MB/s and nginx's own %.0f MB/s)\n",
                    bigFileBytes / accel / 1e6, bigFileBytes / direct / 1e6);
    } else {
        printNotRun(rows[1], "a download failed");
    }

    // Turns to -1 when a file is not found in time, which also ends the loop. Waits of 1.2, 0.8
    // and 2.0 seconds leave 2.0.
    double slowest = 0;
    for (int i = 1; i <= 3 && slowest >= 0; ++i) {
        const std::string number = "JGJ " + std::to_string(i) + "-2024";
        // Written whole, then renamed in, as a copy into the folder does.
        const fs::path partial = library / ".incoming";
        testing::makeFile(partial, 1000);
        // The clock starts before the rename, so the whole time from the file's appearance to its
        // first hit is counted. Each round uses a new number, which no earlier file can answer
        // for.
        const auto since = Clock::now();
        fs::rename(partial, library / (number + " 新规程.pdf"));
        const double seconds = secondsUntilFound(nginxPort, number, since);
        slowest = seconds < 0 ? -1 : std::max(slowest, seconds);
    }
    if (slowest >= 0)
        printRatio(rows[2], slowest, 10);
    else
        printNotRun(rows[2], "a new file was not found in two minutes");
}

}  // namespace osmerin::bench
