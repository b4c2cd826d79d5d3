#pragma once

#include <QFuture>
#include <QtConcurrent>
#include <atomic>
#include <exception>
#include <utility>
#include <vector>

#include "foundation/startup/program_end.h"
#include "foundation/units/display_metrics.h"

namespace kx::RecordRuns {

// Test seam: how many records runs() has handed to the pool's tasks, on any thread.
inline std::atomic<quint64>& recordsOnTasks() {
    static std::atomic<quint64> count = 0;
    return count;
}

// Calls `work(first, last)` for [0, count) in runs of `perRun` records on the shared pool's threads
// and waits for all of them; the waiting thread may take a run itself. Each run sees the display
// ratio of the calling thread, which a reader on the project worker has pinned (ProjectWorker::run).
// Runs not yet begun are skipped once the program's end is raised, and the wait then ends with
// ReadStopped; otherwise what a run threw is thrown again here, the earliest run's first, so the
// caller fails as a loop over the records in order would. Nothing runs any more once this returns or throws.
template <class Work>
void runs(qsizetype count, qsizetype perRun, const Work& work) {
    if (count <= 0) return;
    struct Run {
        qsizetype first = 0;
        qsizetype last = 0;
        std::exception_ptr failed;
    };
    std::vector<Run> all;
    all.reserve(std::size_t((count + perRun - 1) / perRun));
    for (qsizetype first = 0; first < count; first += perRun)
        all.push_back({first, std::min(count, first + perRun), {}});
    const double ratio = DisplayMetrics::devicePixelRatio();
    QFuture<void> done = QtConcurrent::map(all, [&work, ratio](Run& run) {
        if (ProgramEnd::raised()) return;
        DisplayMetrics::PinnedRatio pinned(ratio);
        recordsOnTasks().fetch_add(quint64(run.last - run.first), std::memory_order_relaxed);
        try {
            work(run.first, run.last);
        } catch (...) {
            run.failed = std::current_exception();
        }
    });
    // An end raised by now drops the runs not yet begun before the wait, so none of them runs
    // inside it; those begun still read `all` and `work`, which is why the wait stays.
    if (ProgramEnd::raised()) done.cancel();
    done.waitForFinished();
    ProgramEnd::checkStop();
    for (const Run& run : all)
        if (run.failed) std::rethrow_exception(run.failed);
}

}  // namespace kx::RecordRuns
