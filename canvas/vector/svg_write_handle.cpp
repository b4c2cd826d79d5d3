/*
 * Appends one "M" or " L" command per written point, so a contour start at (10, 30) becomes
 * "M10,70".
 */
#include "canvas/vector/svg_write_handle.h"

namespace kx {

void SvgWriteHandle::onWritePoint(const VectorPoint& point) {
    std::string& out = initStringBuffer();
    out += (point.type & VectorPoint::typeLine) ? " L" : "M";
    appendNumber(out, point.position.x());
    out += ',';
    appendNumber(out, 100 - point.position.y());
}

}  // namespace kx
