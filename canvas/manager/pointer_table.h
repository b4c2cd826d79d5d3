#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace kx {

// Where a pointer's probe starts in a flat table of 2^(64 - shift) slots. Heap addresses share
// their low bits; the multiply spreads the rest over the table.
inline std::size_t pointerHome(const void* key, int shift) {
    const auto bits = std::uint64_t(reinterpret_cast<std::uintptr_t>(key)) * 0x9E3779B97F4A7C15ull;
    return std::size_t(bits >> shift);
}

// A value for each of up to `capacity` pointers, in one flat table probed in line and never grown:
// a pass over the elements of a large design looks each up with one trip to memory, where a node
// per key costs an allocation to make and several trips to find. Null marks an empty slot, so it is
// never a key: callers pass over null elements.
template <class V>
class PointerTable {
public:
    explicit PointerTable(std::size_t capacity) {
        std::size_t size = 16;
        shift_ = 60;
        while (size < 2 * capacity) {
            size *= 2;
            --shift_;
        }
        slots_.assign(size, Slot{});
    }

    // The value of `key`, made with V{} when the table does not hold it yet.
    V& at(const void* key) {
        Slot& slot = slots_[probe(key)];
        if (!slot.key) {
            slot.key = key;
            slot.value = V{};
        }
        return slot.value;
    }

    // Null when the table does not hold `key`.
    V* find(const void* key) {
        Slot& slot = slots_[probe(key)];
        return slot.key ? &slot.value : nullptr;
    }

private:
    struct Slot {
        const void* key = nullptr;
        V value{};
    };

    // The slot holding `key`, or the empty one where it would go.
    std::size_t probe(const void* key) const {
        const std::size_t mask = slots_.size() - 1;
        std::size_t i = pointerHome(key, shift_);
        while (slots_[i].key && slots_[i].key != key) i = (i + 1) & mask;
        return i;
    }

    std::vector<Slot> slots_;
    int shift_ = 60;
};

}  // namespace kx
