#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "canvas/manager/pointer_table.h"
#include "foundation/util/huge_pages.h"

namespace kx {

// Pairs of pointers, each pair held once, found by their first pointer with one trip to memory: a
// flat table probed in line. A group's members each look up what shows them on every move, and
// with a node per pair each lookup cost three or four trips, a tenth of an arrow move of 200,000
// paths.
template <class T>
class PointerPairs {
public:
    // Calls `each(second)` for every pair whose first pointer is `first`.
    template <class Each>
    void forEach(const T* first, Each&& each) const {
        if (slots_.empty()) return;
        for (std::size_t i = home(first);; i = (i + 1) & mask()) {
            const Slot& slot = slots_[i];
            if (!slot.first) return;
            if (slot.first == first) each(slot.second);
        }
    }

    // Asks for the slot where a search for `first` starts, ahead of the search.
    void prefetch(const T* first) const {
        if (!slots_.empty()) __builtin_prefetch(&slots_[home(first)]);
    }

    // False when the pair is held already.
    bool insert(const T* first, const T* second) {
        if (find(first, second) != kNone) return false;
        if ((size_ + 1) * 2 > slots_.size()) grow(slots_.empty() ? 16 : slots_.size() * 2);
        place({first, second});
        ++size_;
        return true;
    }

    // False when the pair is not held.
    bool erase(const T* first, const T* second) {
        std::size_t hole = find(first, second);
        if (hole == kNone) return false;
        // The pairs after the hole move back into it where their probe passes it, so no later pair
        // lies beyond an empty slot from where it belongs.
        for (std::size_t next = (hole + 1) & mask(); slots_[next].first; next = (next + 1) & mask()) {
            const std::size_t wanted = home(slots_[next].first);
            const bool passesHole =
                hole <= next ? (wanted <= hole || wanted > next) : (wanted <= hole && wanted > next);
            if (!passesHole) continue;
            slots_[hole] = slots_[next];
            hole = next;
        }
        slots_[hole] = {};
        --size_;
        return true;
    }

    std::size_t size() const { return size_; }

    // Room for `count` pairs without growing on the way: a large group's members are added at once.
    void reserve(std::size_t count) {
        std::size_t wanted = slots_.empty() ? 16 : slots_.size();
        while (count * 2 > wanted) wanted *= 2;
        if (wanted > slots_.size()) grow(wanted);
    }

private:
    struct Slot {
        const T* first = nullptr;
        const T* second = nullptr;
    };
    static constexpr std::size_t kNone = ~std::size_t(0);

    std::size_t mask() const { return slots_.size() - 1; }

    std::size_t home(const T* first) const { return pointerHome(first, shift_); }

    std::size_t find(const T* first, const T* second) const {
        if (slots_.empty()) return kNone;
        for (std::size_t i = home(first);; i = (i + 1) & mask()) {
            const Slot& slot = slots_[i];
            if (!slot.first) return kNone;
            if (slot.first == first && slot.second == second) return i;
        }
    }

    void place(const Slot& pair) {
        std::size_t i = home(pair.first);
        while (slots_[i].first) i = (i + 1) & mask();
        slots_[i] = pair;
    }

    // `size`: a power of two.
    void grow(std::size_t size) {
        std::vector<Slot> old = std::move(slots_);
        slots_.reserve(size);
        // A large table is read at random: with huge pages most lookups miss no page table either.
        HugePages::advise(slots_.data(), size * sizeof(Slot));
        slots_.assign(size, Slot{});
        shift_ = 64;
        for (std::size_t n = size; n > 1; n >>= 1) --shift_;
        for (const Slot& slot : old)
            if (slot.first) place(slot);
    }

    std::vector<Slot> slots_;
    std::size_t size_ = 0;
    int shift_ = 64;
};

}  // namespace kx
