#include "foundation/startup/heap_policy.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace kx::HeapPolicy {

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

}  // namespace kx::HeapPolicy
