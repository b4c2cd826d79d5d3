#pragma once

#include <QFuture>
#include <QFutureInterface>
#include <QObject>
#include <QPromise>
#include <QRunnable>
#include <QThreadPool>
#include <exception>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

namespace kx::FutureEx {

// Calls back with (value, nullptr) or (nothing, error) without changing the future's value. A
// callback that throws on the value is called once more with that error. A failed future answers
// a default value unless the callback throws, which then fails the answer.
template <class T, class F>
QFuture<T> get(QFuture<T> future, F callback) {
    return future
        .then(QtFuture::Launch::Sync,
              [callback](T value) {
                  try {
                      callback(std::optional<T>(value), std::exception_ptr());
                  } catch (...) {
                      callback(std::optional<T>(), std::current_exception());
                  }
                  return value;
              })
        .onFailed([callback]() {
            // Qt runs a failure handler inside the catch of the stored error.
            callback(std::optional<T>(), std::current_exception());
            return T{};
        });
}

namespace detail {

template <class T, class Work>
class PoolRunnable : public QRunnable {
public:
    explicit PoolRunnable(Work work) : work_(std::move(work)) {}
    QFutureInterface<T> promise;

    void run() override {
        if (!promise.isCanceled()) {
            try {
                if constexpr (std::is_void_v<T>) {
                    work_();
                } else {
                    promise.reportResult(work_());
                }
            } catch (...) {
                promise.reportException(std::current_exception());
            }
        }
        promise.reportFinished();
    }

private:
    Work work_;
};

}  // namespace detail

// Work for a pool thread that starts only when asked, so what follows its result is attached to
// future() before the work can finish; then start(). This is the one way to continue after a
// worker. Qt 6.4 runs a continuation attached while the worker is finishing twice (the typed
// reportFinished() marks the state finished before it runs the stored continuation, and
// setContinuation() runs one at once on a finished future), and the second run crashes on a
// promise the first moved out. A future the attaching thread finishes itself (a native reply, a
// promise of the UI thread) has no such moment; a ready one, as `PoolTask(ready)` holds, neither.
// A task never started ends cancelled, so whatever waits on it ends.
template <class T>
class PoolTask {
public:
    template <class Work, class = std::enable_if_t<std::is_invocable_v<Work&>>>
    explicit PoolTask(Work work) {
        auto runnable = std::make_unique<detail::PoolRunnable<T, Work>>(std::move(work));
        future_ = runnable->promise.future();
        promise_ = runnable->promise;
        runnable_ = std::move(runnable);
    }
    // A future already finished, or finished by the thread that attaches to it.
    explicit PoolTask(QFuture<T> ready) : future_(std::move(ready)) {}
    PoolTask(PoolTask&&) noexcept = default;
    PoolTask& operator=(PoolTask&&) = delete;
    ~PoolTask() {
        if (!runnable_) return;
        runnable_.reset();
        promise_.reportStarted();
        promise_.reportCanceled();
        promise_.reportFinished();
    }

    QFuture<T> future() const { return future_; }

    // The pool's wait on the future runs the work on the waiting thread while it is still queued,
    // as with QtConcurrent::run.
    QFuture<T> start(QThreadPool* pool = QThreadPool::globalInstance()) {
        if (std::unique_ptr<QRunnable> runnable = std::move(runnable_)) {
            promise_.setThreadPool(pool);
            promise_.setRunnable(runnable.get());
            promise_.reportStarted();
            pool->start(runnable.release());
        }
        return future_;
    }

    // The work, for a thread of the caller's own to run once; the future counts as started. A task
    // whose work was never taken ends cancelled, as one never started.
    std::unique_ptr<QRunnable> takeWork() {
        if (runnable_) promise_.reportStarted();
        return std::move(runnable_);
    }

private:
    QFuture<T> future_;
    QFutureInterface<T> promise_;
    std::unique_ptr<QRunnable> runnable_;
};

template <class Work>
PoolTask(Work) -> PoolTask<std::invoke_result_t<Work&>>;

// Starts the task and answers what it gave through a future that `context`'s thread finishes, so
// what that thread attaches to it afterwards runs once. That thread never waits for this future
// (the answer comes through its events): it continues from it. A dropped answer (the program's
// end) ends it cancelled.
template <class T>
QFuture<T> answerOn(PoolTask<T> task, QObject* context) {
    auto promise = std::make_shared<QPromise<T>>();
    promise->start();
    QFuture<T> answer = promise->future();
    task.future().then(context, [promise](QFuture<T> done) {
        try {
            done.waitForFinished();
            if constexpr (!std::is_void_v<T>) {
                if (done.resultCount() > 0) promise->addResult(done.result());
            }
        } catch (...) {
            promise->setException(std::current_exception());
        }
        promise->finish();
    });
    task.start();
    return answer;
}

// Hands what a worker answered to `context`'s thread in one continuation that takes the future:
// `answer` gets the result, `failed` the error the work (or `answer`) threw, or no error when the
// future ended with neither: cancelled, or finished without a value. This is the one rule for what
// follows a cancelled future, and everything that must run after one goes through here: Qt 6.4
// runs no `.then` continuation of a cancelled future, not even one that takes the future, so a
// plain continuation, and all that hangs on it, would never run.
// Use it, not a non-void `.then(context, ...)` followed by `.onFailed(context, ...)`: when the
// application's end drops the posted continuation, that failure handler waits for ever for the
// result the dropped step never gives. The task starts once the continuation is attached.
template <class T, class Answer, class Failed>
auto handOver(PoolTask<T> task, QObject* context, Answer answer, Failed failed) {
    using R = std::invoke_result_t<Answer&, T>;
    // Two steps on the thread that ends the work turn every end into a value or an error: the
    // first keeps the value, if any, and is skipped for a cancelled future, whose skip the second
    // turns into "no value". Neither takes the result: a copy, not takeResult(), since taking resets
    // the future's state to unfinished, and the worker's promise, let go of afterwards, then
    // finishes it again and runs what follows twice.
    QFuture<std::optional<T>> ended =
        task.future()
            .then(QtFuture::Launch::Sync,
                  [](QFuture<T> done) {
                      done.waitForFinished();  // raises what the work threw
                      return done.resultCount() > 0 ? std::optional<T>(done.result()) : std::optional<T>();
                  })
            .onCanceled([] { return std::optional<T>(); });
    QFuture<R> handed = ended.then(context,
                                   [answer = std::move(answer),
                                    failed = std::move(failed)](QFuture<std::optional<T>> done) mutable -> R {
                                       std::exception_ptr error;
                                       try {
                                           done.waitForFinished();  // raises what the work threw
                                           if (std::optional<T> value = done.result())
                                               return answer(std::move(*value));
                                       } catch (...) {
                                           error = std::current_exception();
                                       }
                                       return failed(error);
                                   });
    task.start();
    return handed;
}

// The same for a future that `context`'s thread finishes itself (a native reply, a promise kept
// there) or that is finished already; a pool's work goes as a PoolTask.
template <class T, class Answer, class Failed>
auto handOver(QFuture<T> future, QObject* context, Answer answer, Failed failed) {
    return handOver(PoolTask<T>(std::move(future)), context, std::move(answer), std::move(failed));
}

}  // namespace kx::FutureEx
