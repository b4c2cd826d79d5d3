#pragma once

#include <QMap>
#include <QString>

#include "foundation/nav/timer_source.h"
#include "foundation/touch/pointer_event.h"

namespace kx {

enum class TouchDetectorType { click, longPress };

QString toString(TouchDetectorType type);

// Recognises a click and a long press of each pointer on its own. The host feeds it every pointer
// event it receives and answers onTouchDetectorPointerEvent.
class TouchDetectorMixin {
public:
    explicit TouchDetectorMixin(TimerSource& timers = defaultTimerSource()) : touchTimers_(&timers) {}
    virtual ~TouchDetectorMixin();

    bool touchLongPressEnabled = true;
    double touchSlop = 18.0;
    int touchLongPressTime = 500;

    void addTouchDetectorPointerEvent(const PointerEvent& event);

    // Called with the up event and click, or with the down event and longPress. The answer is the
    // host's business.
    virtual bool onTouchDetectorPointerEvent(const PointerEvent& event, TouchDetectorType type) = 0;

    void setTouchTimerSource(TimerSource& timers) { touchTimers_ = &timers; }

private:
    void checkClick(const PointerEvent& up);
    void checkLongPress(const PointerEvent& down);
    void forgetPointer(int pointer);

    TimerSource* touchTimers_;
    QMap<int, PointerEvent> downEvents_;
    QMap<int, TimerHandle> longPressTimers_;
};

}  // namespace kx
