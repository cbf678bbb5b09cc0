/*
 * Measures the site as a server, starting it and nginx as child processes on loopback ports and
 * loading them from this process. One site serves the small scratch library for the comparisons
 * with nginx and the rows beside slow or throttled clients; a second serves the large folder, and
 * a third reads hostile PDFs. The scratch folder comes first because it redirects the cache
 * directory where the sites keep their stores. Within the large folder's rows the order matters
 * too: texts enter the store only after the title searches and the check have been timed. A
 * measure that cannot be taken prints its row with a reason.
 */
#include "bench/site_rows.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "bench/child_process.h"
#include "bench/http_load.h"
#include "bench/library_folder.h"
#include "bench/proc_status.h"
#include "bench/reading_folder.h"
#include "bench/report.h"
#include "bench/site_scratch.h"
#include "docsite/library/store_place.h"
#include "docsite/names/standard_number.h"
#include "docsite/store/library_store.h"
#include "docsite/web/site_server.h"
#include "site/addresses.h"
#include "tests/support/http_exchange.h"
#include "tests/support/loopback_server.h"
#include "tests/support/pdf_maker.h"
#include "tests/support/temp_folder.h"

namespace osmerin::bench {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The row names spell out 16 clients, so a change here needs one there.
constexpr int clients = 16;
constexpr auto loadTime = 3s;

// The rows that measure searching read no document: the bench's folders
// hold empty files named .pdf.
Child startSite(const char* docsite, int port, const fs::path& library, bool readPages = false) {
    std::vector<std::string> arguments{docsite, "--port", std::to_string(port), "--library",
                                       library};
    if (!readPages) arguments.push_back("--names-only");
    return Child(std::move(arguments), port, 120s);
}

Child startNginx(const fs::path& prefix, const fs::path& root, int port) {
    // The temporary stream closes at the end of this statement, so the file is complete before
    // nginx reads it. The pid file, error log and the temporary paths named here lie under
    // `prefix`, and the high keepalive_requests keeps nginx from closing the load's connections
    // after its much lower default.
    std::ofstream(prefix / "nginx.conf")
        << "worker_processes auto;\npid " << (prefix / "nginx.pid").native() << ";\nerror_log "
        << (prefix / "error.log").native()
        << ";\nevents { worker_connections 4096; }\nhttp {\n  access_log off;\n"
        << "  sendfile on;\n  tcp_nopush on;\n  keepalive_requests 1000000;\n"
        << "  client_body_temp_path " << (prefix / "body").native() << ";\n"
        << "  proxy_temp_path " << (prefix / "proxy").native() << ";\n"
        << "  server { listen 127.0.0.1:" << port << "; root " << root.native() << "; }\n}\n";
    // "daemon off" keeps nginx in the foreground, so the process started here stays its master and
    // can be ended as a child.
    return Child({nginxProgram, "-p", prefix, "-c", prefix / "nginx.conf", "-g", "daemon off;"},
                 port, 10s);
}

// The fastest of three checks of 1000 numbers of the large library, one a
// line without their years, end to end: posted, worked out, the table
// received; -1 when one failed.
double fastestCheck(int port) {
    std::string form = "numbers=";
    for (int i = 0; i < 1000; ++i) {
        // 96 is a multiple of 6, so each step lands on a GB/T name: i = 2 gives at = 192 and "GB/T
        // 1192.3", as 192 % 7 = 3. The last, 999 * 96 = 95904, is still below 100000.
        const int at = i * 96;  // a GB/T number, as the folder names every sixth
        // The line break is encoded with the number, so that it reaches the site as part of the
        // one form value.
        form += addresses::percentEncoded("GB/T " + std::to_string(1000 + at) + "." +
                                          std::to_string(at % 7) + "\n");
    }
    const std::string request =
        "POST /check.htm HTTP/1.1\r\nHost: x\r\nConnection: close\r\n"
        "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
        std::to_string(form.size()) + "\r\n\r\n" + form;
    double best = -1;
    for (int i = 0; i < 3; ++i) {
        const auto start = Clock::now();
        const auto answers = testing::parseAnswers(testing::exchange(port, request));
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        // One bad answer discards the earlier times as well, so a partly failing check never
        // yields a figure.
        if (answers.size() != 1 || answers[0].status != 200) return -1;
        if (best < 0 || ms < best) best = ms;
    }
    return best;
}

// Words of the folder's titles as a person types them: a subject, a
// subject and a kind apart and joined, a word of the title before them.
std::vector<std::string> titleWordSearches() {
    std::vector<std::string> paths;
    // Each fifth subject is searched in three forms: alone, with a kind after a space, and with
    // the kind joined on.
    for (std::size_t i = 0; i < std::size(subjects); i += 5) {
        const std::string subject = subjects[i];
        const std::string kind = kinds[i % std::size(kinds)];
        for (const std::string& words : {subject, subject + " " + kind, subject + kind})
            paths.push_back(addresses::searchPath(words, 1));
    }
    for (const char* word : {"拉伸试验", "荷载", "导则 钢结构"})
        paths.push_back(addresses::searchPath(word, 1));
    return paths;
}

// Puts texts of `count` of the folder's documents in the store of the site
// that serves it, as its readers would: texts of 50 KB of clauses.
bool putTexts(const fs::path& folder, std::size_t count) {
    // Opens the store that the running site uses for this folder, so the folder must be the very
    // one that site was started on.
    docsite::LibraryStore store(docsite::storePathFor(folder));
    const auto stored = store.takeOpened();
    std::vector<docsite::LibraryStore::PutReading> read;
    // If the store holds fewer than `count` documents, `read` stays short and the return below
    // gives false before anything is written.
    for (std::size_t i = 0; i < stored.size() && i < count; ++i) {
        std::string text;
        for (const std::string& line : clauses(static_cast<int>(i), 50'000)) text += line + "\n";
        docsite::LibraryStore::PutReading each;
        // The ID and identity come from the store's own entry, which ties the text to that
        // document.
        each.reading.docID = stored[i].docID;
        each.reading.identity = stored[i].identity;
        each.text = std::move(text);
        read.push_back(std::move(each));
    }
    // Merged, as the site does when its reading ends.
    return read.size() == count && store.putReadings(read) && store.mergeWordIndexes();
}

// Text words, and the title words beside them.
std::vector<std::string> textWordSearches() {
    std::vector<std::string> paths = titleWordSearches();
    for (const char* word : textWords) paths.push_back(addresses::searchPath(word, 1));
    // Each clause holds one of textWords, so a document matches this pair through two different
    // lines.
    paths.push_back(addresses::searchPath("溶解氧 允许偏差", 1));
    return paths;
}

// The site's peak resident memory in MB while it reads a folder of hostile
// documents (and some good ones), waiting up to three minutes; -1 when it
// did not finish.
double peakWhileReadingHostile(const char* docsite, const fs::path& scratch) {
    const fs::path folder = scratch / "hostile";
    fs::create_directories(folder);
    // 600 << 20 is 629,145,600, far above the row's 256 MB, so a reader that held one inflated
    // document whole would miss the target.
    for (int i = 0; i < 3; ++i)
        testing::writeInflatingPdf(folder / ("bomb" + std::to_string(i) + ".pdf"),
                                   std::size_t{600} << 20);
    testing::writeTruncatedPdf(folder / "truncated.pdf");
    testing::writeLoopingPdf(folder / "loop.pdf");
    testing::writeEmptyPagesPdf(folder / "empty.pdf", 5000);
    // The good documents, named scan1000.pdf and up, cannot clash with the names above; copy_file
    // would throw if they did.
    for (const auto& entry : fs::directory_iterator(readingFolder()))
        fs::copy_file(entry.path(), folder / entry.path().filename());
    const int port = testing::closedPort();
    const Child site = startSite(docsite, port, folder, true);
    if (!site.answering()) return -1;
    // The sleep is the loop's step, so a finished site is noticed without a further wait.
    for (const auto until = Clock::now() + 180s; Clock::now() < until;
         std::this_thread::sleep_for(200ms)) {
        // The page as the site encodes it: GB2312.
        const auto home = testing::get(port, "/");
        // The body is converted first because the phrase sought is not in the page's encoding.
        // VmHWM is a high-water mark that does not fall when memory is freed, so one look after
        // the reading covers all of it; it must be taken while the child still runs. 262144 KiB
        // gives 256.
        if (home && gb18030Text(home->body).find("已读取全部") != std::string::npos)
            return statusKiB("VmHWM:", std::to_string(site.pid())) / 1024.0;
    }
    return -1;
}

// Waits, two minutes at most, until the site finds titles by their words.
bool titlesSearched(int port) {
    for (const auto until = Clock::now() + 120s; Clock::now() < until;
         std::this_thread::sleep_for(100ms)) {
        // A status of 200 is not enough, since a page without results may have it too; a "/doc"
        // link shows that a title was found. Without this wait the title rows could time empty
        // result pages.
        const auto page = testing::get(port, addresses::searchPath(subjects[0], 1));
        if (page && page->status == 200 && page->body.find("/doc") != std::string::npos)
            return true;
    }
    return false;
}

}  // namespace

void measureAndPrintSite(const char* docsite) {
    // The rows are addressed by index below, and not in printing order, so a new row belongs at
    // the end or every index after it shifts.
    const char* rows[] = {
        "searches/s at 16 keep-alive clients / nginx's, same page",
        "p99 ms of a search on 100000 files at 16 clients",
        "one 1 GB download / nginx's, one connection (speed)",
        "slowest search ms beside 8 downloads at 20 MB/s",
        "slowest search ms beside 2000 slow clients of another host",
        "p99 ms of title-word searches on 100000 documents at 16 clients",
        "p99 ms of the broadest title word (half of them) at 16 clients",
        "p99 ms of text and title words, 100000 titles + 1000 texts, 16 clients",
        "the site's peak resident MB, reading a folder of hostile PDFs",
        "ms of a check of 1000 numbers on 100000 documents, end to end",
    };
    // Without nginx no row is measured, not even those that load the site alone.
    if (access(nginxProgram, X_OK) != 0) {
        for (const char* row : rows) printNotRun(row, "nginx-light is not installed");
        return;
    }
    docsite::raiseOpenFileLimit();  // 2,000 slow clients are 2,000 sockets here
    // Declared before the children, and so destroyed after them: the folder outlives the processes
    // that use it.
    const SiteScratch scratch("osmerin-bench-site");
    const fs::path& library = scratch.library();
    const fs::path root = scratch.path() / "nginx-root";
    fs::create_directories(root);

    const int sitePort = testing::closedPort();
    const Child site = startSite(docsite, sitePort, library);
    const int nginxPort = testing::closedPort();
    const Child server = startNginx(scratch.path(), root, nginxPort);
    if (!site.answering() || !server.answering()) {
        for (const char* row : rows) printNotRun(row, "the site or nginx did not start");
        return;
    }
    const std::string search = "/SearchGB/T%201Type1Page1.htm";
    // nginx serves a saved copy of this very page, so both servers send the same body; the site
    // works it out for each search while nginx reads a file.
    const auto page = testing::get(sitePort, search);
    const auto bigPage = testing::get(sitePort, "/SearchGB%2099999Type1Page1.htm");
    const std::string big = "/library/" + firstKey(bigPage ? bigPage->body : "");
    std::ofstream(root / "search.htm", std::ios::binary) << (page ? page->body : "");
    // A hard link spares a second file of 1 GB and has both servers read the same one. It needs
    // library and root on one file system, which the shared scratch folder gives.
    fs::create_hard_link(library / bigFileName, root / "big.pdf");

    // The two loads run one after the other, so they do not compete for the machine.
    const auto ours = keepAliveLoad(sitePort, {search}, clients, loadTime);
    const auto theirs = keepAliveLoad(nginxPort, {"/search.htm"}, clients, loadTime);
    printAtLeast(rows[0], ours.perSecond / theirs.perSecond, 0.5);
    printFigures("ours", ours);
    printFigures("nginx", theirs);

    {
        // The block ends this site before the next measures begin.
        const int port = testing::closedPort();
        const Child large = startSite(docsite, port, libraryFolder());
        if (large.answering() && titlesSearched(port)) {
            const auto figures =
                keepAliveLoad(port, {"/SearchGB/T%2010001Type1Page1.htm"}, clients, loadTime);
            printRatio(rows[1], figures.p99Milliseconds, 50);
            printFigures("ours", figures);
            const auto words = keepAliveLoad(port, titleWordSearches(), clients, loadTime);
            printRatio(rows[5], words.p99Milliseconds, 20);
            printFigures("ours", words);
            const auto broadest =
                keepAliveLoad(port, {addresses::searchPath("标准", 1)}, clients, loadTime);
            printRatio(rows[6], broadest.p99Milliseconds, 200);
            printFigures("ours", broadest);
            // fastestCheck() returns -1 on failure, so only a positive time is a figure.
            if (const double check = fastestCheck(port); check > 0)
                printRatio(rows[9], check, 200);
            else
                printNotRun(rows[9], "a check failed");
            // Last in this block, because it changes the store that the rows above were timed on.
            if (putTexts(libraryFolder(), 1000)) {
                const auto texts = keepAliveLoad(port, textWordSearches(), clients, loadTime);
                printRatio(rows[7], texts.p99Milliseconds, 20);
                printFigures("ours", texts);
            } else {
                printNotRun(rows[7], "the texts could not be stored");
            }
        } else {
            // These are exactly the rows the branch above would have printed; keep the two in
            // step.
            for (const int row : {1, 5, 6, 7, 9}) printNotRun(rows[row], "the site did not start");
        }
    }
    if (const double peak = peakWhileReadingHostile(docsite, scratch.path()); peak > 0)
        printRatio(rows[8], peak, 256);
    else
        printNotRun(rows[8], "the site did not read the folder");

    const auto [ourDownload, theirDownload] =
        fastestDownloads(sitePort, big, nginxPort, "/big.pdf", bigFileBytes);
    if (ourDownload > 0 && theirDownload > 0) {
        // The downloads are times, so the speed ratio turns them over: 0.5 s against nginx's 0.4 s
        // is 0.4 / 0.5 = 0.8, below the target of 0.9.
        printAtLeast(rows[2], theirDownload / ourDownload, 0.9);
        std::printf("  (fastest of 5: %.0f MB/s and nginx's %.0f MB/s)\n",
                    bigFileBytes / ourDownload / 1e6, bigFileBytes / theirDownload / 1e6);
    } else {
        printNotRun(rows[2], "a download failed");
    }

    {
        // At 20 MB/s a file of 1 GB takes over 50 seconds, so the downloads outlast the half
        // second's wait and the three seconds of searches.
        const ThrottledDownloads downloads(sitePort, big, 8, 20'000'000);
        std::this_thread::sleep_for(500ms);
        const auto figures = keepAliveLoad(sitePort, {search}, 1, loadTime);
        // A failed search counts as 1e9 ms, so it misses the target instead of dropping out of the
        // slowest time.
        printRatio(rows[3], figures.failures ? 1e9 : figures.slowestMilliseconds, 50);
        printFigures("ours", figures);
    }
    {
        // From another address, as an attacker's: the site bounds what one
        // address may hold, and the searches come from this one.
        const SlowClients slow(sitePort, 2000, "127.0.0.2");
        // Gives the slow clients time to connect before the searches start.
        std::this_thread::sleep_for(1500ms);
        const auto figures = keepAliveLoad(sitePort, {search}, 1, loadTime);
        printRatio(rows[4], figures.failures ? 1e9 : figures.slowestMilliseconds, 1000);
        printFigures("ours", figures);
        // Shows whether the row was really taken beside the full 2000.
        std::printf("  (%d slow clients connected)\n", slow.connected());
    }
}

}  // namespace osmerin::bench
