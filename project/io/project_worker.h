#pragma once

#include <QCoreApplication>
#include <QFuture>
#include <QThreadPool>
#include <exception>
#include <functional>
#include <memory>
#include <type_traits>

#include "foundation/units/display_metrics.h"
#include "foundation/util/future_ex.h"

namespace kx::ProjectWorker {

// Test seam: runs on the worker before each piece of work, with the work's name, so a test can
// hold the worker at a gate while it looks at the screen. Read on the UI thread when the work is
// handed over.
std::function<void(const char* work)>& gate();

// Reading and parsing that would hold the UI thread for seconds (big imports, the restore), as a
// task for the shared pool: the caller attaches what follows, then starts it (FutureEx::PoolTask).
// The result, or the error the work threw, arrives in the future; callers continue on the UI
// thread, which alone touches the canvas. The name is a literal. Elements made here belong to no
// canvas until the UI thread adds them. Text is never laid out or measured here: a layout keeps
// font engines of the thread that made it, which go when a pool thread ends (see "Reading on the
// project worker" in docs/architecture.md).
template <class Work>
auto task(const char* name, Work work) -> FutureEx::PoolTask<std::invoke_result_t<Work&>> {
    using T = std::invoke_result_t<Work&>;
    // Taken here, on the UI thread, where the windows may be read.
    const double ratio = DisplayMetrics::devicePixelRatio();
    return FutureEx::PoolTask<T>([ratio, name, hold = gate(), work = std::move(work)]() mutable -> T {
        DisplayMetrics::PinnedRatio pinned(ratio);
        if (hold) hold(name);
        return work();
    });
}

// Started at once; the future is finished on the UI thread (FutureEx::answerOn), so the caller
// attaches what follows there, never waiting for it.
template <class Work>
auto run(const char* name, Work work) -> QFuture<std::invoke_result_t<Work&>> {
    return FutureEx::answerOn(task(name, std::move(work)), QCoreApplication::instance());
}

}  // namespace kx::ProjectWorker
