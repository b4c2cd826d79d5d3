#pragma once

#include <QPainterPath>
#include <QString>
#include <optional>
#include <vector>

namespace kx {

class VectorWriteMixin;
class GCodeWriteHandle;

namespace VectorPathEx {

// Samples every contour of the path at the writer's step and feeds the writer.
void handleVectorPath(const QPainterPath& path, VectorWriteMixin& writer);
std::optional<QString> toVectorString(const QPainterPath& path, VectorWriteMixin& writer);
// SVG path data of the path (y written as 100 − y); none for a path without contours.
std::optional<QString> toSvgPathString(const QPainterPath& path);

}  // namespace VectorPathEx

namespace VectorListPathEx {

// G-code of the paths after `header`; none for no paths. Each path gets a fresh buffer on the handle;
// the pending power and speed carry over, so every contour opens with a G0 and a G1 that carries them.
std::optional<QString> toGCodeString(const std::vector<QPainterPath>& paths, GCodeWriteHandle& handle,
                                     const QString& header, std::optional<int> power,
                                     std::optional<int> speed);

}  // namespace VectorListPathEx

}  // namespace kx
