#pragma once

#include <QThreadPool>
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>

namespace kx::ParallelRuns {

// Test seam: how many runs each() has offered to the shared pool, on any thread.
inline std::atomic<quint64>& runsOnPool() {
    static std::atomic<quint64> count = 0;
    return count;
}

// Calls `work(first, last)` for [0, count) in runs of `perRun` items and returns once all have
// ended. Meant for short reads of many items, where each item's memory is far from the last one's:
// threads side by side wait on memory together. The calling thread takes runs itself, and pool
// threads free at the call join it; a busy pool is not waited for, so the call takes no longer
// than a loop would. A count within one run is done here, with no pool at all. `work` must not
// throw.
template <class Work>
void each(std::size_t count, std::size_t perRun, const Work& work) {
    if (count == 0) return;
    perRun = std::max<std::size_t>(perRun, 1);
    if (count <= perRun) {
        work(std::size_t(0), count);
        return;
    }
    const std::size_t runs = (count + perRun - 1) / perRun;
    runsOnPool().fetch_add(runs, std::memory_order_relaxed);
    // Shared with the helpers: one that starts after the last run has ended finds none left and
    // returns without touching `work`, which is gone by then.
    struct State {
        std::atomic<std::size_t> next = 0;
        std::size_t ended = 0;
        std::mutex mutex;
        std::condition_variable allEnded;
    };
    const auto state = std::make_shared<State>();
    const Work* const job = &work;
    const auto take = [state, job, count, perRun, runs] {
        for (;;) {
            const std::size_t run = state->next.fetch_add(1);
            if (run >= runs) return;
            (*job)(run * perRun, std::min(count, (run + 1) * perRun));
            const std::lock_guard lock(state->mutex);
            if (++state->ended == runs) state->allEnded.notify_all();
        }
    };
    QThreadPool* pool = QThreadPool::globalInstance();
    const std::size_t helpers = std::min<std::size_t>(runs - 1, std::size_t(std::max(pool->maxThreadCount(), 0)));
    for (std::size_t i = 0; i < helpers; ++i)
        if (!pool->tryStart(take)) break;
    take();
    std::unique_lock lock(state->mutex);
    state->allEnded.wait(lock, [&] { return state->ended == runs; });
}

}  // namespace kx::ParallelRuns
