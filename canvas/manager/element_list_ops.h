#pragma once

#include "canvas/element/element_painter.h"

namespace kx::ElementListOps {

// Each element of `items` takes out the first occurrence of itself that `list` still holds; the
// result lists those taken out, in the order of `items`. The same as a search of the list for each
// item, in one pass over both: with everything of a large design selected, searching for each costs
// their product.
ElementList takeOutFirst(ElementList& list, const ElementList& items);

// The elements of `items` that `list` holds, each once (its first mention), in the order of `items`.
ElementList heldOnce(const ElementList& list, const ElementList& items);

}  // namespace kx::ElementListOps
