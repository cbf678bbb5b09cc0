// Reads the documents' pages a few at a time, away from the watcher: handed
// what is to be read now, it gives back what was read, and tells the
// watcher each time something came back. What it holds for the watcher is
// bounded: a reader whose text finds no room waits until it is taken.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "docsite/library/worker_pool.h"
#include "docsite/reader/reader_process.h"
#include "docsite/store/library_store.h"

namespace osmerin::docsite {

// A document to read, as its file was when it was asked for.
struct ReadingJob {
    std::uint64_t docID;
    FileIdentity identity;
};

// Reads one document's pages: nothing where it is no longer the document
// asked for (gone, or changed since), or the library is stopping.
using ReadDocument = std::function<std::optional<ReadOutcome>(const ReadingJob&)>;

class ReadingPool {
  public:
    struct Done {
        ReadingJob job;
        ReadOutcome outcome;
    };
    // `arrived` is told, on a reader's thread, each time a reading came
    // back; `cannotStart` once, where no reader can be started (why).
    ReadingPool(unsigned readers, ReadDocument read, std::function<void()> arrived,
                std::function<void(const std::string&)> cannotStart);
    // Reads nothing more; waits for those being read (the reader sees the
    // library stop and ends them).
    ~ReadingPool();
    ReadingPool(const ReadingPool&) = delete;
    ReadingPool& operator=(const ReadingPool&) = delete;

    // What is to be read now, in this order, in place of what was asked
    // before and is not begun; one being read is not asked again.
    void ask(const std::vector<ReadingJob>& jobs);
    // What came back since the last take, and whether more is to come.
    struct Taken {
        std::vector<Done> done;
        bool more = false;
    };
    Taken take();
    // When what came back is to be taken: a batch a second at most, as
    // each publishes the whole index again; at once where the batch is
    // large, or the last of a round, so that its end shows without
    // waiting. None while none waits.
    std::optional<std::chrono::steady_clock::time_point> due() const;
    // No reader could be started: none is asked for, from now on.
    bool broken() const;
    void stop();

  private:
    void readWhileAsked();

    const unsigned readers_;
    const ReadDocument read_;
    const std::function<void()> arrived_;
    const std::function<void(const std::string&)> cannotStart_;
    mutable std::mutex mutex_;
    std::deque<ReadingJob> queue_;
    std::unordered_set<std::uint64_t> beingRead_;
    std::vector<Done> done_;
    std::size_t doneBytes_ = 0;  // of their texts
    std::condition_variable taken_;
    std::chrono::steady_clock::time_point lastTaken_{};
    unsigned running_ = 0;  // readers posted and not yet ended
    bool broken_ = false;
    bool stop_ = false;
    WorkerPool workers_;  // last: ended first, while the rest still stands
};

}  // namespace osmerin::docsite
