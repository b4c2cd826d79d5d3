#include "foundation/geometry/geometry_num_ex.h"

#include <cmath>
#include <numbers>

#include "foundation/units/display_metrics.h"

namespace kx {

namespace {

// Modulo with a result in [0, m), as the canvas expects of negative angles.
double floorMod(double value, double m) {
    double r = std::fmod(value, m);
    if (r < 0) r += m;
    return r;
}

double sanitize(double value, double turn) {
    if (value == 0) return 0;
    const double r = floorMod(value, turn);
    return r == 0 ? r + turn : r;
}

}  // namespace

namespace NumEx {

double toRadians(double degrees) {
    return degrees * std::numbers::pi / 180;
}

double sanitizeRadians(double radians) {
    return sanitize(radians, 2 * std::numbers::pi);
}

double sanitizeDegrees(double degrees) {
    return sanitize(degrees, 360);
}

double hds(double degrees) {
    return sanitizeRadians(toRadians(degrees));
}

double jdm(double degrees) {
    if (degrees == 0) return 0;
    if (degrees > 0) return sanitizeDegrees(degrees);
    return floorMod(degrees, 360) - 360;
}

double rr(double step) {
    double rate = DisplayMetrics::refreshRate();
    // Some platforms report 0 (or nothing usable) for an unknown rate.
    if (!(rate > 0) || !std::isfinite(rate)) rate = 60;
    return step / (rate / 60);
}

}  // namespace NumEx

namespace DoubleEx {

double ensureValid(double value) {
    return std::isfinite(value) ? value : 0;
}

bool notEqualTo(double value, double other) {
    return std::abs(value - other) >= 1e-8;
}

}  // namespace DoubleEx

}  // namespace kx
