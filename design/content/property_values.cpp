/*
 * Turns stored lengths, font sizes and angles into the text a field shows, converts entered
 * lengths back, and holds some numbers within fixed limits. The functions keep no state.
 */
#include "design/content/property_values.h"

#include <algorithm>
#include <cmath>

#include "foundation/units/i_unit.h"
#include "foundation/units/unit_num_ex.h"
#include "foundation/util/num_ex.h"

namespace kx::PropertyValues {

namespace {

// NaN and both infinities give the low end, as they have no int value. Clamping comes before the
// cast, so huge input cannot overflow: for sides, 2.5 becomes 3 and 1e12 becomes 50.
int clampRounded(double entered, int low, int high) {
    if (!std::isfinite(entered)) return low;
    // std::round rounds halves away from zero.
    return int(std::clamp(std::round(entered), double(low), double(high)));
}

}  // namespace

int clampSides(double entered) {
    return clampRounded(entered, 3, 50);
}

int clampDepth(double entered) {
    return clampRounded(entered, 1, 100);
}

double clampCornerMm(double mm) {
    if (!std::isfinite(mm)) return 0;
    return std::clamp(mm, 0.0, 5.0);
}

double ptFromMm(double mm) {
    return mm * 72 / 25.4;
}

double mmFromPt(double pt) {
    return pt * 25.4 / 72;
}

QString formatPt(double mm) {
    return NumEx::toDigits(ptFromMm(mm), 2);
}

QString formatDegrees(double radians) {
    return NumEx::toDigits(radians * 180 / M_PI, 2);
}

QString formatMm(const IUnit& unit, double mm) {
    return unit.format(UnitNumEx::toUnitFromMm(mm, unit), false);
}

double mmFromUnit(const IUnit& unit, double value) {
    return UnitNumEx::toMmFromUnit(value, unit);
}

QString formatDp(const IUnit& unit, double dp) {
    return unit.format(unit.toUnitFromDp(dp), false);
}

double dpFromUnit(const IUnit& unit, double value) {
    return UnitNumEx::toDpFrom(value, unit);
}

QString formatPlain(const IUnit& unit, double value) {
    return unit.format(value, false);
}

// Compares with the parsed text, not the stored number: 3.14159 shown as 3.14 matches an entered
// 3.14. Text that does not parse as a number matches nothing.
bool isShownValue(const QString& shown, double entered) {
    bool ok = false;
    const double value = shown.toDouble(&ok);
    return ok && value == entered;
}

}  // namespace kx::PropertyValues
