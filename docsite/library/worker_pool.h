// A few threads that run jobs in the order they were posted.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace osmerin::docsite {

class WorkerPool {
  public:
    explicit WorkerPool(unsigned threads);
    // Runs every job already posted, then ends the threads.
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    void post(std::function<void()> job);
    // Returns once every job posted before it has run.
    void finishPosted();

  private:
    void work();

    std::mutex mutex_;
    std::condition_variable posted_;
    std::condition_variable idle_;
    unsigned running_ = 0;
    std::deque<std::function<void()>> jobs_;
    bool stop_ = false;
    std::vector<std::thread> threads_;
};

}  // namespace osmerin::docsite
