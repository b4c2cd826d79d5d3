#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#ifdef __linux__
#include <sys/mman.h>
#endif

namespace kx::HugePages {

// Test seam: the bytes advise() asked huge pages for on this thread.
inline thread_local std::size_t advisedBytes = 0;

inline std::size_t advisedOnThisThread() {
    return advisedBytes;
}

// Asks the kernel to back the 2 MB pages wholly inside a large buffer not yet written with huge pages
// where it allows them (transparent huge pages "madvise"). Each first touch of a fresh page costs a
// fault, which is dear on a virtual machine: filling hundreds of MB page by page took a third of a
// large design's restore. Does nothing for a small buffer, or where the kernel has no such pages.
inline void advise(void* data, std::size_t bytes) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    constexpr std::uintptr_t kHuge = std::uintptr_t(2) << 20;
    if (data == nullptr || bytes < 2 * kHuge) return;
    const auto begin = (reinterpret_cast<std::uintptr_t>(data) + kHuge - 1) & ~(kHuge - 1);
    const auto end = (reinterpret_cast<std::uintptr_t>(data) + bytes) & ~(kHuge - 1);
    if (end <= begin) return;
    advisedBytes += end - begin;
    ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#else
    (void)data;
    (void)bytes;
#endif
}

// An allocator whose large blocks are advised as above before anything is written to them: a list
// that grows to tens of MB at once, as the changes heard of a very large group during a gesture,
// otherwise faults its fresh pages in one by one, a tenth of a second at a time.
template <class T>
struct Allocator : std::allocator<T> {
    Allocator() = default;
    template <class U>
    Allocator(const Allocator<U>&) {}
    template <class U>
    struct rebind {
        using other = Allocator<U>;
    };
    T* allocate(std::size_t n) {
        T* data = std::allocator<T>::allocate(n);
        advise(data, n * sizeof(T));
        return data;
    }
    template <class U>
    bool operator==(const Allocator<U>&) const {
        return true;
    }
};

}  // namespace kx::HugePages
