#include "docsite/library/reading_pool.h"

#include <algorithm>
#include <utility>

namespace osmerin::docsite {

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
    const std::lock_guard lock(mutex_);
    stop_ = true;
    queue_.clear();
}

void ReadingPool::ask(const std::vector<ReadingJob>& jobs) {
    unsigned more = 0;
    {
        const std::lock_guard lock(mutex_);
        if (stop_ || broken_) return;
        queue_.clear();
        for (const ReadingJob& job : jobs)
            if (!beingRead_.contains(job.docID)) queue_.push_back(job);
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
        beingRead_.erase(job.docID);
        if (!outcome || stop_) continue;
        if (outcome->startFailed) {
            if (!broken_ && cannotStart_) cannotStart_(outcome->failure);
            broken_ = true;
            queue_.clear();
            continue;
        }
        done_.push_back({job, std::move(*outcome)});
        lock.unlock();
        arrived_();
        lock.lock();
    }
    --running_;
}

ReadingPool::Taken ReadingPool::take() {
    const std::lock_guard lock(mutex_);
    Taken taken;
    taken.done.swap(done_);
    taken.more = !queue_.empty() || !beingRead_.empty();
    lastTaken_ = std::chrono::steady_clock::now();
    return taken;
}

std::optional<std::chrono::steady_clock::time_point> ReadingPool::due() const {
    const std::lock_guard lock(mutex_);
    if (done_.empty()) return std::nullopt;
    const bool roundDone = queue_.empty() && beingRead_.empty();
    return roundDone ? lastTaken_ : lastTaken_ + std::chrono::seconds(1);
}

bool ReadingPool::broken() const {
    const std::lock_guard lock(mutex_);
    return broken_;
}

}  // namespace osmerin::docsite
