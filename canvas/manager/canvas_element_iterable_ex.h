#pragma once

#include "canvas/element/element_painter.h"

namespace kx {

namespace CanvasElementIterableEx {

// Groups expanded into their single elements, in order.
ElementList getAllSingleElement(const ElementList& elements);
// By left then top edge (byX), or top then left; an element without bounds counts as 0.
ElementList sortElement(const ElementList& elements, bool byX);
// Those the canvas shows (ElementPainter::isShownOnCanvas), in order.
ElementList shownElements(const ElementList& elements);

}  // namespace CanvasElementIterableEx

}  // namespace kx
