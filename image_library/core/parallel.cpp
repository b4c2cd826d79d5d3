/*
 * Sizes and runs a group of threads for pixel loops, with the calling thread doing one share and
 * joining the others before it returns or throws.
 */
#include "image_library/core/parallel.h"

#include <algorithm>
#include <system_error>
#include <thread>
#include <vector>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace tq {

unsigned threadsFor(size_t pixelCount) {
    constexpr size_t kPixelsPerThread = size_t(1) << 18;
    if (pixelCount < 2 * kPixelsPerThread) return 1;
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    // With 8 cores, 1000000 pixels give 1000000 / 262144 = 3 threads, so each has at least 262144
    // pixels.
    return static_cast<unsigned>(std::min<size_t>({cores, 8, pixelCount / kPixelsPerThread}));
}

void runOnThreads(unsigned count, const std::function<void(unsigned index)>& body) {
    std::vector<std::thread> threads;
    threads.reserve(count > 0 ? count - 1 : 0);
    for (unsigned i = 1; i < count; ++i) {
        try {
            threads.emplace_back(body, i);
        } catch (const std::system_error&) {
            break;  // the bodies already started and this one take the rest of the work
        }
    }
    try {
        body(0);
    } catch (...) {
        // Destroying a thread that is still joinable ends the program, so all are joined before
        // the exception travels on.
        for (std::thread& t : threads) t.join();
        throw;
    }
    for (std::thread& t : threads) t.join();
}

void SpinWait::relax() {
#if defined(__x86_64__) || defined(__i386__)
    _mm_pause();
#endif
}

}  // namespace tq
