#pragma once

#include <QRunnable>
#include <QThread>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

#include "foundation/util/future_ex.h"

namespace kx {

// The one thread of a project's saves: runs what it is given in order, all of it on the same thread
// while that lives, which is until the worker goes. Not a thread pool: Qt 6.4's pool counts a
// thread it could not create as busy for good, so the work handed to it never runs, nor anything
// after it. This thread tells at once when it could not start; the next work then makes it again.
class SaveWorker {
public:
    // `mayStart` is asked before each start of the thread; false makes the start fail (a test seam).
    explicit SaveWorker(std::function<bool()> mayStart = {});
    // Runs what is queued, then ends the thread.
    ~SaveWorker();
    SaveWorker(const SaveWorker&) = delete;
    SaveWorker& operator=(const SaveWorker&) = delete;

    // Queues the task's work. False when there is no thread and none could be started: the task is
    // left unstarted, and its future ends cancelled with it.
    template <class T>
    bool start(FutureEx::PoolTask<T>& task) {
        if (!ensureThread()) return false;
        enqueue(task.takeWork());
        return true;
    }
    // Waits until everything queued has run.
    void waitForDone();

private:
    bool ensureThread();
    void enqueue(std::unique_ptr<QRunnable> work);
    void run();

    std::function<bool()> mayStart_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable done_;
    std::deque<std::unique_ptr<QRunnable>> queue_;
    bool busy_ = false;
    bool stop_ = false;
    std::unique_ptr<QThread> thread_;
};

}  // namespace kx
