/*
 * Classifies import strings by lowercased suffix or whole word, without opening any file.
 */
#include "project/import/tq_string_ex.h"

namespace kx::TqStringEx {

bool isTq2File(const QString& text) {
    return text.toLower().endsWith(QLatin1String(".tq2"));
}

bool isGCodeFile(const QString& text) {
    const QString lower = text.toLower();
    // Only the ending counts: "A.NC" matches, "a.nc.txt" does not.
    return lower.endsWith(QLatin1String(".gcode")) || lower.endsWith(QLatin1String(".gc")) ||
           lower.endsWith(QLatin1String(".nc"));
}

TextAlign textAlign(const QString& text) {
    const QString lower = text.toLower();
    if (lower == QLatin1String("center")) return TextAlign::center;
    if (lower == QLatin1String("right")) return TextAlign::right;
    // Empty text lands here, as does " right", since spaces are not trimmed.
    return TextAlign::left;
}

}  // namespace kx::TqStringEx
