/*
 * Joins posts from other threads, changes in a watched folder and a deadline into one poll. A post
 * sets a flag under the mutex and makes an eventfd readable; wait() drains it and hands the flags
 * over in a Heard. The stop flag is never cleared, so later waits return at once.
 */
#include "docsite/library/watcher_queue.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>

namespace osmerin::docsite {
namespace {

using Clock = std::chrono::steady_clock;

// A copy of many files is one change: read once it is quiet for this long,
// or after a few seconds of changes.
constexpr auto quiet = std::chrono::milliseconds(100);
constexpr int mostSettling = 20;

// Polls the descriptors until `until`: how many are ready (0 at the time).
int pollUntil(pollfd* fds, nfds_t count, Clock::time_point until) {
    int timeout = -1;
    if (until != Clock::time_point::max()) {
        // Rounded up: with 0.4 ms left, a timeout of 0 would make wait() spin until the deadline.
        // The one-minute cap only costs an extra round of its loop.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - Clock::now());
        timeout = static_cast<int>(std::clamp<std::int64_t>(left.count(), 0, 60'000));
    }
    const int ready = poll(fds, count, timeout);
    return ready < 0 ? 0 : ready;
}

}  // namespace

WatcherQueue::WatcherQueue() : posted_(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}

void WatcherQueue::wake() {
    post(false);
}

void WatcherQueue::stop() {
    post(true);
}

void WatcherQueue::post(bool stop) {
    {
        // The flag is set before the write; otherwise the watcher could drain the eventfd, find no
        // flag and sleep on.
        const std::lock_guard lock(mutex_);
        (stop ? stop_ : woken_) = true;
    }
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto written = write(posted_.get(), &one, sizeof one);
}

bool WatcherQueue::takePosted(Heard& heard) {
    std::uint64_t count = 0;
    // Drained before the flags are read, so a post that falls between the two is still found.
    [[maybe_unused]] const auto read = ::read(posted_.get(), &count, sizeof count);
    const std::lock_guard lock(mutex_);
    const bool woken = woken_;
    woken_ = false;
    heard.stop = stop_;
    return woken || heard.stop;
}

WatcherQueue::Heard WatcherQueue::wait(FolderWatch* watch, Clock::time_point until) {
    Heard heard;
    // Without a watch the descriptor is -1, which poll skips.
    pollfd fds[2] = {{posted_.get(), POLLIN, 0}, {watch ? watch->fd() : -1, POLLIN, 0}};
    for (;;) {
        if (takePosted(heard)) return heard;
        if (Clock::now() >= until && until != Clock::time_point::max()) return heard;
        fds[0].revents = fds[1].revents = 0;
        if (pollUntil(fds, 2, until) == 0) continue;
        if ((fds[1].revents & POLLIN) == 0) continue;
        // Changes: taken once they settle, unless stop comes first.
        watch->readChanges(heard.changes);
        // At most 20 rounds of 100 ms, so a steady stream of changes is handed over after about
        // two seconds.
        for (int i = 0; i < mostSettling; ++i) {
            fds[0].revents = fds[1].revents = 0;
            if (pollUntil(fds, 2, Clock::now() + quiet) == 0) break;
            if ((fds[0].revents & POLLIN) != 0 && takePosted(heard)) return heard;
            if ((fds[1].revents & POLLIN) != 0) watch->readChanges(heard.changes);
        }
        takePosted(heard);
        return heard;
    }
}

}  // namespace osmerin::docsite
