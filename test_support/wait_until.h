#pragma once

#include <QEventLoop>
#include <QObject>
#include <QTimer>

namespace kx {

// Runs the event loop until the condition holds. Unlike QTest::qWaitFor it does not sleep between
// rounds, so a stream of small round trips with the simulated engraver runs at the link's own pace.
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

}  // namespace kx
