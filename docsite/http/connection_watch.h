// Looks after the server's connections from a thread of its own. Gives each
// request head a whole deadline, as nginx's client_header_timeout: a
// connection that has not sent a complete head within it, counted from when
// it opened or its last answer was sent, is cut off, however slowly it
// trickles bytes in (an idle timeout restarts with every byte). Cuts off a
// download whose file has become shorter than its answer promised, where
// sendfile would find nothing more to send and the connection would wait
// out its idle timeout; the client sees the answer end short and resumes
// with a range. And once
// connections have closed, hands the memory they held back to the system,
// which the allocator would otherwise keep for reuse.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <unordered_map>

namespace osmerin::docsite {

class ConnectionWatch {
  public:
    explicit ConnectionWatch(std::chrono::milliseconds deadline);
    ~ConnectionWatch();
    ConnectionWatch(const ConnectionWatch&) = delete;
    ConnectionWatch& operator=(const ConnectionWatch&) = delete;

    // The connection on socket `fd` now waits for a request head.
    void awaitHead(int fd);
    // Its head has arrived: no deadline.
    void headArrived(int fd);
    // The connection sends the file open on `file` (handed over: the watch
    // closes it) up to byte `end`; until it awaits its next head or closes.
    void sending(int fd, int file, std::uint64_t end);
    // The connection is closing, before its socket is closed.
    void closing(int fd);

  private:
    struct Download {
        int file;
        std::uint64_t end;
    };

    void watch();
    void cutShortDownloads();
    void doneSending(int fd);

    const std::chrono::milliseconds deadline_;
    std::mutex mutex_;
    std::condition_variable stopping_;
    bool stop_ = false;
    bool closed_ = false;  // since memory was last handed back
    // Each socket owing a head, with when it began to.
    std::unordered_map<int, std::chrono::steady_clock::time_point> waiting_;
    std::unordered_map<int, Download> sending_;  // by socket
    std::thread watcher_;
};

}  // namespace osmerin::docsite
