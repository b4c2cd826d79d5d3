#pragma once

#include "canvas/vector/vector_write_mixin.h"

namespace kx {

// Writes SVG path data in logical pixels, "M" at each contour start and " L" after it, with y written
// as 100 − y and no close command.
class SvgWriteHandle : public VectorWriteMixin {
public:
    SvgWriteHandle() { pointList.reserve(2); }
    void onWritePoint(const VectorPoint& point) override;
};

}  // namespace kx
