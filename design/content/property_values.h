#pragma once

#include <QString>

namespace kx {

class IUnit;

// The numbers the property rows show and the values they store, apart from the widgets so the
// rounding and limits can be checked on their own.
namespace PropertyValues {

// Whole numbers for the side, point and depth fields: halves round away from zero, then the value
// is held within the field's range rather than refused.
int clampSides(double entered);
int clampDepth(double entered);
// Corner radii beyond 5 mm would swallow the small default shapes.
double clampCornerMm(double mm);

double ptFromMm(double mm);
double mmFromPt(double pt);
// The font size in points with at most 2 decimals; the " pt" suffix is shown beside the field.
QString formatPt(double mm);
// An angle in degrees with at most 2 decimals; the degree sign is shown beside the field.
QString formatDegrees(double radians);

// A record length (mm) as the display unit shows it, without suffix.
QString formatMm(const IUnit& unit, double mm);
double mmFromUnit(const IUnit& unit, double value);
// A canvas length (logical pixels) as the display unit shows it, and back.
QString formatDp(const IUnit& unit, double dp);
double dpFromUnit(const IUnit& unit, double value);
// A plain factor in the display unit's number format (line spacing).
QString formatPlain(const IUnit& unit, double value);

// Whether a number handed back by a field is the one the field showed: a field left without
// editing hands back its own (rounded) text, which must not move or scale anything.
bool isShownValue(const QString& shown, double entered);

}  // namespace PropertyValues

}  // namespace kx
