#pragma once

#include <QFuture>
#include <exception>
#include <optional>

namespace kx::FutureEx {

// Calls back with (value, nullptr) or (nothing, error) without changing the future's value. A
// callback that throws on the value is called once more with that error. A failed future answers
// a default value unless the callback throws, which then fails the answer.
template <class T, class F>
QFuture<T> get(QFuture<T> future, F callback) {
    return future
        .then(QtFuture::Launch::Sync,
              [callback](T value) {
                  try {
                      callback(std::optional<T>(value), std::exception_ptr());
                  } catch (...) {
                      callback(std::optional<T>(), std::current_exception());
                  }
                  return value;
              })
        .onFailed([callback]() {
            // Qt runs a failure handler inside the catch of the stored error.
            callback(std::optional<T>(), std::current_exception());
            return T{};
        });
}

}  // namespace kx::FutureEx
