/*
 * Recognises G-code and SVG by case-sensitive searches for marker words, without parsing the text.
 */
#include "canvas/vector/vector_string_ex.h"

namespace kx::VectorStringEx {

bool isGCodeContent(QStringView text) {
    return text.contains(u"G90") || text.contains(u"G91") || text.contains(u"G20") || text.contains(u"G21");
}

bool isSvgContent(QStringView text) {
    return text.contains(u"</svg>");
}

}  // namespace kx::VectorStringEx
