/*
 * Supplies one-shot delays from either Qt's event loop or a hand-driven clock. Both share a State
 * with the returned handle: cancel() clears its flag, and the flag is checked before a callback
 * runs.
 */
#include "foundation/nav/timer_source.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QTimer>
#include <algorithm>

namespace kx {

namespace {

class QtTimerSource : public TimerSource {
public:
    TimerHandle start(int milliseconds, std::function<void()> callback) override {
        auto state = std::make_shared<TimerHandle::State>();
        QTimer::singleShot(std::max(0, milliseconds), QCoreApplication::instance(),
                           [state, callback = std::move(callback)] {
                               if (!state->active) return;
                               // Cleared first, so the handle already reads as inactive inside the
                               // callback.
                               state->active = false;
                               callback();
                           });
        return TimerHandle(state);
    }
    qint64 now() const override { return QDateTime::currentMSecsSinceEpoch(); }
};

}  // namespace

TimerSource& defaultTimerSource() {
    static QtTimerSource source;
    return source;
}

TimerHandle ManualTimerSource::start(int milliseconds, std::function<void()> callback) {
    auto state = std::make_shared<TimerHandle::State>();
    entries_.push_back({now_ + std::max(0, milliseconds), nextOrder_++, std::move(callback), state});
    return TimerHandle(state);
}

void ManualTimerSource::advance(qint64 milliseconds) {
    advanceTo(now_ + milliseconds);
}

void ManualTimerSource::advanceTo(qint64 time) {
    for (;;) {
        // Repeated on each pass, since the callback just run may have cancelled other entries.
        std::erase_if(entries_, [](const Entry& e) { return !e.state->active; });
        auto next = std::min_element(entries_.begin(), entries_.end(), [](const Entry& a, const Entry& b) {
            // Equal deadlines run in the order they were started.
            return a.due != b.due ? a.due < b.due : a.order < b.order;
        });
        if (next == entries_.end() || next->due > time) break;
        // Moved out and erased before the call, because the callback may start timers and
        // reallocate entries_.
        Entry entry = std::move(*next);
        entries_.erase(next);
        // Callbacks see their own deadline as now(). In advance(100), one due at 30 that starts a
        // 50 ms timer gets it due at 80, within the same step.
        now_ = std::max(now_, entry.due);
        entry.state->active = false;
        entry.callback();
    }
    now_ = std::max(now_, time);
}

int ManualTimerSource::pendingCount() const {
    return int(
        std::count_if(entries_.begin(), entries_.end(), [](const Entry& e) { return e.state->active; }));
}

}  // namespace kx
