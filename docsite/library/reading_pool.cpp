/*
 * Runs up to a fixed number of read loops on a worker pool and collects what they bring back.
 * ask() replaces the queue and posts only the loops that are lacking; a loop takes jobs until the
 * queue is empty, reads with the lock released, and puts the outcome in done_. take() empties
 * done_ and wakes loops waiting for room, and due() tells the caller when to take. One mutex
 * guards the state they share.
 */
#include "docsite/library/reading_pool.h"

#include <algorithm>
#include <utility>

namespace osmerin::docsite {
namespace {

// The texts a batch holds before it is taken at once, and the most held
// for the watcher: a few of the largest texts a reader gives.
constexpr std::size_t batchBytes = std::size_t{4} << 20;
constexpr std::size_t mostHeldBytes = 2 * batchBytes;

std::size_t textBytes(const ReadOutcome& outcome) {
    return outcome.read ? outcome.read->text.size() : 0;
}

}  // namespace

// At least one reader: with 0, ask() would post no loop and the queue would stay unread.
ReadingPool::ReadingPool(unsigned readers, ReadDocument read, std::function<void()> arrived,
                         std::function<void(const std::string&)> cannotStart)
    : readers_(std::max(1U, readers)),
      read_(std::move(read)),
      arrived_(std::move(arrived)),
      cannotStart_(std::move(cannotStart)),
      workers_(readers_) {}

ReadingPool::~ReadingPool() {
    stop();
}

void ReadingPool::stop() {
    {
        const std::lock_guard lock(mutex_);
        stop_ = true;
        queue_.clear();
    }
    taken_.notify_all();
}

void ReadingPool::ask(const std::vector<ReadingJob>& jobs) {
    unsigned more = 0;
    {
        const std::lock_guard lock(mutex_);
        if (stop_ || broken_) return;
        queue_.clear();
        for (const ReadingJob& job : jobs)
            if (!beingRead_.contains(job.docID)) queue_.push_back(job);
        // Counted under the lock before they are posted, so that a second ask() does not post them
        // again. With 4 readers, 3 running and 10 jobs, one more is posted.
        const auto wanted = static_cast<unsigned>(std::min<std::size_t>(queue_.size(), readers_));
        more = wanted > running_ ? wanted - running_ : 0;
        running_ += more;
    }
    for (unsigned i = 0; i < more; ++i) workers_.post([this] { readWhileAsked(); });
}

void ReadingPool::readWhileAsked() {
    std::unique_lock lock(mutex_);
    while (!stop_ && !queue_.empty()) {
        const ReadingJob job = queue_.front();
        queue_.pop_front();
        beingRead_.insert(job.docID);
        lock.unlock();
        auto outcome = read_(job);
        lock.lock();
        // Being read until it is handed on, so that a round is not over
        // while a text waits for room.
        const std::size_t bytes = outcome ? textBytes(*outcome) : 0;
        // A text above the limit by itself is let in once nothing is held, or it would wait until
        // stop(). With 5 MiB held, one of 4 MiB waits for take(), as 9 exceeds 8.
        taken_.wait(
            lock, [&] { return stop_ || doneBytes_ == 0 || doneBytes_ + bytes <= mostHeldBytes; });
        beingRead_.erase(job.docID);
        if (!outcome || stop_) continue;
        if (outcome->startFailed) {
            // Called with the lock held, so it must not call back into the pool.
            if (!broken_ && cannotStart_) cannotStart_(outcome->failure);
            broken_ = true;
            queue_.clear();
            continue;
        }
        doneBytes_ += bytes;
        done_.push_back({job, std::move(*outcome)});
        // Unlocked, so that arrived_ may itself call take() or due().
        lock.unlock();
        arrived_();
        lock.lock();
    }
    --running_;
}

ReadingPool::Taken ReadingPool::take() {
    Taken taken;
    {
        const std::lock_guard lock(mutex_);
        taken.done.swap(done_);
        doneBytes_ = 0;
        taken.more = !queue_.empty() || !beingRead_.empty();
        lastTaken_ = std::chrono::steady_clock::now();
    }
    taken_.notify_all();
    return taken;
}

std::optional<std::chrono::steady_clock::time_point> ReadingPool::due() const {
    const std::lock_guard lock(mutex_);
    if (done_.empty()) return std::nullopt;
    const bool roundDone = queue_.empty() && beingRead_.empty();
    // The clock's epoch, already past, stands for at once.
    if (roundDone || doneBytes_ >= batchBytes) return std::chrono::steady_clock::time_point{};
    return lastTaken_ + std::chrono::seconds(1);
}

bool ReadingPool::broken() const {
    const std::lock_guard lock(mutex_);
    return broken_;
}

}  // namespace osmerin::docsite
