#pragma once

#include <QFuture>
#include <QObject>
#include <exception>
#include <optional>
#include <type_traits>
#include <utility>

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

// Hands what a worker answered to `context`'s thread in one continuation that takes the future:
// `answer` gets the result, `failed` the error the work (or `answer`) threw, or no error when the
// future ended with neither, as a cancelled one does. Use it, not a non-void `.then(context, ...)`
// followed by `.onFailed(context, ...)`: when the application's end drops the posted continuation,
// that failure handler waits for ever for the result the dropped step never gives.
template <class T, class Answer, class Failed>
auto handOver(QFuture<T> future, QObject* context, Answer answer, Failed failed) {
    using R = std::invoke_result_t<Answer&, T>;
    return future.then(
        context, [answer = std::move(answer), failed = std::move(failed)](QFuture<T> done) mutable -> R {
            std::exception_ptr error;
            try {
                done.waitForFinished();  // raises what the work threw
                // A copy, not takeResult(): taking resets the future's state to unfinished, and the
                // worker's promise, let go of afterwards, then finishes it again and runs this twice.
                if (done.resultCount() > 0) return answer(done.result());
            } catch (...) {
                error = std::current_exception();
            }
            return failed(error);
        });
}

}  // namespace kx::FutureEx
