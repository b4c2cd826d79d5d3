#pragma once

#include "canvas/element/element_painter.h"

namespace kx {

// The laser layers of a project, in the order of its laser options.
enum class EngraveLayer { line = 0, fill = 1, picture = 2 };

// The laser layer that engraves an element: a stroked record that is neither a bitmap nor text is
// traced as lines; a grey or dithered bitmap is a picture; everything else (filled shapes, text,
// other bitmaps, groups, elements without a record) is filled.
EngraveLayer engraveLayerOf(const ElementPainter* element);
// The layer's id in the project's laser options ("layerLine", "layerFill", "layerPicture").
const char* engraveLayerId(EngraveLayer layer);

}  // namespace kx
