#pragma once

#include <cstddef>
#include <memory>
#include <new>

#if defined(__unix__)
#include <sys/mman.h>
#endif

namespace kx {

// Takes large blocks straight from the system and gives them back whole. For the big, short-lived
// buffers of one edit of a large design: taken from the heap, the small allocations made meanwhile
// settle in their freed space, and the heap grows by such a block at every edit.
template <class T>
class PageAllocator {
public:
    using value_type = T;
    // Below this a block comes from the heap as usual.
    static constexpr std::size_t kLargeBytes = std::size_t(1) << 17;

    PageAllocator() = default;
    template <class U>
    PageAllocator(const PageAllocator<U>&) noexcept {}

    T* allocate(std::size_t n) {
#if defined(__unix__)
        if (n * sizeof(T) >= kLargeBytes) {
            void* block =
                mmap(nullptr, n * sizeof(T), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
            if (block == MAP_FAILED) throw std::bad_alloc();
            return static_cast<T*>(block);
        }
#endif
        return std::allocator<T>().allocate(n);
    }

    void deallocate(T* block, std::size_t n) noexcept {
#if defined(__unix__)
        if (n * sizeof(T) >= kLargeBytes) {
            munmap(block, n * sizeof(T));
            return;
        }
#endif
        std::allocator<T>().deallocate(block, n);
    }

    template <class U>
    bool operator==(const PageAllocator<U>&) const noexcept {
        return true;
    }
};

}  // namespace kx
