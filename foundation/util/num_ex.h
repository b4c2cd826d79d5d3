#pragma once

#include <QString>
#include <concepts>
#include <string>
#include <type_traits>

namespace kx {

enum class NumType { d, i };

namespace NumEx {
// Integers unchanged; with ensureInt a whole value is written as an integer; otherwise exactly
// `digits` decimals, with trailing zeros (and a bare point) removed when removeZero is set:
// 1.50 gives "1.5", 2.0 gives "2", -0.001 gives "0", 3.14159 gives "3.14".
// Exact binary ties round away from zero (0.125 gives "0.13"); NaN and infinities are written
// "NaN", "Infinity" and "-Infinity".
QString toDigits(double value, int digits = 2, bool ensureInt = false, bool removeZero = true);
// toDigits with removeZero appended to a byte string, for writers of large texts that must not
// allocate a string per number.
void appendDigits(std::string& out, double value, int digits = 2);
inline QString toDigits(std::integral auto value, int = 2, bool = false, bool = true) {
    return QString::number(value);
}
}  // namespace NumEx

// For i the value rounded to an integer; for d toDigits with ensureInt.
QString formatNumber(double value, NumType type, int digits = 2);

// A human-readable size: 1023 gives "1023B", 1024 "1KB", 1536 "1.50KB", 1048576 "1MB".
QString filesize(qint64 bytes);
// Parses the text as an integer size first; throws std::invalid_argument when it is not one.
QString filesize(const QString& bytes);

}  // namespace kx
