#pragma once

#include "foundation/units/i_unit.h"

namespace kx {

// Length conversions between logical pixels (dp), physical pixels and the user's units.
namespace UnitNumEx {

double devicePixelRatio();
// Physical pixels per inch: the device pixel ratio times 160.
double dpi();

double toPixel(double value, const IUnit& unit);
double toDpFromPx(double px);
double toPixelFromDp(double dp);
// Millimetres (or the given unit) to logical pixels.
double toDpFromMm(double value, const IUnit& unit = mmUnit);
double toDpFrom(double value, const IUnit& unit);
double toMmFromDp(double dp);
double toUnitFromMm(double mm, const IUnit& unit);
double toMmFromUnit(double value, const IUnit& unit);

// toDpFromMm (from millimetres) and toMmFromDp with the ratio read once, for many numbers in a row
// (each member's record on a move of a large group); each gives the very bits the function gives.
struct MmDp {
    double ratio = devicePixelRatio();
    double toDp(double mm) const { return (mm * (ratio * 160)) * IUnit::mmFactor / ratio; }
    double toMm(double dp) const { return dp * ratio / (ratio * 160) / IUnit::mmFactor; }
};

}  // namespace UnitNumEx

}  // namespace kx
