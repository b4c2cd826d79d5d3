#pragma once

#include <QtGlobal>
#include <functional>
#include <memory>
#include <vector>

namespace kx {

// A pending one-shot callback. Dropping the handle keeps the callback pending; cancel() drops it.
class TimerHandle {
public:
    struct State {
        bool active = true;
    };

    TimerHandle() = default;
    explicit TimerHandle(std::shared_ptr<State> state) : state_(std::move(state)) {}

    void cancel() {
        if (state_) state_->active = false;
    }
    bool isActive() const { return state_ && state_->active; }

private:
    std::shared_ptr<State> state_;
};

// Where one-shot delays come from. Code with timing rules (long press, the loading overlay's
// show and force-hide delays) takes a TimerSource so its tests can step time by hand instead of
// waiting on the event loop.
class TimerSource {
public:
    virtual ~TimerSource() = default;
    virtual TimerHandle start(int milliseconds, std::function<void()> callback) = 0;
    // Milliseconds on this source's clock.
    virtual qint64 now() const = 0;
};

// QTimer::singleShot on the current thread's event loop.
TimerSource& defaultTimerSource();

// A clock that moves only when told to; due callbacks run inside advance(), oldest deadline
// first, callbacks started meanwhile included when they fall due within the step.
class ManualTimerSource : public TimerSource {
public:
    TimerHandle start(int milliseconds, std::function<void()> callback) override;
    qint64 now() const override { return now_; }

    void advance(qint64 milliseconds);
    void advanceTo(qint64 time);
    int pendingCount() const;

private:
    struct Entry {
        qint64 due;
        quint64 order;
        std::function<void()> callback;
        std::shared_ptr<TimerHandle::State> state;
    };
    qint64 now_ = 0;
    quint64 nextOrder_ = 0;
    std::vector<Entry> entries_;
};

}  // namespace kx
