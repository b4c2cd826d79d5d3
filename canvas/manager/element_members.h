#pragma once

#include <vector>

#include "canvas/element/element_painter.h"

namespace kx::ElementMembers {

// The single elements under `element`, in the order of its getSingleElementList, without the list
// of shared pointers that makes for every member on the way: for a run of a large design's loose
// elements, a tenth of the frame after it changed.
void appendSingleElements(const ElementPainter& element, std::vector<const ElementPainter*>& out);

// The groups `element` is or holds, in the order of its getGroupPainterList, made the same way: the
// selection lists the groups it holds, not itself.
void appendGroups(const ElementPainter& element, std::vector<const ElementPainter*>& out);

}  // namespace kx::ElementMembers
