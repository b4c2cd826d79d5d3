#include <dlfcn.h>
#include <gtest/gtest.h>

#if defined(__SANITIZE_ADDRESS__)
#define KX_SANITIZED_HEAP 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KX_SANITIZED_HEAP 1
#endif
#endif

namespace kx {
namespace {

// Nothing names the allocator: a link that keeps only the libraries something calls would leave the
// program on the C library's heap without a word.
TEST(ProgramHeap, MallocIsTcmallocsWhereNoSanitizerKeepsTheHeap) {
#ifndef KX_SANITIZED_HEAP
    void* const ours = dlsym(RTLD_DEFAULT, "tc_malloc");
    ASSERT_NE(ours, nullptr);
    EXPECT_EQ(dlsym(RTLD_DEFAULT, "malloc"), ours);
#else
    GTEST_SKIP() << "the sanitizers' allocator keeps the heap in this build";
#endif
}

}  // namespace
}  // namespace kx
