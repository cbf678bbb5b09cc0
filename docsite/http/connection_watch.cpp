#include "docsite/http/connection_watch.h"

#include <malloc.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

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
    for (const auto& [fd, download] : sending_) close(download.file);
}

void ConnectionWatch::awaitHead(int fd) {
    const std::lock_guard lock(mutex_);
    doneSending(fd);
    waiting_[fd] = std::chrono::steady_clock::now();
}

void ConnectionWatch::headArrived(int fd) {
    const std::lock_guard lock(mutex_);
    waiting_.erase(fd);
}

void ConnectionWatch::sending(int fd, int file, std::uint64_t end) {
    const std::lock_guard lock(mutex_);
    doneSending(fd);
    sending_.emplace(fd, Download{file, end});
}

void ConnectionWatch::closing(int fd) {
    const std::lock_guard lock(mutex_);
    doneSending(fd);
    waiting_.erase(fd);
    closed_ = true;
}

void ConnectionWatch::doneSending(int fd) {
    const auto found = sending_.find(fd);
    if (found == sending_.end()) return;
    close(found->second.file);
    sending_.erase(found);
}

void ConnectionWatch::cutShortDownloads() {
    for (auto it = sending_.begin(); it != sending_.end();) {
        struct stat status {};
        if (fstat(it->second.file, &status) == 0 &&
            static_cast<std::uint64_t>(status.st_size) >= it->second.end) {
            ++it;
            continue;
        }
        shutdown(it->first, SHUT_RDWR);  // as below: the socket is still the connection's
        close(it->second.file);
        it = sending_.erase(it);
    }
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
        cutShortDownloads();
        if (std::exchange(closed_, false)) {
            lock.unlock();
            malloc_trim(0);
            lock.lock();
        }
    }
}

}  // namespace osmerin::docsite
