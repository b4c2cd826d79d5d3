/*
 * Converts lengths between logical pixels, physical pixels and units by combining the units' own
 * toPx and toUnit with the current pixel ratio.
 */
#include "foundation/units/unit_num_ex.h"

#include "foundation/units/display_metrics.h"

namespace kx::UnitNumEx {

double devicePixelRatio() {
    return DisplayMetrics::devicePixelRatio();
}

double dpi() {
    return devicePixelRatio() * 160;
}

double toPixel(double value, const IUnit& unit) {
    return unit.toPx(value);
}

double toDpFromPx(double px) {
    return px / devicePixelRatio();
}

double toPixelFromDp(double dp) {
    return dpUnit.toPx(dp);
}

double toDpFromMm(double value, const IUnit& unit) {
    return unit.toPx(value) / devicePixelRatio();
}

double toDpFrom(double value, const IUnit& unit) {
    return unit.toPx(value) / devicePixelRatio();
}

double toMmFromDp(double dp) {
    return dp * devicePixelRatio() / dpi() / IUnit::mmFactor;
}

// Millimetres return untouched, since a trip through pixels could round them.
double toUnitFromMm(double mm, const IUnit& unit) {
    if (unit == mmUnit) return mm;
    return unit.toUnit((mm * dpi()) * IUnit::mmFactor);
}

double toMmFromUnit(double value, const IUnit& unit) {
    if (unit == mmUnit) return value;
    return toPixel(value, unit) / dpi() / IUnit::mmFactor;
}

}  // namespace kx::UnitNumEx
