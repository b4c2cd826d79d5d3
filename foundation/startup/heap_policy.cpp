#include "foundation/startup/heap_policy.h"

#include <QThreadPool>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace kx::HeapPolicy {

namespace {

std::atomic<unsigned long long> cuts{0};

#if defined(__GLIBC__)
// A heap looks at its top only when a block of 64 KB or more is freed into it, and a thread's blocks
// come from its own heap when they are far below kOwnPagesFrom.
constexpr std::size_t kCutBlock = std::size_t(128) << 10;

void cutOwnTop() {
    void* volatile block = std::malloc(kCutBlock);
    std::free(block);
}

// Each thread of the shared pool free at this moment cuts its own heap's top. A turn begins only
// once every turn handed out is running, each on a thread of its own: a thread done early would take
// a turn still queued for another, whose heap would be left out.
void cutPoolTops() {
    struct Turns {
        std::mutex mutex;
        std::condition_variable changed;
        int running = 0;
        int ended = 0;
        bool go = false;
    };
    const auto turns = std::make_shared<Turns>();
    QThreadPool* pool = QThreadPool::globalInstance();
    int handedOut = 0;
    for (int i = 0; i < pool->maxThreadCount(); ++i) {
        const bool took = pool->tryStart([turns] {
            std::unique_lock lock(turns->mutex);
            ++turns->running;
            turns->changed.notify_all();
            turns->changed.wait(lock, [&] { return turns->go; });
            lock.unlock();
            cutOwnTop();
            lock.lock();
            ++turns->ended;
            turns->changed.notify_all();
        });
        if (!took) break;
        ++handedOut;
    }
    std::unique_lock lock(turns->mutex);
    // A turn that never comes (a pool shutting down) must not hold this thread: it goes on without it.
    turns->changed.wait_for(lock, std::chrono::seconds(1), [&] { return turns->running == handedOut; });
    const int running = turns->running;
    turns->go = true;
    turns->changed.notify_all();
    turns->changed.wait(lock, [&] { return turns->ended >= running; });
}
#endif

}  // namespace

void apply() {
#if defined(__GLIBC__)
    // Left to itself, the allocator raises the size from which a block gets pages of its own to that
    // of every such block freed (up to 32 MB), and the free space a heap keeps at its top to twice it.
    // After the first large picture or project text, an edit's large short-lived buffers (the
    // snapshots of a big group, a run's picture drawn on a pool thread and kept until the next) come
    // from the heaps instead, and every pool thread's heap keeps the pages of the pictures it drew
    // once they are replaced: an editing session grew by megabytes per edit. Fixed, both stay low.
    mallopt(M_MMAP_THRESHOLD, int(kOwnPagesFrom));
    mallopt(M_TRIM_THRESHOLD, int(kKeptAtTop));
#endif
}

void cutWorkerTops() {
#if defined(__GLIBC__)
    // A thread's heap gives its top back only in a free on that heap that finds the top over the
    // bound: for the little time it takes the pool's threads and this one to free a block each, the
    // bound is all but gone. The UI thread's heap is left as it is: the next edit's buffers come from
    // there, and pages given back would be faulted in again while the window waits.
    // Two savers cutting at once would each put the bound back under the other's cut.
    static std::mutex oneAtATime;
    const std::lock_guard lock(oneAtATime);
    mallopt(M_TRIM_THRESHOLD, int(kCutBlock));
    cutOwnTop();
    cutPoolTops();
    mallopt(M_TRIM_THRESHOLD, int(kKeptAtTop));
#endif
    cuts.fetch_add(1, std::memory_order_relaxed);
}

unsigned long long workerTopsCutForTesting() {
    return cuts.load(std::memory_order_relaxed);
}

}  // namespace kx::HeapPolicy
