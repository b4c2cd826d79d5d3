#pragma once

#include <QtGlobal>
#include <algorithm>
#include <atomic>
#include <exception>
#include <utility>
#include <vector>

#include "foundation/startup/program_end.h"
#include "foundation/units/display_metrics.h"
#include "foundation/util/parallel_runs.h"

namespace kx::RecordRuns {

// Test seam: how many records runs() has handed to the pool's tasks, on any thread.
inline std::atomic<quint64>& recordsOnTasks() {
    static std::atomic<quint64> count = 0;
    return count;
}

// Calls `work(first, last)` for [0, count) in runs of `perRun` records, side by side on the shared
// pool (ParallelRuns::each: the waiting thread takes runs too), and returns once all have ended.
// Each run sees the display ratio of the calling thread, which a reader on the project worker has
// pinned (ProjectWorker::run). Runs not yet begun are skipped once the program's end is raised,
// and the call then ends with ReadStopped; otherwise what a run threw is thrown again here, the
// earliest run's first, so the caller fails as a loop over the records in order would. Nothing
// runs any more once this returns or throws.
template <class Work>
void runs(qsizetype count, qsizetype perRun, const Work& work) {
    if (count <= 0) return;
    perRun = std::max<qsizetype>(perRun, 1);
    std::vector<std::exception_ptr> failed(std::size_t((count + perRun - 1) / perRun));
    const double ratio = DisplayMetrics::devicePixelRatio();
    ParallelRuns::each(std::size_t(count), std::size_t(perRun), [&](std::size_t first, std::size_t last) {
        if (ProgramEnd::raised()) return;
        DisplayMetrics::PinnedRatio pinned(ratio);
        recordsOnTasks().fetch_add(quint64(last - first), std::memory_order_relaxed);
        try {
            work(qsizetype(first), qsizetype(last));
        } catch (...) {
            failed[first / std::size_t(perRun)] = std::current_exception();
        }
    });
    ProgramEnd::checkStop();
    for (const auto& error : failed)
        if (error) std::rethrow_exception(error);
}

}  // namespace kx::RecordRuns
