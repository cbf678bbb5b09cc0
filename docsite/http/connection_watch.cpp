#include "docsite/http/connection_watch.h"

#include <malloc.h>
#include <sys/socket.h>

#include <algorithm>
#include <utility>

namespace osmerin::docsite {

ConnectionWatch::ConnectionWatch(std::chrono::milliseconds deadline)
    : deadline_(deadline), watcher_([this] { watch(); }) {}

ConnectionWatch::~ConnectionWatch() {
    {
        const std::lock_guard lock(mutex_);
        stop_ = true;
    }
    stopping_.notify_all();
    watcher_.join();
}

void ConnectionWatch::awaitHead(int fd) {
    const std::lock_guard lock(mutex_);
    waiting_[fd] = std::chrono::steady_clock::now();
}

void ConnectionWatch::headArrived(int fd) {
    const std::lock_guard lock(mutex_);
    waiting_.erase(fd);
}

void ConnectionWatch::closing(int fd) {
    const std::lock_guard lock(mutex_);
    waiting_.erase(fd);
    closed_ = true;
}

void ConnectionWatch::watch() {
    // Looked at a few times a deadline, so that none is overrun by much.
    const auto interval =
        std::clamp(deadline_ / 4, std::chrono::milliseconds(50), std::chrono::milliseconds(1000));
    std::unique_lock lock(mutex_);
    while (!stopping_.wait_for(lock, interval, [this] { return stop_; })) {
        const auto now = std::chrono::steady_clock::now();
        for (auto it = waiting_.begin(); it != waiting_.end();) {
            if (now - it->second < deadline_) {
                ++it;
                continue;
            }
            // The server sees the connection end and closes it; the socket
            // stays its own until then, which is after closing() is told, so
            // that no other connection's socket is ever shut here.
            shutdown(it->first, SHUT_RDWR);
            it = waiting_.erase(it);
        }
        if (std::exchange(closed_, false)) {
            lock.unlock();
            malloc_trim(0);
            lock.lock();
        }
    }
}

}  // namespace osmerin::docsite
