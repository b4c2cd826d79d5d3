#pragma once

#include <QFuture>
#include <QFutureWatcher>
#include <QObject>
#include <QPointer>
#include <QPromise>
#include <QString>
#include <QWidget>
#include <memory>
#include <optional>

#include "foundation/nav/timer_source.h"
#include "foundation/overlay/loading_overlay_view.h"
#include "foundation/overlay/loading_value_notifier.h"

namespace kx {

// Shows the global loading overlay, replacing one already shown; none without a root window.
LoadingOverlayView* showLoading(std::shared_ptr<LoadingValueNotifier> notifier = nullptr);
// Takes the loading overlay away, if one shows.
void hideLoading();
// The loading overlay now shown, if any.
LoadingOverlayView* loadingEntry();

namespace detail {

// One wrapLoading call: shows the overlay after 1 s unless finished, lets go of it after 30 s.
// Overlapping calls share one overlay, which stays until the last of them lets go.
class WrapLoadingGuard {
public:
    static constexpr int showDelay = 1000;
    static constexpr int forceHideDelay = 30000;

    explicit WrapLoadingGuard(TimerSource& timers);
    ~WrapLoadingGuard();
    void finish();
    bool isTimedOut() const { return timedOut_; }

private:
    void acquire();
    void release();

    std::shared_ptr<LoadingValueNotifier> notifier_;
    TimerHandle showTimer_;
    TimerHandle hideTimer_;
    bool finished_ = false;
    bool timedOut_ = false;
    bool holding_ = false;
};

}  // namespace detail

// A future with the same value or error as the given one, showing the loading overlay while it
// runs longer than a second (for at most 30 s). The outcome is always passed on, also when it
// comes after the overlay was forced away.
template <class T>
QFuture<T> wrapLoading(QFuture<T> future, TimerSource& timers = defaultTimerSource()) {
    auto guard = std::make_shared<detail::WrapLoadingGuard>(timers);
    auto promise = std::make_shared<QPromise<T>>();
    promise->start();
    QFuture<T> answer = promise->future();
    auto* watcher = new QFutureWatcher<T>();
    QObject::connect(watcher, &QFutureWatcherBase::finished, watcher, [watcher, guard, promise] {
        guard->finish();
        QFuture<T> done = watcher->future();
        try {
            if constexpr (std::is_void_v<T>) {
                done.waitForFinished();
            } else {
                if (done.resultCount() > 0) {
                    promise->addResult(done.result());
                } else {
                    done.waitForFinished();  // a failure without a value rethrows here
                    promise->future().cancel();
                }
            }
        } catch (...) {
            promise->setException(std::current_exception());
        }
        promise->finish();
        watcher->deleteLater();
    });
    watcher->setFuture(future);
    return answer;
}

}  // namespace kx
