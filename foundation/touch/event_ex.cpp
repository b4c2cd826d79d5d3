/*
 * Classifies pointer events and builds a cancel event from an existing one. The functions work on
 * their arguments alone and keep no state between calls.
 */
#include "foundation/touch/event_ex.h"

#include <cmath>

namespace kx {

namespace EventEx {

bool isMoveExceed(const PointerEvent& event, std::optional<QPointF> position, double threshold) {
    if (!position) return false;
    // The comparison is strict: with a threshold of 5, an offset of (5, 5) does not exceed it
    // although the distance is about 7.07, while (5.1, 0) does.
    return std::abs(event.localPosition.x() - position->x()) > threshold ||
           std::abs(event.localPosition.y() - position->y()) > threshold;
}

bool isPointerFinish(const PointerEvent& event) {
    return event.kind == PointerEvent::Kind::up || event.kind == PointerEvent::Kind::cancel;
}

bool isTouchEvent(const PointerEvent& event) {
    switch (event.kind) {
        case PointerEvent::Kind::down:
        case PointerEvent::Kind::move:
        case PointerEvent::Kind::up:
        case PointerEvent::Kind::cancel:
            return !event.synthesized;
        default:
            return false;
    }
}

}  // namespace EventEx

PointerEvent createPointerCancelEvent(const PointerEvent& event) {
    // Fields not assigned below, such as synthesized, keep the defaults of a new PointerEvent
    // instead of following the source event.
    PointerEvent cancel;
    cancel.kind = PointerEvent::Kind::cancel;
    cancel.pointer = event.pointer;
    cancel.timeStamp = event.timeStamp;
    cancel.deviceKind = event.deviceKind;
    cancel.device = event.device;
    cancel.position = event.position;
    cancel.localPosition = event.localPosition;
    return cancel;
}

}  // namespace kx
