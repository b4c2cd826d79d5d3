#pragma once

#include <vector>

#include "canvas/element/element_painter.h"
#include "project/bean/element_bean.h"

namespace kx::KXElementEx {

// The painter's record when it is bound to one, else null.
ElementBean* elementBean(ElementPainter* painter);
// A group's records in child order (nested groups expanded); one record or none otherwise.
std::vector<ElementBean*> elementBeanList(ElementPainter* painter);

}  // namespace kx::KXElementEx
