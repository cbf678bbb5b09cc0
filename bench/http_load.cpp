/*
 * Drives an HTTP server over plain blocking sockets and measures how it answers. getOn does one
 * exchange on an open connection, and both the keep-alive load and the timed downloads are built
 * on it. The throttled and slow clients write their own requests and run in threads that watch an
 * atomic stop flag, which their destructors set before joining. Failures come back as counts or
 * negative figures, not as exceptions.
 */
#include "bench/http_load.h"

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "tests/support/http_exchange.h"
#include "tests/support/loopback_server.h"

namespace osmerin::bench {
namespace {

double milliseconds(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

// Reads one response's head into `head`, leaving what came after it in
// `rest`; false when the connection ended first.
bool readHead(int fd, std::string& head, std::string& rest) {
    // Starts from bytes an earlier read brought in beyond its own response, if there were some.
    std::string buffer = std::move(rest);
    char chunk[16384];
    std::size_t end;
    // Searches the whole buffer each time, so an end mark split between two reads is still found.
    while ((end = buffer.find("\r\n\r\n")) == std::string::npos) {
        const ssize_t n = read(fd, chunk, sizeof chunk);
        if (n <= 0) return false;
        buffer.append(chunk, static_cast<std::size_t>(n));
    }
    head = buffer.substr(0, end + 4);
    rest = buffer.substr(end + 4);
    return true;
}

long long contentLength(const std::string& head) {
    // The leading line break keeps the name from matching inside another header's name. With it
    // and the colon the pattern is 17 characters long, and atoll skips the blank after it.
    const char* at = strcasestr(head.c_str(), "\r\nContent-Length:");
    return at == nullptr ? -1 : std::atoll(at + 17);
}

}  // namespace

long long getOn(int fd, const std::string& target, bool* closing) {
    testing::sendAll(fd, "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    std::string head, rest;
    // "HTTP/1.1 " takes nine characters, so the status code starts at offset 9. After -1 part of a
    // response may be unread, so the connection must not be used again.
    if (!readHead(fd, head, rest) || head.compare(9, 3, "200") != 0) return -1;
    if (closing != nullptr) *closing = strcasestr(head.c_str(), "\r\nConnection: close") != nullptr;
    const long long length = contentLength(head);
    // Part of the body may have come with the head: of 1,000 bytes with 200 in rest, 800 are left.
    // Without a Content-Length, left is negative and the result is -1.
    long long left = length - static_cast<long long>(rest.size());
    char chunk[65536];
    while (left > 0) {
        const ssize_t n =
            read(fd, chunk, static_cast<std::size_t>(std::min<long long>(left, sizeof chunk)));
        if (n <= 0) return -1;
        left -= n;
    }
    return left == 0 ? length : -1;  // nothing pipelined, so nothing may be left over
}

LoadFigures keepAliveLoad(int port, const std::vector<std::string>& targets, int clients,
                          std::chrono::milliseconds duration) {
    // Guards latencies and failures, which the threads add to as they finish.
    std::mutex mutex;
    std::vector<double> latencies;
    long failures = 0;
    const auto end = Clock::now() + duration;
    std::vector<std::thread> threads;
    for (int c = 0; c < clients; ++c)
        threads.emplace_back([&, c] {
            std::vector<double> mine;
            // Client 0 begins at the first target, client 1 at the second, wrapping at the end of
            // the list, which must not be empty.
            std::size_t next = static_cast<std::size_t>(c);
            long failed = 0;
            int fd = testing::connectTo(port);
            while (Clock::now() < end) {
                const auto start = Clock::now();
                bool closing = false;
                // A failed request is counted but gives no latency, and its connection is
                // replaced, as the rest of its response could be taken for the next one.
                if (fd < 0 || getOn(fd, targets[next++ % targets.size()], &closing) < 0) {
                    ++failed;
                    if (fd >= 0) close(fd);
                    fd = testing::connectTo(port);
                    continue;
                }
                // Taken before a closing connection is replaced, so the time of connecting again
                // is in no latency.
                mine.push_back(milliseconds(Clock::now() - start));
                // A new connection, as a browser opens one, where the server
                // ended this one.
                if (closing) {
                    close(fd);
                    fd = testing::connectTo(port);
                }
            }
            if (fd >= 0) close(fd);
            // Each thread gathers its own figures and merges them once, so the lock does not slow
            // the requests.
            const std::lock_guard lock(mutex);
            latencies.insert(latencies.end(), mine.begin(), mine.end());
            failures += failed;
        });
    for (auto& thread : threads) thread.join();
    LoadFigures figures;
    figures.failures = failures;
    // With no successful request the speeds stay zero and only the failures are told; the lines
    // below need at least one latency.
    if (latencies.empty()) return figures;
    std::sort(latencies.begin(), latencies.end());
    figures.perSecond =
        static_cast<double>(latencies.size()) / std::chrono::duration<double>(duration).count();
    // Of 200 sorted latencies this takes index 198, the second slowest; of a single one, index 0.
    figures.p99Milliseconds = latencies[latencies.size() * 99 / 100];
    figures.slowestMilliseconds = latencies.back();
    return figures;
}

std::string firstKey(const std::string& page) {
    const auto at = page.find("/doc");
    if (at == std::string::npos) return "";
    // Takes what stands between the two marks: "/doc10001.htm" gives "10001".
    return page.substr(at + 4, page.find(".htm", at) - at - 4);
}

void printFigures(const char* name, const LoadFigures& f) {
    std::printf("  (%s: %.0f/s, p99 %.1f ms, slowest %.1f ms, %ld failed)\n", name, f.perSecond,
                f.p99Milliseconds, f.slowestMilliseconds, f.failures);
}

double download(int port, const std::string& target, long long bytes) {
    const int fd = testing::connectTo(port);
    if (fd < 0) return -1;
    // The clock starts once connected, so the time covers the request and the body.
    const auto start = Clock::now();
    const long long got = getOn(fd, target);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    close(fd);
    return got == bytes ? seconds : -1;
}

std::pair<double, double> fastestDownloads(int port, const std::string& target, int otherPort,
                                           const std::string& otherTarget, long long bytes) {
    double best = -1, otherBest = -1;
    for (int i = 0; i < 5; ++i) {
        const double seconds = download(port, target, bytes);
        const double otherSeconds = download(otherPort, otherTarget, bytes);
        // One failure on either side gives up the whole comparison, so a pair never mixes a time
        // with a failure.
        if (seconds < 0 || otherSeconds < 0) return {-1, -1};
        if (best < 0 || seconds < best) best = seconds;
        if (otherBest < 0 || otherSeconds < otherBest) otherBest = otherSeconds;
    }
    return {best, otherBest};
}

ThrottledDownloads::ThrottledDownloads(int port, const std::string& target, int count,
                                       long bytesPerSecond) {
    for (int i = 0; i < count; ++i)
        readers_.emplace_back([this, port, target, bytesPerSecond] {
            const int fd = testing::connectTo(port);
            if (fd < 0) return;
            testing::sendAll(fd, "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
            // A small receive buffer, so that the server feels the pace.
            const int small = 64 * 1024;
            setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
            char chunk[64 * 1024];
            const auto start = Clock::now();
            long long received = 0;
            while (!stop_) {
                const ssize_t n = read(fd, chunk, sizeof chunk);
                if (n <= 0) break;
                received += n;
                // The moment by which this many bytes may have come: at 1,000,000 bytes a second,
                // 500,000 are due half a second after the start. Counting from the start keeps the
                // average, and a late reader does not sleep. The rate must not be zero.
                const auto due =
                    start + std::chrono::microseconds(received * 1'000'000 / bytesPerSecond);
                std::this_thread::sleep_until(due);
            }
            close(fd);
        });
}

ThrottledDownloads::~ThrottledDownloads() {
    stop_ = true;
    for (auto& reader : readers_) reader.join();
}

SlowClients::SlowClients(int port, int count, const char* from) {
    for (int i = 0; i < count; ++i) {
        const int fd = testing::connectTo(port, from);
        // Stops at the first refused connection, so connected() can be lower than count.
        if (fd < 0) break;
        testing::sendAll(fd, "GET /SearchGBType1Page1.htm HTTP/1.1\r\n");
        fds_.push_back(fd);
    }
    // Started after fds_ is filled; the list does not change while the thread runs, so it needs no
    // lock.
    sender_ = std::thread([this] {
        for (int line = 0; !stop_; ++line) {
            const std::string header = "X-Line-" + std::to_string(line) + ": slow\r\n";
            // Neither a full buffer nor a closed connection may hold up or end the bench: the send
            // does not wait, raises no SIGPIPE, and its result is ignored.
            for (const int fd : fds_)
                send(fd, header.data(), header.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
            // The second is slept in tenths, so the destructor waits about 100 ms at most for this
            // pause.
            for (int tenth = 0; tenth < 10 && !stop_; ++tenth)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    });
}

SlowClients::~SlowClients() {
    stop_ = true;
    // Joined before the descriptors are closed, or the thread could send on a closed or reused
    // number.
    sender_.join();
    for (const int fd : fds_) close(fd);
}

}  // namespace osmerin::bench
