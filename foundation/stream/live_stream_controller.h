#pragma once

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "foundation/error/guard_log.h"

namespace kx {

namespace detail {
struct LiveStreamSlotBase {
    virtual ~LiveStreamSlotBase() = default;
    std::atomic_bool active{true};
};
}  // namespace detail

// Handle of one listener of a LiveStreamController. Dropping the handle keeps the listener;
// cancel() removes it, and values already on their way are not delivered to it any more.
class LiveStreamSubscription {
public:
    LiveStreamSubscription() = default;
    explicit LiveStreamSubscription(std::shared_ptr<detail::LiveStreamSlotBase> slot)
        : slot_(std::move(slot)) {}

    void cancel() {
        if (slot_) slot_->active = false;
    }
    bool isActive() const { return slot_ && slot_->active; }

private:
    std::shared_ptr<detail::LiveStreamSlotBase> slot_;
};

// Broadcast stream that remembers its latest value. Listeners are called on the thread that
// created the controller, from the event loop, in the order the values were added; only the
// replay of the latest value inside listen() is synchronous. A listener that throws is logged
// and the others still get the value.
//
// With autoClear, every add(v) is followed by an add of "no value", so a value is an event
// rather than a state and new listeners get no replay.
template <typename T>
class LiveStreamController {
public:
    using Value = std::optional<T>;
    using Listener = std::function<void(const Value&)>;

    explicit LiveStreamController(Value initial = std::nullopt, bool autoClear = false)
        : latest_(std::move(initial)), autoClear_(autoClear), dispatcher_(std::make_unique<QObject>()) {}

    LiveStreamController(const LiveStreamController&) = delete;
    LiveStreamController& operator=(const LiveStreamController&) = delete;

    Value value() const {
        std::lock_guard lock(mutex_);
        return latest_;
    }
    bool autoClear() const { return autoClear_; }

    void add(T value) {
        Value v(std::move(value));
        {
            std::lock_guard lock(mutex_);
            latest_ = v;
        }
        post(std::move(v));
        if (autoClear_) {
            {
                std::lock_guard lock(mutex_);
                latest_.reset();
            }
            post(std::nullopt);
        }
    }

    // Subscribes the listener; unless the controller clears after each value, it first gets the
    // latest value (also when there is none) when allowBackward is true.
    LiveStreamSubscription listen(Listener listener, bool allowBackward = true) {
        return subscribe(nullptr, std::move(listener), allowBackward);
    }

    // As listen(), and the listener ends with the context object, so a widget can listen without
    // keeping the handle.
    LiveStreamSubscription listen(QObject* context, Listener listener, bool allowBackward = true) {
        return subscribe(context, std::move(listener), allowBackward);
    }

    // Number of listeners still subscribed.
    int listenerCount() const {
        std::lock_guard lock(mutex_);
        return int(std::count_if(slots_.begin(), slots_.end(), [](const auto& s) { return s->alive(); }));
    }

private:
    struct Slot : detail::LiveStreamSlotBase {
        Listener listener;
        QPointer<QObject> context;
        bool bound = false;
        bool alive() const { return active && (!bound || context); }
    };

    LiveStreamSubscription subscribe(QObject* context, Listener listener, bool allowBackward) {
        auto slot = std::make_shared<Slot>();
        slot->listener = std::move(listener);
        slot->context = context;
        slot->bound = context != nullptr;
        if (!autoClear_ && allowBackward) deliver(*slot, value());
        {
            std::lock_guard lock(mutex_);
            prune();
            slots_.push_back(slot);
        }
        return LiveStreamSubscription(slot);
    }

    void post(Value v) {
        std::vector<std::shared_ptr<Slot>> targets;
        {
            std::lock_guard lock(mutex_);
            prune();
            targets = slots_;
        }
        if (targets.empty()) return;
        QMetaObject::invokeMethod(
            dispatcher_.get(),
            [targets = std::move(targets), v = std::move(v)] {
                for (const auto& slot : targets) deliver(*slot, v);
            },
            Qt::QueuedConnection);
    }

    static void deliver(const Slot& slot, const Value& v) {
        if (!slot.alive() || !slot.listener) return;
        try {
            slot.listener(v);
        } catch (...) {
            logCaughtError("LiveStreamController listener", std::current_exception());
        }
    }

    void prune() {
        std::erase_if(slots_, [](const auto& s) { return !s->alive(); });
    }

    mutable std::mutex mutex_;
    Value latest_;
    const bool autoClear_;
    std::vector<std::shared_ptr<Slot>> slots_;
    // Owns the queued deliveries: values still pending when the controller goes are dropped.
    std::unique_ptr<QObject> dispatcher_;
};

}  // namespace kx
