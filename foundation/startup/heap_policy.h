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

}  // namespace kx::HeapPolicy
