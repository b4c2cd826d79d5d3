#pragma once

#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

#include "foundation/version/version_range.h"

namespace kx {

// Matches an integer against range text such as "1~3 5" or "*". Tokens are separated by single
// blanks; a token that is not an integer throws RException.
class VersionMatcher {
public:
    static bool matches(std::int64_t value, const std::optional<QString>& rangeText);
    static std::vector<VersionRange> parseRange(const QString& text);
    static bool matchesRange(std::int64_t value, const std::vector<VersionRange>& ranges);
};

}  // namespace kx
