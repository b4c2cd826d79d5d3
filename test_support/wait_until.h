#pragma once

#include <QEventLoop>
#include <QFuture>
#include <QFutureWatcher>
#include <QObject>
#include <QTimer>

namespace kx {

// Runs the event loop until the condition holds. Unlike QTest::qWaitFor it does not sleep between
// rounds, so a stream of small round trips with the simulated engraver runs at the link's own pace.
// The time-out only keeps a lost answer from hanging the suite; it is no speed check.
template <typename Predicate>
bool waitUntil(Predicate predicate, int timeoutMs = 3000) {
    if (predicate()) return true;
    QEventLoop loop;
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (predicate()) loop.quit();
    });
    check.start(1);
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    loop.exec();
    return predicate();
}

// Runs the event loop until the future has finished, so work it hands back to the UI thread can
// run; answers whether it finished within the time-out.
template <typename T>
bool waitForFuture(const QFuture<T>& future, int timeoutMs = 20000) {
    if (future.isFinished()) return true;
    QEventLoop loop;
    QFutureWatcher<T> watcher;
    QObject::connect(&watcher, &QFutureWatcherBase::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    watcher.setFuture(future);
    if (!future.isFinished()) loop.exec();
    return future.isFinished();
}

}  // namespace kx
