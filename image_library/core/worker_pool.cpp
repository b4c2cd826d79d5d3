#include "image_library/core/worker_pool.h"

namespace tq {

WorkerPool::WorkerPool(size_t threadCount) {
    threads_.reserve(threadCount);
    for (size_t i = 0; i < threadCount; ++i) threads_.emplace_back([this] { run(); });
}

WorkerPool::~WorkerPool() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    for (std::thread& t : threads_) t.join();
}

void WorkerPool::submit(std::function<void()> task) {
    {
        std::lock_guard lock(mutex_);
        queue_.push_back(std::move(task));
    }
    wake_.notify_one();
}

WorkerPool& WorkerPool::shared() {
    // Never destroyed: a host may still call in while the process exits, and joining workers from a
    // static destructor inside a shared library could wait on a task forever.
    static WorkerPool* pool = new WorkerPool(4);
    return *pool;
}

void WorkerPool::run() {
    while (true) {
        std::function<void()> task;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
            if (queue_.empty()) return;
            task = std::move(queue_.front());
            queue_.pop_front();
        }
        try {
            task();
        } catch (...) {
            // Tasks report their own failures; whatever still escapes must not end the thread.
        }
    }
}

}  // namespace tq
