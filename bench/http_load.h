// Load from this process against an HTTP server on 127.0.0.1, the same for
// the local site and for nginx: keep-alive clients, whole downloads,
// throttled downloads and clients that send their request head slowly.
#pragma once

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace osmerin::bench {

using Clock = std::chrono::steady_clock;

// One GET on a kept-alive connection; the body's length, or -1. `closing`,
// where given, tells whether the server closes the connection after it (as
// nginx does after its keepalive_requests).
long long getOn(int fd, const std::string& target, bool* closing = nullptr);

struct LoadFigures {
    double perSecond = 0;
    double p99Milliseconds = 0;
    double slowestMilliseconds = 0;
    long failures = 0;
};

// The first document number a page lists; empty where it lists none.
std::string firstKey(const std::string& page);

// A load's figures on a line of their own, below its row.
void printFigures(const char* name, const LoadFigures& f);

// `clients` threads, each with its own kept-alive connection, GET the
// targets in turn (each client from its own place among them) for
// `duration`.
LoadFigures keepAliveLoad(int port, const std::vector<std::string>& targets, int clients,
                          std::chrono::milliseconds duration);

// One whole download on a connection of its own; its time in seconds, or a
// negative figure when fewer than `bytes` arrived.
double download(int port, const std::string& target, long long bytes);

// The fastest of five downloads of `bytes` from each server, taken in turn,
// so that both meet the same moments of a shared machine; -1 when one
// failed.
std::pair<double, double> fastestDownloads(int port, const std::string& target, int otherPort,
                                           const std::string& otherTarget, long long bytes);

// Runs in the background until destroyed: `count` downloads of `target`,
// each read at no more than `bytesPerSecond`.
class ThrottledDownloads {
  public:
    ThrottledDownloads(int port, const std::string& target, int count, long bytesPerSecond);
    ~ThrottledDownloads();
    ThrottledDownloads(const ThrottledDownloads&) = delete;
    ThrottledDownloads& operator=(const ThrottledDownloads&) = delete;

  private:
    std::atomic<bool> stop_{false};
    std::vector<std::thread> readers_;
};

// Runs in the background until destroyed: `count` connections from the
// loopback address `from`, each sending one line of a request head every
// second and never ending it.
class SlowClients {
  public:
    SlowClients(int port, int count, const char* from);
    ~SlowClients();
    SlowClients(const SlowClients&) = delete;
    SlowClients& operator=(const SlowClients&) = delete;
    int connected() const { return static_cast<int>(fds_.size()); }

  private:
    std::vector<int> fds_;
    std::atomic<bool> stop_{false};
    std::thread sender_;
};

}  // namespace osmerin::bench
