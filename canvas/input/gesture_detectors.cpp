/*
 * Turns a stream of pointer events into double taps and flings. Taps are compared down against
 * down and confirmed at the second up. For a fling, a tracker per pressed pointer gathers
 * positions from the down onward, fits a speed to the recent ones at the up and hands it to the
 * handler; startFling can then carry the motion on along flingPosition. The owner has to feed the
 * events in the order they happened.
 */
#include "canvas/input/gesture_detectors.h"

#include <cmath>

#include "foundation/log/l.h"
#include "foundation/touch/event_ex.h"

namespace kx {

void DoubleTapDetectorMixin::addDoubleTapDetectorPointerEvent(const PointerEvent& event) {
    using Kind = PointerEvent::Kind;
    const QPointF p = event.localPosition;
    // Distance is taken per axis, so the slop is a square around the first tap. A second down
    // exactly 18 away still counts, while an up exactly 18 away does not.
    const auto far = [&](double slop, bool strict) {
        const QPointF d = p - lastTapDownPosition;
        return strict ? (std::abs(d.x()) > slop || std::abs(d.y()) > slop)
                      : (std::abs(d.x()) >= slop || std::abs(d.y()) >= slop);
    };
    switch (event.kind) {
        case Kind::down: {
            // Time stamps are unsigned, so an earlier one is sorted out before the subtraction
            // could wrap.
            const bool late = !lastTapDownTime || event.timeStamp < *lastTapDownTime ||
                              event.timeStamp - *lastTapDownTime > quint64(doubleTapTimeout);
            if (late || far(doubleTapSlop, true)) {
                isFirstTap = true;
                lastTapDownTime = event.timeStamp;
                lastTapDownPosition = p;
            } else {
                // The first tap's time and place stay stored, because the up measures its distance
                // from them.
                isFirstTap = false;
            }
            break;
        }
        case Kind::up:
            if (isFirstTap) break;
            if (!far(doubleTapSlop, false)) onDoubleTapDetectorPointerEvent(event);
            isFirstTap = true;
            break;
        case Kind::cancel:
            isFirstTap = true;
            break;
        default:
            break;
    }
}

void VelocityTracker::addPosition(quint64 timeMs, const QPointF& position) {
    samples_.push_back({timeMs, position});
    while (int(samples_.size()) > maxSamples) samples_.pop_front();
}

// Fits a straight line through position over time and returns its slope. With x = 0 at 0 ms and x
// = 10 at 10 ms, t is -0.01 and 0, det is 0.0001 and the x speed is 0.1 / 0.0001 = 1000.
QPointF VelocityTracker::velocity() const {
    if (samples_.size() < 2) return {};
    const quint64 last = samples_.back().time;
    double n = 0, st = 0, stt = 0, sx = 0, sy = 0, stx = 0, sty = 0;
    for (const auto& s : samples_) {
        if (last - s.time > horizonMs) continue;
        const double t = -double(last - s.time) / 1000.0;
        n += 1;
        st += t;
        stt += t * t;
        sx += s.position.x();
        sy += s.position.y();
        stx += t * s.position.x();
        sty += t * s.position.y();
    }
    const double det = n * stt - st * st;
    // Samples sharing one time stamp give a zero determinant, which means no slope; the result is
    // then zero speed.
    if (n < 2 || std::abs(det) < 1e-12) return {};
    return {(n * stx - st * sx) / det, (n * sty - st * sy) / det};
}

// The total travel tends to velocity / friction: 1000 per second leads towards 250, and about 245
// of it is covered after one second.
double flingPosition(double start, double velocity, double t) {
    constexpr double friction = 4.0;  // per second
    return start + velocity * (1 - std::exp(-friction * t)) / friction;
}

void FlingDetectorMixin::addFlingDetectorPointerEvent(const PointerEvent& event) {
    using Kind = PointerEvent::Kind;
    if (event.kind == Kind::down) velocityTrackerMap.insert(event.pointer, VelocityTracker());
    auto it = velocityTrackerMap.find(event.pointer);
    if (it != velocityTrackerMap.end()) {
        // The up is sampled too, so a pointer that sent nothing for 200 ms before lifting has one
        // sample within the horizon and gets zero velocity.
        it->addPosition(event.timeStamp, event.localPosition);
        if (event.kind == Kind::up) {
            const QPointF velocity = it->velocity();
            handleFlingDetectorPointerEvent(event, velocity);
        }
    }
    if (EventEx::isPointerFinish(event)) velocityTrackerMap.remove(event.pointer);
}

QPointer<QVariantAnimation> FlingDetectorMixin::startFling(const std::function<void(double)>& callback,
                                                           QObject* ticker, double start, double velocity) {
    auto* animation = new QVariantAnimation(ticker);
    animation->setDuration(1000);
    // Running from 0 to 1 over 1000 ms makes the animated value the elapsed seconds that
    // flingPosition expects.
    animation->setStartValue(0.0);
    animation->setEndValue(1.0);
    QObject::connect(animation, &QVariantAnimation::valueChanged, animation, [=](const QVariant& value) {
        const double t = value.toDouble();
        const double x = flingPosition(start, velocity, t);
        L::d(QStringLiteral("fling ") + (t >= 1.0 ? QStringLiteral("true") : QStringLiteral("false")) +
             QStringLiteral(" :") + QString::number(t) + QStringLiteral(" x:") + QString::number(x));
        // The callback receives a position, not a step since the last call.
        callback(x);
    });
    // The animation deletes itself when it stops, which turns the returned QPointer null.
    animation->start(QAbstractAnimation::DeleteWhenStopped);
    return animation;
}

}  // namespace kx
