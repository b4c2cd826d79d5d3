/*
 * Tells a click from a long press, pointer by pointer. A down is stored and may start a timer; an
 * up near the down gives a click, while a timer that fires first gives a long press and forgets
 * the down. Both checks need the stored down, so one press gives at most one of the two.
 */
#include "foundation/touch/touch_detector_mixin.h"

#include "foundation/touch/event_ex.h"

namespace kx {

QString toString(TouchDetectorType type) {
    return type == TouchDetectorType::click ? QStringLiteral("TouchDetectorType.click")
                                            : QStringLiteral("TouchDetectorType.longPress");
}

TouchDetectorMixin::~TouchDetectorMixin() {
    for (auto& timer : longPressTimers_) timer.cancel();
}

void TouchDetectorMixin::addTouchDetectorPointerEvent(const PointerEvent& event) {
    if (event.kind == PointerEvent::Kind::down) {
        downEvents_.insert(event.pointer, event);
        if (touchLongPressEnabled) {
            // A repeated down restarts the wait; the old timer would find the new down and report
            // its long press too early.
            if (auto old = longPressTimers_.take(event.pointer); old.isActive()) old.cancel();
            longPressTimers_.insert(event.pointer, touchTimers_->start(touchLongPressTime, [this, event] {
                checkLongPress(event);
            }));
        }
    } else if (event.kind == PointerEvent::Kind::up) {
        checkClick(event);
    }
    // Has to follow checkClick, which still needs the stored down.
    if (EventEx::isPointerFinish(event)) forgetPointer(event.pointer);
}

void TouchDetectorMixin::checkClick(const PointerEvent& up) {
    const auto it = downEvents_.constFind(up.pointer);
    if (it == downEvents_.constEnd()) return;
    // Only the place of the up is compared, so a pointer that strays and comes back still clicks.
    if (!EventEx::isMoveExceed(up, it->localPosition, touchSlop)) {
        onTouchDetectorPointerEvent(up, TouchDetectorType::click);
    }
}

void TouchDetectorMixin::checkLongPress(const PointerEvent& down) {
    // Movement since the down does not matter: only an up or a cancel in time prevents it.
    const auto it = downEvents_.constFind(down.pointer);
    if (it == downEvents_.constEnd()) return;
    // A copy, because the host may feed further events from its callback and so change the map
    // under the iterator.
    const PointerEvent stored = *it;
    onTouchDetectorPointerEvent(stored, TouchDetectorType::longPress);
    forgetPointer(down.pointer);
}

void TouchDetectorMixin::forgetPointer(int pointer) {
    downEvents_.remove(pointer);
    if (auto timer = longPressTimers_.take(pointer); timer.isActive()) timer.cancel();
}

}  // namespace kx
