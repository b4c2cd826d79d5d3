#pragma once

namespace kx::VectorUnits {

// Job files must not depend on the screen they were made on, so the vector readers and writers convert
// lengths at a device pixel ratio of 1: 160 logical pixels an inch, millimetres through 1 / 25.4.
inline constexpr double kDpi = 160.0;
inline constexpr double kMmFactor = 0.03937007874015748;

inline constexpr double dpFromMm(double mm) {
    return (mm * kDpi) * kMmFactor;
}
inline constexpr double mmFromDp(double dp) {
    return dp / kDpi / kMmFactor;
}
inline constexpr double dpFromInch(double inch) {
    return inch * kDpi;
}

}  // namespace kx::VectorUnits
