/*
 * Decides whether work runs now or after the current frame, using a per-thread depth count that
 * FramePhaseScope raises and lowers. Deferred work goes through zero-delay timers on the event
 * loop, and updateState() builds on both to rebuild a widget outside layout and painting.
 */
#include "foundation/nav/state_ex.h"

#include <QCoreApplication>
#include <QDateTime>

#include "foundation/error/guard_log.h"

namespace kx {

namespace {

// A count rather than a flag, so leaving a nested scope does not end the outer frame.
thread_local int framePhaseDepth = 0;

}  // namespace

FramePhaseScope::FramePhaseScope() {
    ++framePhaseDepth;
}

FramePhaseScope::~FramePhaseScope() {
    --framePhaseDepth;
}

bool isSchedulerPhase() {
    return framePhaseDepth > 0;
}

qint64 frameTimeStampNow() {
    return QDateTime::currentMSecsSinceEpoch() * 1000;
}

void postFrameCallback(std::function<void(qint64)> callback, QObject* context) {
    QObject* target = context ? context : QCoreApplication::instance();
    if (!target) return;
    const bool bound = context != nullptr;
    QPointer<QObject> guard(context);
    QTimer::singleShot(0, target, [callback = std::move(callback), guard, bound] {
        // Without a context the guard is null from the start, so bound tells that case from a
        // destroyed context.
        if (bound && !guard) return;
        callback(frameTimeStampNow());
    });
}

void postFrameCallbackIfNeed(std::function<void(qint64)> callback, QObject* context) {
    if (isSchedulerPhase()) {
        postFrameCallback(std::move(callback), context);
    } else {
        callback(frameTimeStampNow());
    }
}

QTimer* postDelayCallback(std::function<void()> callback, int milliseconds, QObject* context) {
    auto* timer = new QTimer(context ? context : QCoreApplication::instance());
    timer->setSingleShot(true);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, callback = std::move(callback)] {
        // Scheduled before the callback, and deferred because the timer is still emitting timeout.
        timer->deleteLater();
        callback();
    });
    timer->start(std::max(0, milliseconds));
    return timer;
}

namespace StateEx {

bool isMounted(const QPointer<QWidget>& widget) {
    return !widget.isNull();
}

namespace {

void rebuildNow(QWidget* widget) {
    // Widgets that are not Rebuildable just get the repaint.
    if (auto* rebuildable = dynamic_cast<Rebuildable*>(widget)) rebuildable->rebuild();
    widget->update();
}

}  // namespace

bool updateState(const QPointer<QWidget>& widget) {
    try {
        if (!isMounted(widget)) return false;
        if (!isSchedulerPhase()) {
            rebuildNow(widget.data());
            return true;
        }
        postFrameCallback(
            [widget](qint64) {
                if (!widget) return;
                try {
                    rebuildNow(widget.data());
                } catch (...) {
                    // The outer try has long returned when this runs, so the exception is logged
                    // here instead of reaching the event loop.
                    logCaughtError("updateState", std::current_exception());
                }
            },
            widget.data());
        return true;
    } catch (...) {
        return false;
    }
}

}  // namespace StateEx

}  // namespace kx
