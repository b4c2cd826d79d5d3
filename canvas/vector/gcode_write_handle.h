#pragma once

#include <optional>

#include "canvas/vector/vector_write_mixin.h"

namespace kx {

// Writes laser G-code in millimetres: "G0X..Y.." at each contour start, "G1X..Y.." for the rest, the
// first cut of every contour carrying power and speed; Y is written as 100 − y.
class GCodeWriteHandle : public VectorWriteMixin {
public:
    GCodeWriteHandle() { pointList.reserve(2); }

    std::optional<int> power;
    std::optional<int> speed;
    bool pendingPowerSpeed = true;

    void onWritePoint(const VectorPoint& point) override;
    // Logical pixels to millimetres.
    QPointF transformPoint(QPointF position) const;

protected:
    void onContourStart() override { initStringBuffer(); }
    void onContourEnd() override { pendingPowerSpeed = true; }

private:
    void writePowerSpeed(std::string& out);
};

}  // namespace kx
