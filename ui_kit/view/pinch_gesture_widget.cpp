/*
 * Recognises two four-finger gestures, a pinch and a hold, from raw touch events. The widget
 * passes each touch point to the detector by its id, and the detector compares the box around the
 * press positions with the box around the current ones. The hold runs on a single-shot timer
 * beside it, which presses start and which movement, a release or a cancel stops. When the timer
 * runs out, the detector's finger count decides whether the callback runs.
 */
#include "ui_kit/view/pinch_gesture_widget.h"

#include <QRectF>
#include <QTouchEvent>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace kx {

namespace {
QRectF bounds(const QHash<int, QPointF>& points) {
    // Built from the extremes: united() would skip the zero-size rectangles of single points.
    double left = 0, top = 0, right = 0, bottom = 0;
    bool first = true;
    for (const QPointF& p : points) {
        left = first ? p.x() : std::min(left, p.x());
        right = first ? p.x() : std::max(right, p.x());
        top = first ? p.y() : std::min(top, p.y());
        bottom = first ? p.y() : std::max(bottom, p.y());
        first = false;
    }
    return QRectF(QPointF(left, top), QPointF(right, bottom));
}
}  // namespace

// Both maps get the same id, so the two boxes are built from the same set of fingers.
void PinchDetector::down(int id, QPointF pos) {
    down_[id] = pos;
    current_[id] = pos;
}

// Ids that were never pressed are ignored. The position is stored before the other checks, so the
// box is current even for moves made while fewer than four fingers are down.
bool PinchDetector::move(int id, QPointF pos) {
    if (!current_.contains(id)) return false;
    current_[id] = pos;
    if (handled_ || current_.size() != pointerCount) return false;
    const QRectF s = bounds(down_);
    const QRectF m = bounds(current_);
    // One axis is enough: a box that shrinks from 400 to 290 wide has lost 110 and fires even if
    // its height is unchanged. Spreading gives a negative difference and so never counts.
    if (s.width() - m.width() < pinchDistance && s.height() - m.height() < pinchDistance) return false;
    handled_ = true;
    down_ = current_;
    return true;
}

// The fired flag clears only with the last finger, so lifting one of four and putting it back
// cannot fire a second pinch.
void PinchDetector::up(int id) {
    down_.remove(id);
    current_.remove(id);
    if (current_.isEmpty()) handled_ = false;
}

PinchGestureWidget::PinchGestureWidget(QWidget* child, std::function<void()> onPinch,
                                       int multiLongPressDuration, std::function<void()> onMultiLongPress,
                                       QWidget* parent)
    : QWidget(parent), onPinch_(std::move(onPinch)), onMultiLongPress_(std::move(onMultiLongPress)) {
    // Qt delivers touch events only to widgets that have this attribute.
    setAttribute(Qt::WA_AcceptTouchEvents);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (child) layout->addWidget(child);
    longPress_.setSingleShot(true);
    longPress_.setInterval(multiLongPressDuration);
    connect(&longPress_, &QTimer::timeout, this, &PinchGestureWidget::longPressElapsed);
}

void PinchGestureWidget::longPressElapsed() {
    if (detector_.trackedCount() == PinchDetector::pointerCount && onMultiLongPress_) onMultiLongPress_();
}

bool PinchGestureWidget::event(QEvent* event) {
    switch (event->type()) {
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::TouchCancel: {
            auto* touch = static_cast<QTouchEvent*>(event);
            for (const QEventPoint& p : touch->points()) {
                switch (p.state()) {
                    case QEventPoint::Pressed:
                        detector_.down(p.id(), p.position());
                        // Each press restarts the timer, so the hold is measured from the last
                        // finger to land. The default duration of 0 leaves the long press off.
                        if (onMultiLongPress_ && longPress_.interval() > 0) longPress_.start();
                        break;
                    case QEventPoint::Updated: {
                        const QPointF d = p.position() - p.pressPosition();
                        // A finger more than 5 px from its own press point on either axis ends the
                        // hold, and only another press starts it again.
                        if (std::abs(d.x()) > 5 || std::abs(d.y()) > 5) longPress_.stop();
                        if (detector_.move(p.id(), p.position()) && onPinch_) onPinch_();
                        break;
                    }
                    case QEventPoint::Released:
                        detector_.up(p.id());
                        longPress_.stop();
                        break;
                    default:
                        break;
                }
            }
            // Cancelled points need not arrive as released, so every id is dropped here; removing
            // one that is already gone does nothing.
            if (event->type() == QEvent::TouchCancel) {
                for (const QEventPoint& p : touch->points()) detector_.up(p.id());
                longPress_.stop();
            }
            // Qt sends the updates and the end of a touch only to a widget that accepted its
            // beginning.
            event->accept();
            return true;
        }
        default:
            return QWidget::event(event);
    }
}

}  // namespace kx
