#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace tq {

// A fixed set of threads taking tasks from one first-in first-out queue. A task that throws ends
// only itself, never its thread.
class WorkerPool {
public:
    explicit WorkerPool(size_t threadCount);
    ~WorkerPool();  // runs what is queued, then joins
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    void submit(std::function<void()> task);

    // The library's pool of four threads, created on first use and kept until the process ends.
    static WorkerPool& shared();

private:
    void run();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> queue_;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

}  // namespace tq
