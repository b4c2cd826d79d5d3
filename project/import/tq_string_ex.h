#pragma once

#include <QString>

#include "canvas/text/base_text_painter.h"

namespace kx::TqStringEx {

// Project archives by name, any case.
bool isTq2File(const QString& text);
// G-code files by name (".gcode", ".gc", ".nc"), any case.
bool isGCodeFile(const QString& text);

// "center" and "right" (any case) align that way; everything else aligns left.
TextAlign textAlign(const QString& text);

}  // namespace kx::TqStringEx
