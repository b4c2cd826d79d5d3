#include "project/import/tq_string_ex.h"

namespace kx::TqStringEx {

TextAlign textAlign(const QString& text) {
    const QString lower = text.toLower();
    if (lower == QLatin1String("center")) return TextAlign::center;
    if (lower == QLatin1String("right")) return TextAlign::right;
    return TextAlign::left;
}

}  // namespace kx::TqStringEx
