#pragma once

#include <QObject>
#include <QPointer>
#include <algorithm>
#include <concepts>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "foundation/error/guard_log.h"

namespace kx {

// A value that tells its observers synchronously whenever it changes. Observers are called in
// the order they were added; one that throws is logged and the others are still told.
//
// "Changed" means a different object: values that can be compared are compared with ==, so a
// LiveData of shared pointers tells its observers only when another object is set.
template <class T>
class LiveData {
public:
    using Value = std::optional<T>;
    using Observer = std::function<void(const Value&)>;
    using ObserverId = quint64;

    LiveData() : core_(std::make_shared<Core>()) {}
    virtual ~LiveData() = default;
    LiveData(const LiveData&) = delete;
    LiveData& operator=(const LiveData&) = delete;

    const Value& value() const { return core_->value; }

    ObserverId observe(Observer observer) {
        const ObserverId id = ++core_->lastId;
        core_->observers.push_back({id, std::make_shared<Observer>(std::move(observer))});
        return id;
    }

    void removeObserver(ObserverId id) {
        std::erase_if(core_->observers, [id](const Entry& e) { return e.id == id; });
    }

    int observerCount() const { return int(core_->observers.size()); }

    void notifyObservers() {
        // A copy, so observers may add or remove observers while being told.
        const auto observers = core_->observers;
        const Value current = core_->value;
        for (const auto& entry : observers) {
            try {
                (*entry.observer)(current);
            } catch (...) {
                logCaughtError("LiveData observer", std::current_exception());
            }
        }
    }

    // Calls onValue with the current value at once and then with every change, until the context
    // object is destroyed; the widget-bound stand-in for a view that rebuilds on a live value.
    void bind(QObject* context, Observer onValue) {
        auto shared = std::make_shared<Observer>(std::move(onValue));
        (*shared)(core_->value);
        const ObserverId id = observe([shared](const Value& v) { (*shared)(v); });
        std::weak_ptr<Core> weak = core_;
        QObject::connect(context, &QObject::destroyed, [weak, id] {
            if (auto core = weak.lock()) {
                std::erase_if(core->observers, [id](const Entry& e) { return e.id == id; });
            }
        });
    }

protected:
    void updateValue(Value value) {
        const bool same = isSame(core_->value, value);
        core_->value = std::move(value);
        if (!same) notifyObservers();
    }

private:
    struct Entry {
        ObserverId id;
        std::shared_ptr<Observer> observer;
    };
    struct Core {
        Value value;
        std::vector<Entry> observers;
        ObserverId lastId = 0;
    };

    static bool isSame(const Value& a, const Value& b) {
        if constexpr (std::equality_comparable<T>) {
            return a == b;
        } else {
            return !a && !b;
        }
    }

    std::shared_ptr<Core> core_;
};

// A LiveData that view models publish to: it also carries the error of the last failed update.
// Setting a value first clears the error, which is itself a change, so observers hear the old
// value once and, when the value differs, the new one after it.
template <class T>
class MutableErrorLiveData : public LiveData<T> {
public:
    using typename LiveData<T>::Value;

    void setValue(Value value) {
        setError(nullptr);
        this->updateValue(std::move(value));
    }

    std::exception_ptr error() const { return error_; }
    void setError(std::exception_ptr error) {
        error_ = std::move(error);
        this->notifyObservers();
    }

private:
    std::exception_ptr error_;
};

// A published value of a view model, empty at first: `MutableErrorLiveData<Device> device =
// vmData<Device>();`
template <class T>
MutableErrorLiveData<T> vmData() {
    return {};
}

}  // namespace kx
