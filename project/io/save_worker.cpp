#include "project/io/save_worker.h"

#include "foundation/log/l.h"

namespace kx {

SaveWorker::SaveWorker(std::function<bool()> mayStart) : mayStart_(std::move(mayStart)) {}

SaveWorker::~SaveWorker() {
    if (!thread_) return;
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    thread_->wait();
}

bool SaveWorker::ensureThread() {
    if (thread_) return true;
    std::unique_ptr<QThread> thread(QThread::create([this] { run(); }));
    thread->setObjectName(QStringLiteral("project saver"));
    if (!mayStart_ || mayStart_()) thread->start();
    // A thread that could not be created (a memory or thread limit) is not running once start() returns.
    if (!thread->isRunning()) {
        L::e(QStringLiteral("保存线程无法启动"));
        return false;
    }
    thread_ = std::move(thread);
    return true;
}

void SaveWorker::enqueue(std::unique_ptr<QRunnable> work) {
    if (!work) return;
    {
        std::lock_guard lock(mutex_);
        queue_.push_back(std::move(work));
    }
    wake_.notify_all();
}

void SaveWorker::waitForDone() {
    std::unique_lock lock(mutex_);
    done_.wait(lock, [this] { return queue_.empty() && !busy_; });
}

void SaveWorker::run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stop_ || !queue_.empty(); });
        // Asked to stop, it still runs what was queued: the saves waiting on it end.
        if (queue_.empty()) return;
        std::unique_ptr<QRunnable> work = std::move(queue_.front());
        queue_.pop_front();
        busy_ = true;
        lock.unlock();
        work->run();
        work.reset();
        lock.lock();
        busy_ = false;
        if (queue_.empty()) done_.notify_all();
    }
}

}  // namespace kx
