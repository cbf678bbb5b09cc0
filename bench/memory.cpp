/*
 * Compares memory figures taken in forked children, which send them back through pipes for the
 * parent to print as ratios. For the search rows a SiteProcess first serves pages on the loopback
 * address, then inChild runs the searches against it. The text the window shows after its last
 * search comes back with its figures and is handed to the floor's child, so both end with the same
 * text on screen. A child that fails, or a figure that is not positive, turns its row into a
 * not-run line.
 */
#include "bench/memory.h"

#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QCoreApplication>
#include <QTextEdit>
#include <QWidget>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bench/fixtures.h"
#include "bench/proc_status.h"
#include "bench/report.h"
#include "bench/storing_memory.h"
#include "docsite/text/encodings.h"
#include "site/site_access.h"
#include "tests/support/loopback_server.h"
#include "window/search_window.h"

namespace osmerin::bench {
namespace {

using testing::LoopbackServer;

// What a child measured: figures in KiB, and a text for the next child.
struct Report {
    // The search measures start their slots at -1, which is also what statusKiB gives for a
    // missing field; valid() turns both down.
    std::vector<long> kib;
    std::string text;
};

// The highest resident size so far. It does not fall when memory is freed, so two readings in one
// process show growth alone.
long peakResidentKiB() {
    return statusKiB("VmHWM:");
}

// The size at this moment, which can fall again once freed memory goes back to the system.
long residentKiB() {
    return statusKiB("VmRSS:");
}

// read() and write() on a pipe may move fewer bytes than asked.
template <typename Transfer, typename Byte>
bool whole(Transfer transfer, int fd, Byte* at, std::size_t size) {
    // A short transfer moves on by n and asks for the rest. End of pipe and errors, an interrupted
    // call among them, give false; a size of 0 gives true without a call, so an empty text passes.
    while (size > 0) {
        const ssize_t n = transfer(fd, at, size);
        if (n <= 0) return false;
        at += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// Both sizes go first so that receive can make its buffers before the data comes. Raw native bytes
// will do, since both ends are the same program after a fork.
bool send(int fd, const Report& report) {
    const std::size_t sizes[2] = {report.kib.size(), report.text.size()};
    return whole(::write, fd, reinterpret_cast<const char*>(sizes), sizeof sizes) &&
           whole(::write, fd, reinterpret_cast<const char*>(report.kib.data()),
                 sizes[0] * sizeof(long)) &&
           whole(::write, fd, report.text.data(), sizes[1]);
}

// Reads in the order send writes; the two must change together. A pipe that ends early, as when
// the child dies, gives nullopt.
std::optional<Report> receive(int fd) {
    std::size_t sizes[2];
    if (!whole(::read, fd, reinterpret_cast<char*>(sizes), sizeof sizes)) return std::nullopt;
    Report report{std::vector<long>(sizes[0]), std::string(sizes[1], '\0')};
    if (!whole(::read, fd, reinterpret_cast<char*>(report.kib.data()), sizes[0] * sizeof(long)) ||
        !whole(::read, fd, report.text.data(), sizes[1]))
        return std::nullopt;
    return report;
}

// Runs work() in a child process with an application of its own.
std::optional<Report> inChild(int argc, char* argv[], const std::function<Report()>& work) {
    int channel[2];
    if (pipe(channel) != 0) return std::nullopt;
    const pid_t child = fork();
    if (child < 0) {
        close(channel[0]);
        close(channel[1]);
        return std::nullopt;
    }
    if (child == 0) {
        close(channel[0]);
        QApplication app(argc, argv);
        // _exit skips the stdio buffers copied from the parent; a plain exit would print rows
        // still waiting there a second time. Status 0 means the whole report was written.
        _exit(send(channel[1], work()) ? 0 : 1);
    }
    // With the parent's own write end open, the pipe would never end, and receive would wait
    // forever for a child that died.
    close(channel[1]);
    // Read before waitpid: a report larger than the pipe's buffer blocks the child in write until
    // someone reads, so waiting first would hang both.
    auto report = receive(channel[0]);
    close(channel[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
    return report;
}

// A site serving the pages of these sizes in turn, the last one from then
// on, in a process of its own: the pages it holds count in no measured
// process, not even as pages shared after a fork.
class SiteProcess {
  public:
    // Returns once the child has sent its port or died, so a search started afterwards finds the
    // pages made and the server listening.
    explicit SiteProcess(std::vector<int> entries) {
        int ready[2];
        int stop[2];
        if (pipe(ready) != 0 || pipe(stop) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            close(ready[0]);
            close(stop[1]);
            auto next = std::make_shared<std::size_t>(0);
            // Capturing entries by reference holds because the child never leaves this
            // constructor; it ends in _exit below.
            LoopbackServer site([&entries, next](int fd, const std::string&) {
                // With {100000, 20} the first request gets index 0 and the second index 1; from
                // the third on, min(2, 1) stays at 1, so 20 entries again. The list must not be
                // empty.
                const int n = entries.at(std::min(*next, entries.size() - 1));
                ++*next;
                testing::sendAll(fd, LoopbackServer::response(200, page(n)));
            });
            for (const int n : entries) page(n);  // made before anyone asks
            const int port = site.port();
            whole(::write, ready[1], reinterpret_cast<const char*>(&port), sizeof port);
            char ignored;
            // Nothing is written to this pipe; the read just sleeps until the last copy of its
            // write end is closed.
            while (::read(stop[0], &ignored, 1) > 0) {
            }
            _exit(0);  // the parent has closed its end, or is gone
        }
        close(ready[1]);
        close(stop[0]);
        stop_ = stop[1];
        int port = 0;
        if (pid_ > 0 && whole(::read, ready[0], reinterpret_cast<char*>(&port), sizeof port))
            port_ = port;
        close(ready[0]);
    }
    ~SiteProcess() {
        // Closing comes first, as it ends the child's read; waiting first would never return.
        if (stop_ >= 0) close(stop_);
        if (pid_ > 0) waitpid(pid_, nullptr, 0);
    }
    // A copy would close the same descriptor and wait for the same child twice.
    SiteProcess(const SiteProcess&) = delete;
    SiteProcess& operator=(const SiteProcess&) = delete;

    std::string host() const { return "127.0.0.1:" + std::to_string(port_); }

  private:
    pid_t pid_ = -1;
    int stop_ = -1;
    int port_ = 0;
};

constexpr int repeatedEntries = 10'000;
constexpr int repeatedSearches = 100;
constexpr int bigEntries = 100'000;
constexpr int realisticEntries = 20;

// Searches `times` times in the window; calls after(i, window) after search i.
void searchInWindow(const std::string& host, int times,
                    const std::function<void(int, const SearchWindow&)>& after) {
    SearchWindow window(host);
    window.root->show();
    for (int i = 0; i < times; ++i) {
        window.sigh();
        layOut(window.entryOUT);
        // Lets pending events run, so that their memory is in the figures after() takes.
        QCoreApplication::processEvents();
        after(i, window);
    }
}

Report windowPeaks(const std::string& host) {
    Report report{{-1, -1}, {}};
    searchInWindow(host, repeatedSearches, [&](int i, const SearchWindow& window) {
        if (i == 0) report.kib[0] = peakResidentKiB();
        if (i + 1 < repeatedSearches) return;
        // Taken before toPlainText, whose copy of the whole listing could raise the peak.
        report.kib[1] = peakResidentKiB();
        report.text = window.entryOUT->toPlainText().toStdString();
    });
    return report;
}

// The same searches at the libraries' cost: a bare GET, decode and parse,
// and the window's final text set at once.
Report floorPeaks(const std::string& host, const std::string& listing) {
    Report report{{-1, -1}, {}};
    const std::string url = searchAddress("GB/T", host);
    // Converted once before the loop, so it weighs in the first peak as in the last.
    const QString text = QString::fromStdString(listing);
    Area& area = bareArea();
    for (int i = 0; i < repeatedSearches; ++i) {
        area.clear();
        parseOnly(decodeGB2312(bareGet(url)));
        area.edit->setPlainText(text);
        layOut(area.edit);
        QCoreApplication::processEvents();
        if (i == 0) report.kib[0] = peakResidentKiB();
    }
    report.kib[1] = peakResidentKiB();
    return report;
}

Report residentAfter(const std::string& host, int searches) {
    Report report{{-1}, {}};
    searchInWindow(host, searches, [&](int i, const SearchWindow&) {
        // Read while the window and its last result still exist, as they would for a user.
        if (i + 1 == searches) report.kib[0] = residentKiB();
    });
    return report;
}

bool valid(const std::optional<Report>& r) {
    if (!r) return false;
    for (const long k : r->kib)
        if (k <= 0) return false;
    return true;
}

}  // namespace

void measureAndPrintMemory(int argc, char* argv[]) {
    std::optional<Report> ours;
    std::optional<Report> floors;
    {
        const SiteProcess site({repeatedEntries});
        ours = inChild(argc, argv, [&] { return windowPeaks(site.host()); });
        // The floor needs the listing from the first child, so it is not run if that one failed.
        if (ours) floors = inChild(argc, argv, [&] { return floorPeaks(site.host(), ours->text); });
    }
    std::optional<Report> afterBig;
    std::optional<Report> fresh;
    {
        const SiteProcess bigThenRealistic({bigEntries, realisticEntries});
        // This site's process inherits the write end of the first site's stop pipe. Locals are
        // destroyed in reverse order, so it is gone before the first site is told to stop; the
        // other way round, that one would not see its pipe end.
        const SiteProcess realistic({realisticEntries});
        // The big page goes to the first request alone, so this site can serve one measure; a
        // second child would get 20 entries from the start.
        afterBig = inChild(argc, argv, [&] { return residentAfter(bigThenRealistic.host(), 2); });
        fresh = inChild(argc, argv, [&] { return residentAfter(realistic.host(), 1); });
    }

    const char* peakRow = "peak memory after 100 searches / after 1, N=10000";
    if (!valid(ours) || !valid(floors)) {
        printNotRun(peakRow, "its searches failed");
    } else {
        const auto growth = [](const Report& r) {
            return static_cast<double>(r.kib[1]) / static_cast<double>(r.kib[0]);
        };
        // Peaks of 100 and 103 MiB give 1.03; with a floor that grows by 1.02 the target is 1.04.
        printRatio(peakRow, growth(*ours), growth(*floors) + 0.02);
        printRatio("  (its floor alone; the target is its ratio + 0.02)", growth(*floors),
                   std::nullopt);
        std::printf("  (peaks after 1 and 100 searches: %ld and %ld KiB; floor %ld and %ld KiB)\n",
                    ours->kib[0], ours->kib[1], floors->kib[0], floors->kib[1]);
    }
    const char* residentRow = "resident after a 100000- then a 20-entry search / a 20 only";
    if (!valid(afterBig) || !valid(fresh)) {
        printNotRun(residentRow, "its searches failed");
    } else {
        printRatio(residentRow,
                   static_cast<double>(afterBig->kib[0]) / static_cast<double>(fresh->kib[0]), 1.3);
        std::printf("  (resident: %ld KiB after both, %ld KiB after the 20-entry search only)\n",
                    afterBig->kib[0], fresh->kib[0]);
    }
    const auto storing = inChild(argc, argv, [] {
        const StoringFigures figures = storingThousandTexts();
        return Report{{figures.idleKiB, figures.aboveIdleKiB}, {}};
    });
    const char* storingRow = "storing 1000 texts of 1 MiB: MB of peak resident above idle";
    if (!valid(storing)) {
        printNotRun(storingRow, "the texts were not stored");
    } else {
        // KiB to MiB: 32,768 above idle prints as 32, against a target of 64.
        printRatio(storingRow, static_cast<double>(storing->kib[1]) / 1024, 64);
        std::printf("  (idle %ld KiB, peak %ld KiB above it)\n", storing->kib[0], storing->kib[1]);
    }
}

}  // namespace osmerin::bench
