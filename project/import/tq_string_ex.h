#pragma once

#include <QString>

#include "canvas/text/base_text_painter.h"

namespace kx::TqStringEx {

// "center" and "right" (any case) align that way; everything else aligns left.
TextAlign textAlign(const QString& text);

}  // namespace kx::TqStringEx
