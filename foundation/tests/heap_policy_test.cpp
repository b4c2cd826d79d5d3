#include <gtest/gtest.h>

#include <unistd.h>

#include <QSemaphore>
#include <QThread>
#include <QThreadPool>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <vector>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "foundation/startup/heap_policy.h"
#include "test_support/test_app.h"

using namespace kx;

namespace {

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KX_HEAP_TEST_SANITIZED 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define KX_HEAP_TEST_SANITIZED 1
#endif

// A block with its pages written, which the compiler cannot leave out.
[[maybe_unused]] void* touchedBlock(std::size_t bytes) {
    void* volatile block = std::malloc(bytes);
    std::memset(block, 1, bytes);
    return block;
}

// This process's resident bytes.
[[maybe_unused]] std::size_t residentBytes() {
    std::ifstream statm("/proc/self/statm");
    std::size_t pages = 0;
    std::size_t resident = 0;
    statm >> pages >> resident;
    return resident * std::size_t(sysconf(_SC_PAGESIZE));
}

}  // namespace

// An edit of a large design makes large short-lived buffers (snapshots, pictures drawn on pool
// threads) while small blocks come and stay: from the heaps, each buffer freed would leave its pages
// there, held by the blocks made after it. Each has pages of its own instead, gone when it is freed.
TEST(HeapPolicy, LargeBlocksHavePagesOfTheirOwnAfterALargerOneWasFreed) {
#if !defined(__GLIBC__) || defined(KX_HEAP_TEST_SANITIZED)
    GTEST_SKIP() << "the counts are those of the C library's own heap";
#else
    test::ensureApp();
    // A larger block freed first: left to itself, the heap would serve any later block up to its size
    // (the C library follows freed blocks up to 32 MB).
    std::free(touchedBlock(2 * HeapPolicy::kOwnPagesFrom));

    const std::size_t blockBytes = HeapPolicy::kOwnPagesFrom;
    const std::size_t ownBefore = mallinfo2().hblkhd;
    void* block = touchedBlock(blockBytes);
    const std::size_t ownWhileHeld = mallinfo2().hblkhd;
    std::free(block);
    const std::size_t ownAfter = mallinfo2().hblkhd;

    EXPECT_GE(ownWhileHeld, ownBefore + blockBytes);
    EXPECT_EQ(ownAfter, ownBefore);
#endif
}

// A large save prints its records in blocks of a few megabytes, made and freed one after another on
// the pool: a heap that gave their pages back at each free faulted fresh ones in for the next block.
// What the heap keeps at its top, up to its bound, stays; beyond the bound it is given back.
TEST(HeapPolicy, AHeapKeepsAFewBlocksOfFreeSpaceAtItsTop) {
#if !defined(__GLIBC__) || defined(KX_HEAP_TEST_SANITIZED)
    GTEST_SKIP() << "the counts are those of the C library's own heap";
#else
    test::ensureApp();
    constexpr std::size_t kBlock = std::size_t(1) << 20;
    struct Case {
        std::size_t blocks;
        bool kept;
    };
    for (const Case c : {Case{HeapPolicy::kKeptAtTop / kBlock / 2 + 2, true},
                         Case{2 * HeapPolicy::kKeptAtTop / kBlock, false}}) {
        SCOPED_TRACE(testing::Message() << c.blocks << " blocks");
        malloc_trim(0);
        std::vector<void*> blocks;
        blocks.reserve(c.blocks);
        for (std::size_t i = 0; i < c.blocks; ++i) blocks.push_back(touchedBlock(kBlock));
        const std::size_t grown = mallinfo2().arena;
        for (auto it = blocks.rbegin(); it != blocks.rend(); ++it) std::free(*it);
        const std::size_t after = mallinfo2().arena;
        if (c.kept)
            EXPECT_EQ(after, grown);
        else
            EXPECT_LE(after + HeapPolicy::kKeptAtTop, grown);
    }
#endif
}

// A burst of work on the pool leaves its threads' heaps with free space at their tops, kept up to the
// bound for the next burst; once the work has settled, cutting the tops gives it back.
TEST(HeapPolicy, CuttingTheTopsGivesBackWhatAPoolThreadKeptAtItsHeapsTop) {
#if !defined(__GLIBC__) || defined(KX_HEAP_TEST_SANITIZED)
    GTEST_SKIP() << "the counts are those of the C library's own heap";
#else
    test::ensureApp();
    constexpr std::size_t kBlock = std::size_t(1) << 20;
    constexpr std::size_t kBlocks = HeapPolicy::kKeptAtTop / kBlock / 2;
    QThreadPool* pool = QThreadPool::globalInstance();
    QSemaphore done;
    pool->start([&] {
        std::vector<void*> blocks;
        blocks.reserve(kBlocks);
        for (std::size_t i = 0; i < kBlocks; ++i) blocks.push_back(touchedBlock(kBlock));
        for (auto it = blocks.rbegin(); it != blocks.rend(); ++it) std::free(*it);
        done.release();
    });
    done.acquire();
    // The thread that did it is free again, for the cut to take.
    while (pool->activeThreadCount() > 0) QThread::yieldCurrentThread();
    const std::size_t kept = residentBytes();
    HeapPolicy::cutWorkerTops();
    EXPECT_LE(residentBytes() + (kBlocks - 2) * kBlock, kept);
#endif
}
