// A whole deadline for each request head, as nginx's client_header_timeout:
// a connection that has not sent a complete head within it, counted from
// when it opened or its last answer was sent, is cut off, however slowly it
// trickles bytes in (an idle timeout restarts with every byte).
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <unordered_map>

namespace osmerin::docsite {

class HeadDeadlines {
  public:
    explicit HeadDeadlines(std::chrono::milliseconds deadline);
    ~HeadDeadlines();
    HeadDeadlines(const HeadDeadlines&) = delete;
    HeadDeadlines& operator=(const HeadDeadlines&) = delete;

    // The connection on socket `fd` now waits for a request head.
    void awaitHead(int fd);
    // Its head has arrived, or the connection is closing: no deadline.
    void headArrived(int fd);

  private:
    void watch();

    const std::chrono::milliseconds deadline_;
    std::mutex mutex_;
    std::condition_variable stopping_;
    bool stop_ = false;
    // Each socket owing a head, with when it began to.
    std::unordered_map<int, std::chrono::steady_clock::time_point> waiting_;
    std::thread watcher_;
};

}  // namespace osmerin::docsite
