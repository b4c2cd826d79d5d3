#pragma once

#include <functional>
#include <map>
#include <optional>
#include <utility>

namespace kx {

// Broadcast value stream that keeps its latest value and hands it to a new listener.
// A stream made with clearAfterAdd forgets each value once delivered, so nothing is replayed.
template <typename T>
class LiveStream {
public:
    using Listener = std::function<void(const std::optional<T>&)>;

    explicit LiveStream(std::optional<T> initial = std::nullopt, bool clearAfterAdd = false)
        : latest_(std::move(initial)), clearAfterAdd_(clearAfterAdd) {}

    const std::optional<T>& latest() const { return latest_; }

    void add(std::optional<T> value) {
        latest_ = std::move(value);
        publish(latest_);
        if (clearAfterAdd_) {
            latest_.reset();
            publish(latest_);
        }
    }

    // Changes the kept value without telling anyone.
    void setSilently(std::optional<T> value) { latest_ = std::move(value); }

    int listen(Listener listener, bool allowBackward = true) {
        const int id = nextId_++;
        listeners_.emplace(id, listener);
        if (allowBackward && !clearAfterAdd_) listener(latest_);
        return id;
    }

    void cancel(int id) { listeners_.erase(id); }

private:
    void publish(const std::optional<T>& value) {
        // Copy so a listener may subscribe or cancel while being called.
        auto listeners = listeners_;
        for (auto& [id, listener] : listeners) {
            if (listeners_.count(id)) listener(value);
        }
    }

    std::optional<T> latest_;
    bool clearAfterAdd_ = false;
    int nextId_ = 1;
    std::map<int, Listener> listeners_;
};

}  // namespace kx
