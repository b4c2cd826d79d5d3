#pragma once

#include <string>

namespace kx::VectorNumberText {

// NumEx::toDigits with trailing zeros removed: fixed `digits` decimals, ties rounded away from zero on
// the exact binary value, then trailing zeros and a bare point removed; anything that rounds to zero
// (also from below) is "0".
std::string toDigits(double value, int digits = 2);
void appendDigits(std::string& out, double value, int digits = 2);

// Shortest text that reads back to the same double; whole numbers keep a trailing ".0" and very large or
// very small magnitudes use an exponent ("1e+21", "1e-7"), so the text is always valid path data.
std::string doubleToString(double value);
void appendDouble(std::string& out, double value);

// The value as the nearest single-precision number, widened back.
double toSinglePrecision(double value);

}  // namespace kx::VectorNumberText
