#pragma once

#include <QHash>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QVariantAnimation>
#include <deque>
#include <functional>
#include <optional>

#include "foundation/touch/pointer_event.h"

namespace kx {

// Recognises a second tap near the first one, shortly after it. Times are the events' own time
// stamps, so a replayed or synthetic sequence is judged as it happened.
class DoubleTapDetectorMixin {
public:
    virtual ~DoubleTapDetectorMixin() = default;

    int doubleTapTimeout = 300;
    double doubleTapSlop = 18;
    // None: the last tap is infinitely long ago.
    std::optional<quint64> lastTapDownTime;
    QPointF lastTapDownPosition;
    bool isFirstTap = true;

    void addDoubleTapDetectorPointerEvent(const PointerEvent& event);
    virtual bool onDoubleTapDetectorPointerEvent(const PointerEvent& event) = 0;
};

// Least-squares velocity over the latest samples of one pointer, in logical pixels per second.
class VelocityTracker {
public:
    static constexpr int maxSamples = 20;
    // Older samples say nothing about the speed at release.
    static constexpr quint64 horizonMs = 100;

    void addPosition(quint64 timeMs, const QPointF& position);
    QPointF velocity() const;

private:
    struct Sample {
        quint64 time;
        QPointF position;
    };
    std::deque<Sample> samples_;
};

// Position of a fling released at `velocity` after t seconds: friction takes the speed off
// exponentially, so the motion is smooth and comes nearly to rest within a second.
double flingPosition(double start, double velocity, double t);

class FlingDetectorMixin {
public:
    virtual ~FlingDetectorMixin() = default;

    QHash<int, VelocityTracker> velocityTrackerMap;

    void addFlingDetectorPointerEvent(const PointerEvent& event);
    virtual bool handleFlingDetectorPointerEvent(const PointerEvent& up, const QPointF& velocity) = 0;
    // A one-second animation driven by `ticker`'s event loop; it ends on its own or when stopped.
    static QPointer<QVariantAnimation> startFling(const std::function<void(double)>& callback,
                                                  QObject* ticker, double start, double velocity);
};

}  // namespace kx
