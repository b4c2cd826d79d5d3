/*
 * Follows several pointers at once through three maps: where each one's deltas start, where it
 * last moved, and its last event. An accepted event first updates the maps and the long-press
 * timer, then goes to the host's handler, and only after that is a finished pointer dropped. When
 * the host consumes an event, the down map is rebased on the move map. The timer restarts at each
 * down, and movement past the threshold or a finished pointer stops it.
 */
#include "foundation/touch/multi_pointer_detector_mixin.h"

#include <algorithm>
#include <cmath>

#include "foundation/touch/event_ex.h"

namespace kx {

// Overwriting in place keeps a pointer's position in the order, so the delta and position lists
// stay in the same order while the pointers move.
void PointerMap::put(const PointerEvent& event) {
    for (auto& entry : entries_) {
        if (entry.first == event.pointer) {
            entry.second = event;
            return;
        }
    }
    entries_.emplace_back(event.pointer, event);
}

void PointerMap::remove(int pointer) {
    std::erase_if(entries_, [pointer](const auto& e) { return e.first == pointer; });
}

// The result points into the vector, so a later put, remove or clear may leave it dangling.
const PointerEvent* PointerMap::find(int pointer) const {
    for (const auto& entry : entries_) {
        if (entry.first == pointer) return &entry.second;
    }
    return nullptr;
}

MultiPointerDetectorMixin::~MultiPointerDetectorMixin() {
    // The timer's callback holds this object, so it must not fire after destruction.
    stopCheckMultiLongPress();
}

void MultiPointerDetectorMixin::addMultiPointerDetectorPointerEvent(const PointerEvent& event) {
    using Kind = PointerEvent::Kind;
    const bool accepted = EventEx::isTouchEvent(event) || event.kind == Kind::scroll ||
                          event.kind == Kind::panZoomStart || event.kind == Kind::panZoomUpdate;
    if (!accepted) return;

    if (event.kind == Kind::down) {
        pointerDownMap.put(event);
        pointerMoveMap.put(event);
        pointerLastMap.put(event);
        startCheckMultiLongPress();
    } else if (event.kind == Kind::move) {
        pointerMoveMap.put(event);
        if (multiLongPressTime && (isHaveMoveDeltaExceedX() || isHaveMoveDeltaExceedY())) {
            stopCheckMultiLongPress();
        }
    } else if (EventEx::isPointerFinish(event)) {
        stopCheckMultiLongPress();
    }

    // The handler runs before pointerLastMap takes a move, so it can compare the event with that
    // pointer's previous one. A finished pointer has not been removed yet either.
    if (handleMultiPointerDetectorPointerEvent(event)) {
        handled = true;
        // Later deltas start from here: a pointer down at x 100 and moved to 130 has a delta of
        // 30, and once that is consumed a move to 135 gives 5.
        resetPointerMap(pointerDownMap, pointerMoveMap);
    }
    // Must come before the removal, or a finished pointer would be put back into the map.
    pointerLastMap.put(event);
    if (EventEx::isPointerFinish(event)) removePointer(event);
    if (handled && pointerDownMap.isEmpty()) handled = false;
}

bool MultiPointerDetectorMixin::handleMultiPointerDetectorPointerEvent(const PointerEvent&) {
    return false;
}

int MultiPointerDetectorMixin::pointerCount() const {
    // A move without a down enters the move map alone; the smaller size leaves it out until a
    // reset copies it over.
    return std::min(pointerDownMap.size(), pointerMoveMap.size());
}

void MultiPointerDetectorMixin::removePointer(const PointerEvent& event) {
    pointerDownMap.remove(event.pointer);
    pointerMoveMap.remove(event.pointer);
    pointerLastMap.remove(event.pointer);
}

void MultiPointerDetectorMixin::resetPointerMap(PointerMap& target, const PointerMap& source) {
    // Clearing the target would empty the source too if both were the same map.
    if (&target == &source) return;
    target.clear();
    for (const auto& entry : source.entries()) target.put(entry.second);
}

// Each delta is a minus b, in the order of a. Pointers missing from b are skipped, so an index in
// the result need not match an index in a.
std::vector<QPointF> MultiPointerDetectorMixin::getPointerDeltaList(const PointerMap& a,
                                                                    const PointerMap& b) {
    std::vector<QPointF> deltas;
    if (a.isEmpty() || b.isEmpty()) return deltas;
    for (const auto& [pointer, event] : a.entries()) {
        if (const PointerEvent* other = b.find(pointer)) {
            deltas.push_back(event.localPosition - other->localPosition);
        }
    }
    return deltas;
}

// Each axis is judged alone and 18 itself counts: a move of (12, 17) exceeds neither axis although
// it is over 20 long.
bool MultiPointerDetectorMixin::isHaveMoveDeltaExceedX() const {
    const auto deltas = getPointerDeltaList(pointerMoveMap, pointerDownMap);
    return std::any_of(deltas.begin(), deltas.end(),
                       [](QPointF d) { return std::abs(d.x()) >= moveThreshold; });
}

bool MultiPointerDetectorMixin::isHaveMoveDeltaExceedY() const {
    const auto deltas = getPointerDeltaList(pointerMoveMap, pointerDownMap);
    return std::any_of(deltas.begin(), deltas.end(),
                       [](QPointF d) { return std::abs(d.y()) >= moveThreshold; });
}

QRectF MultiPointerDetectorMixin::getPointerBounds(const PointerMap& map) {
    if (map.isEmpty()) return {};
    // Starting from a real point rather than zero keeps the origin out of the bounds; a single
    // pointer gives a rectangle of zero size.
    const QPointF first = map.entries().front().second.localPosition;
    double left = first.x(), right = first.x(), top = first.y(), bottom = first.y();
    for (const auto& entry : map.entries()) {
        const QPointF p = entry.second.localPosition;
        left = std::min(left, p.x());
        right = std::max(right, p.x());
        top = std::min(top, p.y());
        bottom = std::max(bottom, p.y());
    }
    return QRectF(QPointF(left, top), QPointF(right, bottom));
}

std::vector<QPointF> MultiPointerDetectorMixin::getPointerPositionList(const PointerMap& map) {
    std::vector<QPointF> positions;
    for (const auto& entry : map.entries()) positions.push_back(entry.second.localPosition);
    return positions;
}

void MultiPointerDetectorMixin::startCheckMultiLongPress() {
    stopCheckMultiLongPress();
    if (!multiLongPressTime) return;
    multiLongPressTimer_ = multiTimers_->start(*multiLongPressTime, [this] {
        // Stopping comes first, so that a new check started by the host in its callback is not
        // cancelled afterwards.
        stopCheckMultiLongPress();
        onSelfMultiLongPress();
    });
}

void MultiPointerDetectorMixin::stopCheckMultiLongPress() {
    multiLongPressTimer_.cancel();
    multiLongPressTimer_ = TimerHandle();
}

}  // namespace kx
