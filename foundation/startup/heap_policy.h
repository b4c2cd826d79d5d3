#pragma once

#include <cstddef>

namespace kx::HeapPolicy {

// From this size on a block has pages of its own, given back to the system as soon as it is freed.
inline constexpr std::size_t kOwnPagesFrom = std::size_t(4) << 20;

// The free space a heap keeps at its top before it gives pages back. Room for the working set of a
// large save (its record blocks in flight on the pool, a few megabytes each): below it, every block
// printed gave its pages back and the next one faulted fresh ones in, which doubled the time of a
// save that prints every record.
inline constexpr std::size_t kKeptAtTop = std::size_t(16) << 20;

// Sets the process's heap so for the rest of its life; the application object does it at start-up.
void apply();

// Gives the system back the free space at the tops of the heaps of this thread and of the shared
// pool's threads. While a burst of work runs, each keeps up to kKeptAtTop there; once it has settled
// (the last save of a stretch of edits, on the saver's own thread), what the pool drew and printed for
// it would otherwise stay written, up to that bound for every thread. A pool thread busy at the call is
// left out. Off the UI thread: it waits for the pool's free threads.
void cutWorkerTops();

// How many times the tops were cut, for tests.
unsigned long long workerTopsCutForTesting();

}  // namespace kx::HeapPolicy
