#pragma once

#include <cstddef>

namespace kx::HeapPolicy {

// From this size on a block has pages of its own, given back to the system as soon as it is freed.
inline constexpr std::size_t kOwnPagesFrom = std::size_t(4) << 20;

// Sets the process's heap so for the rest of its life; the application object does it at start-up.
void apply();

}  // namespace kx::HeapPolicy
