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

// As each(), and `use(first, last)` is called on the calling thread for every run in order, as soon
// as that run's `work` has ended: the caller goes on with the first runs while the pool works out
// the later ones, and works out a run itself when no thread has taken it yet. When `use` answers
// false no further run is begun, and the call answers false once those under way have ended.
// `work` must not throw.
template <class Work, class Use>
bool ahead(std::size_t count, std::size_t perRun, const Work& work, const Use& use) {
    if (count == 0) return true;
    perRun = std::max<std::size_t>(perRun, 1);
    const std::size_t runs = (count + perRun - 1) / perRun;
    const auto range = [count, perRun](std::size_t run) {
        return std::pair(run * perRun, std::min(count, (run + 1) * perRun));
    };
    if (runs == 1) {
        work(std::size_t(0), count);
        return use(std::size_t(0), count);
    }
    runsOnPool().fetch_add(runs, std::memory_order_relaxed);
    // Shared with the helpers: one that starts after the runs were all taken, or after the caller
    // stopped, finds none left and returns without touching `work`, which is gone by then.
    struct State {
        explicit State(std::size_t runs) : ended(new std::atomic<bool>[runs]) {
            for (std::size_t i = 0; i < runs; ++i) ended[i] = false;
        }
        std::atomic<std::size_t> next = 0;
        std::unique_ptr<std::atomic<bool>[]> ended;
        // Helpers between taking a run and telling its end.
        std::size_t busy = 0;
        std::mutex mutex;
        std::condition_variable changed;
    };
    const auto state = std::make_shared<State>(runs);
    const Work* const job = &work;
    const auto take = [state, job, runs, range] {
        {
            const std::lock_guard lock(state->mutex);
            ++state->busy;
        }
        for (;;) {
            const std::size_t run = state->next.fetch_add(1);
            if (run >= runs) break;
            const auto [first, last] = range(run);
            (*job)(first, last);
            const std::lock_guard lock(state->mutex);
            state->ended[run] = true;
            state->changed.notify_all();
        }
        const std::lock_guard lock(state->mutex);
        --state->busy;
        state->changed.notify_all();
    };
    QThreadPool* pool = QThreadPool::globalInstance();
    const std::size_t helpers = std::min<std::size_t>(runs - 1, std::size_t(std::max(pool->maxThreadCount(), 0)));
    for (std::size_t i = 0; i < helpers; ++i)
        if (!pool->tryStart(take)) break;
    bool whole = true;
    for (std::size_t run = 0; run < runs && whole; ++run) {
        const auto [first, last] = range(run);
        std::size_t expected = run;
        if (!state->ended[run] && state->next.compare_exchange_strong(expected, run + 1)) {
            work(first, last);
            state->ended[run] = true;
        } else {
            std::unique_lock lock(state->mutex);
            state->changed.wait(lock, [&] { return state->ended[run].load(); });
        }
        whole = use(first, last);
    }
    // No run is begun after this; those under way end before `work` goes.
    state->next = runs;
    std::unique_lock lock(state->mutex);
    state->changed.wait(lock, [&] { return state->busy == 0; });
    return whole;
}

}  // namespace kx::ParallelRuns
