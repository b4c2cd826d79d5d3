#pragma once

#include <QPointF>
#include <QRectF>
#include <optional>
#include <utility>
#include <vector>

#include "foundation/nav/timer_source.h"
#include "foundation/touch/pointer_event.h"

namespace kx {

// Pointer number -> event, in the order the pointers were first put in.
class PointerMap {
public:
    void put(const PointerEvent& event);
    void remove(int pointer);
    const PointerEvent* find(int pointer) const;
    void clear() { entries_.clear(); }
    bool isEmpty() const { return entries_.empty(); }
    int size() const { return int(entries_.size()); }
    const std::vector<std::pair<int, PointerEvent>>& entries() const { return entries_; }

private:
    std::vector<std::pair<int, PointerEvent>> entries_;
};

// Tracks several pointers at once for pinch, two-finger pan and the multi-pointer long press.
// The host feeds it every pointer event and answers handleMultiPointerDetectorPointerEvent;
// deltas are measured from where the host last consumed an event.
class MultiPointerDetectorMixin {
public:
    explicit MultiPointerDetectorMixin(TimerSource& timers = defaultTimerSource()) : multiTimers_(&timers) {}
    virtual ~MultiPointerDetectorMixin();

    static constexpr double moveThreshold = 18.0;

    bool handled = false;
    PointerMap pointerDownMap;
    PointerMap pointerMoveMap;
    PointerMap pointerLastMap;
    // Off when absent.
    std::optional<int> multiLongPressTime;

    void addMultiPointerDetectorPointerEvent(const PointerEvent& event);

    // The host's gesture logic; true when it consumed the event.
    virtual bool handleMultiPointerDetectorPointerEvent(const PointerEvent& event);
    virtual void onSelfMultiLongPress() {}

    int pointerCount() const;
    void removePointer(const PointerEvent& event);
    static void resetPointerMap(PointerMap& target, const PointerMap& source);
    static std::vector<QPointF> getPointerDeltaList(const PointerMap& a, const PointerMap& b);
    bool isHaveMoveDeltaExceedX() const;
    bool isHaveMoveDeltaExceedY() const;
    static QRectF getPointerBounds(const PointerMap& map);
    static std::vector<QPointF> getPointerPositionList(const PointerMap& map);

    void startCheckMultiLongPress();
    void stopCheckMultiLongPress();
    bool isCheckingMultiLongPress() const { return multiLongPressTimer_.isActive(); }

    void setMultiTimerSource(TimerSource& timers) { multiTimers_ = &timers; }

private:
    TimerSource* multiTimers_;
    TimerHandle multiLongPressTimer_;
};

}  // namespace kx
