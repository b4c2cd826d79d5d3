#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QFuture>
#include <QFutureWatcher>
#include <QObject>
#include <QTimer>
#include <limits>

namespace kx {

// The limit of every wait for a state that will come: far above what any step takes on a busy
// two-core machine under the sanitizers. A wait is no speed check (speed is measured in bench/);
// the limit only turns a lost answer into a failure instead of a hung suite.
constexpr int kWaitLimitMs = 60000;
// For the wait for work that goes on for as long as the machine's load makes it take: no limit of
// its own. A test::HangGuard around it turns an answer that never comes into a failure.
constexpr int kWaitForever = std::numeric_limits<int>::max();

// Runs the event loop until the condition holds. Unlike QTest::qWaitFor it does not sleep between
// rounds, so a stream of small round trips with the simulated engraver runs at the link's own pace.
// The time-out only keeps a lost answer from hanging the suite; it is no speed check.
// The events run at the caller's own level, not in a nested QEventLoop, and each round ends with
// the deferred deletions: an object given to deleteLater() by a test step outside any loop (a
// click, a settle) is then deleted while the wait runs, as the program's own loop would delete
// it, so a wait for its going can end. A nested loop leaves some of them for later.
template <typename Predicate>
bool waitUntil(Predicate predicate, int timeoutMs = kWaitLimitMs) {
    if (predicate()) return true;
    const QDeadlineTimer deadline(timeoutMs);
    // Wakes the wait for conditions that change on other threads without an event here.
    QTimer tick;
    tick.start(1);
    while (!predicate()) {
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return true;
}

// Runs the event loop until the future has finished, so work it hands back to the UI thread can
// run; answers whether it finished within the time-out.
template <typename T>
bool waitForFuture(const QFuture<T>& future, int timeoutMs = kWaitLimitMs) {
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
