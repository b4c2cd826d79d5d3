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

}  // namespace UnitNumEx

}  // namespace kx
