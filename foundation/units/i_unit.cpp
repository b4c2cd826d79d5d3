/*
 * Converts lengths between units by way of physical pixels and turns them into text and ruler
 * spacing. The pixel ratio or dpi is read again on each conversion, so a pixel value belongs to
 * the ratio of that moment. Ruler gaps go through UnitNumEx, which calls back into toPx here and
 * divides the ratio out again.
 */
#include "foundation/units/i_unit.h"

#include <cmath>

#include "foundation/units/display_metrics.h"
#include "foundation/units/unit_num_ex.h"
#include "foundation/util/num_ex.h"

namespace kx {

namespace {

double dpi() {
    return UnitNumEx::dpi();
}

}  // namespace

// toUnit takes physical pixels, so the ratio comes first: at ratio 2, 160 dp are 320 px, and 320 /
// 320 dpi gives 1 inch.
double IUnit::toUnitFromDp(double dp) const {
    return toUnit(dp * DisplayMetrics::devicePixelRatio());
}

QString IUnit::format(double value, bool, std::optional<int> fractionDigits, bool removeZero,
                      bool ensureInt) const {
    return NumEx::toDigits(value, fractionDigits.value_or(2), ensureInt, removeZero);
}

QString IUnit::formatFromDp(double dp, bool suffix, int fractionDigits) const {
    return format(toUnitFromDp(dp), suffix, fractionDigits, true, true);
}

// Logical pixels have no ruler of their own; ten of them keep a ruler readable.
double IUnit::getAxisGap(double) const {
    return 10;
}

double DpUnit::toPx(double value) const {
    return value * DisplayMetrics::devicePixelRatio();
}
double DpUnit::toUnit(double px) const {
    return px / DisplayMetrics::devicePixelRatio();
}

// Keep this grouping: UnitNumEx multiplies in the same order, and another one could change the
// last bit.
double MmUnit::toPx(double value) const {
    return (value * dpi()) * mmFactor;
}
double MmUnit::toUnit(double px) const {
    return px / dpi() / mmFactor;
}

QString MmUnit::format(double value, bool suffix, std::optional<int>, bool removeZero, bool ensureInt) const {
    QString text = NumEx::toDigits(value, 2, ensureInt, removeZero);
    if (suffix) text += QStringLiteral(" mm");
    return text;
}

// The first match wins, so the smallest limits are tested first: scale 0.2 passes 0.1, stops at
// 0.25 and gives 10 mm, about 63 dp.
double MmUnit::getAxisGap(double scale) const {
    const double base = UnitNumEx::toDpFromMm(1);
    if (scale >= 4) return base / 2;
    if (scale <= 0.1) return base * 50;
    if (scale <= 0.25) return base * 10;
    if (scale <= 0.75) return base * 5;
    return base;
}

double InchUnit::toPx(double value) const {
    return value * dpi();
}
double InchUnit::toUnit(double px) const {
    return px / dpi();
}

QString InchUnit::format(double value, bool suffix, std::optional<int>, bool removeZero,
                         bool ensureInt) const {
    QString text = NumEx::toDigits(value, 3, ensureInt, removeZero);
    if (suffix) text += QStringLiteral(" in");
    return text;
}

// The base of an eighth of an inch is 20 dp, so scale 4 gives 2.5 dp and scale 0.1 gives 80.
double InchUnit::getAxisGap(double scale) const {
    const double base = UnitNumEx::toDpFrom(0.125, inchUnit);
    if (scale >= 4) return base / 8;
    if (scale >= 2) return base / 4;
    if (scale <= 0.1) return base * 4;
    if (scale <= 0.25) return base * 2;
    return base;
}

double PtUnit::toPx(double value) const {
    return (value * dpi()) * ptFactor;
}
double PtUnit::toUnit(double px) const {
    return px / dpi() / ptFactor;
}

QString PtUnit::format(double value, bool, std::optional<int>, bool, bool) const {
    return NumEx::toDigits(value, 2, false, true) + QStringLiteral(" pt");
}

}  // namespace kx
