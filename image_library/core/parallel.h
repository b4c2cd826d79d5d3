#pragma once

#include <cstddef>
#include <functional>

namespace tq {

// How many threads a pixel loop over this many pixels should use: one for small pictures, where
// starting threads costs more than it saves, up to the machine's cores (at most 8) for large ones.
unsigned threadsFor(size_t pixelCount);

// Runs body(0) .. body(count - 1) at once, body(0) on the calling thread, and returns when all have
// returned. The bodies share the work among themselves, so when a thread cannot be started its body
// is simply not run and the others do its share.
void runOnThreads(unsigned count, const std::function<void(unsigned index)>& body);

// A pause for a thread spinning on a value another thread is about to publish.
struct SpinWait {
    static void relax();
};

}  // namespace tq
