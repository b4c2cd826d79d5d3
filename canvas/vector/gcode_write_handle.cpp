/*
 * Turns each contour point into one line of G-code: converted to millimetres, Y counted from the
 * opposite side (30 mm gives Y70), and, on the first cut while the flag is up, power and speed
 * added.
 */
#include "canvas/vector/gcode_write_handle.h"

namespace kx {

QPointF GCodeWriteHandle::transformPoint(QPointF position) const {
    return {VectorUnits::mmFromDp(position.x()), VectorUnits::mmFromDp(position.y())};
}

void GCodeWriteHandle::onWritePoint(const VectorPoint& point) {
    std::string& out = initStringBuffer();
    const QPointF mm = transformPoint(point.position);
    const bool line = point.type & VectorPoint::typeLine;
    out += line ? "G1X" : "G0X";
    appendNumber(out, mm.x());
    out += 'Y';
    appendNumber(out, 100 - mm.y());
    if (line) {
        writePowerSpeed(out);
    } else {
        out += '\n';
    }
}

void GCodeWriteHandle::writePowerSpeed(std::string& out) {
    // The flag drops even when neither value is set.
    if (pendingPowerSpeed) {
        if (power) out += 'S' + std::to_string(*power);
        if (speed) out += 'F' + std::to_string(*speed);
        pendingPowerSpeed = false;
    }
    out += '\n';
}

}  // namespace kx
