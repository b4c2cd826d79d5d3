#pragma once

#include <QFuture>
#include <QPromise>
#include <QThreadPool>
#include <exception>
#include <functional>
#include <memory>
#include <type_traits>

#include "foundation/units/display_metrics.h"

namespace kx::ProjectWorker {

// Test seam: runs on the worker before each piece of work, with the work's name, so a test can
// hold the worker at a gate while it looks at the screen. Read on the UI thread when the work is
// handed over.
std::function<void(const char* work)>& gate();

// Runs reading and parsing that would hold the UI thread for seconds (big imports, the restore)
// on the shared pool. The result, or the error the work threw, arrives in the future; callers
// continue on the UI thread, which alone touches the canvas. The name is a literal. Elements made here belong
// to no canvas until the UI thread adds them. Text is never laid out or measured here: a layout keeps
// font engines of the thread that made it, which go when a pool thread ends (see "Reading on the
// project worker" in docs/architecture.md).
template <class Work>
auto run(const char* name, Work work) -> QFuture<std::invoke_result_t<Work&>> {
    using T = std::invoke_result_t<Work&>;
    auto promise = std::make_shared<QPromise<T>>();
    promise->start();
    QFuture<T> future = promise->future();
    // Taken here, on the UI thread, where the windows may be read.
    const double ratio = DisplayMetrics::devicePixelRatio();
    QThreadPool::globalInstance()->start(
        [promise, ratio, name, hold = gate(), work = std::move(work)]() mutable {
            DisplayMetrics::PinnedRatio pinned(ratio);
            try {
                if (hold) hold(name);
                if constexpr (std::is_void_v<T>) {
                    work();
                } else {
                    promise->addResult(work());
                }
            } catch (...) {
                promise->setException(std::current_exception());
            }
            promise->finish();
        });
    return future;
}

}  // namespace kx::ProjectWorker
