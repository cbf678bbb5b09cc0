// What the library's watcher waits on, all in one wait: the changes its
// folder's watch hears of, work for it from other threads (readings that
// came back, a store found damaged), and stop. Any thread may post; the
// watcher alone waits.
#pragma once

#include <chrono>
#include <mutex>

#include "docsite/library/file_descriptor.h"
#include "docsite/library/folder_watch.h"

namespace osmerin::docsite {

class WatcherQueue {
  public:
    WatcherQueue();
    WatcherQueue(const WatcherQueue&) = delete;
    WatcherQueue& operator=(const WatcherQueue&) = delete;

    // Something for the watcher to look at: it looks at what is due.
    void wake();
    // Ends this wait and every one after.
    void stop();

    struct Heard {
        FolderWatch::Changes changes;
        bool stop = false;
    };
    // Waits until something is posted, or `watch` (where given) heard of
    // changes and they settled, or `until`: what came by then.
    Heard wait(FolderWatch* watch, std::chrono::steady_clock::time_point until);

  private:
    void post(bool stop);
    // Whether something was posted, taken into `heard`.
    bool takePosted(Heard& heard);

    // Written at each post, so that a post is heard in the same poll as
    // the watch.
    FileDescriptor posted_;
    std::mutex mutex_;
    bool woken_ = false;
    bool stop_ = false;
};

}  // namespace osmerin::docsite
