/*
 * Worker threads take jobs from one queue guarded by a mutex and run them unlocked. At destruction
 * they empty the queue before they leave, so the joins wait for all posted jobs.
 */
#include "docsite/library/worker_pool.h"

namespace osmerin::docsite {

WorkerPool::WorkerPool(unsigned threads) {
    for (unsigned i = 0; i < threads; ++i) threads_.emplace_back([this] { work(); });
}

WorkerPool::~WorkerPool() {
    {
        const std::lock_guard lock(mutex_);
        stop_ = true;
    }
    posted_.notify_all();
    for (auto& thread : threads_) thread.join();
}

void WorkerPool::post(std::function<void()> job) {
    {
        const std::lock_guard lock(mutex_);
        jobs_.push_back(std::move(job));
    }
    posted_.notify_one();
}

void WorkerPool::finishPosted() {
    std::unique_lock lock(mutex_);
    // An empty queue is not enough, as a job already taken off it may still be running.
    idle_.wait(lock, [this] { return jobs_.empty() && running_ == 0; });
}

void WorkerPool::work() {
    std::unique_lock lock(mutex_);
    for (;;) {
        posted_.wait(lock, [this] { return stop_ || !jobs_.empty(); });
        if (jobs_.empty()) return;  // stopping, and nothing left to run
        auto job = std::move(jobs_.front());
        jobs_.pop_front();
        ++running_;
        lock.unlock();
        // A job must not throw, which would end the program, nor call finishPosted(), which would
        // wait for the job itself.
        job();
        lock.lock();
        if (--running_ == 0 && jobs_.empty()) idle_.notify_all();
    }
}

}  // namespace osmerin::docsite
