#pragma once

#include <cstdint>
#include <limits>

namespace kx {

// The largest double as an integer saturates here; the smallest is its negation, one above the
// smallest 64-bit integer.
inline constexpr std::int64_t intMaxValue = std::numeric_limits<std::int64_t>::max();
inline constexpr std::int64_t intMinValue = -intMaxValue;
inline constexpr double doubleMaxValue = std::numeric_limits<double>::max();
inline constexpr double doubleMinValue = -doubleMaxValue;

// Angle and frame-step helpers.
namespace NumEx {

double toRadians(double degrees);
// 0 stays 0; every other angle maps into (0, 2π], whole turns to exactly 2π.
double sanitizeRadians(double radians);
// 0 stays 0; every other angle maps into (0, 360].
double sanitizeDegrees(double degrees);
// Degrees to radians, then sanitizeRadians.
double hds(double degrees);
// Degrees keeping their sign: positive into (0, 360], negative into [-360, 0).
double jdm(double degrees);
// A per-frame step meant for 60 frames per second, adjusted to the display's refresh rate.
double rr(double step);

}  // namespace NumEx

namespace DoubleEx {

// 0 for NaN and infinities.
double ensureValid(double value);
bool notEqualTo(double value, double other);

}  // namespace DoubleEx

}  // namespace kx
