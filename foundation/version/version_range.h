#pragma once

#include <QString>
#include <cstdint>

namespace kx {

// Inclusive range of integers, both ends included.
struct VersionRange {
    std::int64_t min = 0;
    std::int64_t max = 0;

    bool contains(std::int64_t value) const { return min <= value && value <= max; }
    QString toString() const;
    bool operator==(const VersionRange&) const = default;
};

}  // namespace kx
