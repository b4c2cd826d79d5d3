#pragma once

#include <QPainterPath>
#include <optional>

namespace kx {

// The boolean operations of the merge dialog; difference keeps the first shape minus the second.
enum class MergeOperation { unionMerge, difference, intersect, xorMerge };

// The path arithmetic of the merge, apart from the canvas. Operands are combined in the frame that
// the SVG path writer produces (y mirrored about 50), which is also the frame the native outline
// answers in, so paths and traced texts meet in one place.
namespace PathMergeEx {

// A canvas path written and read back through the SVG path writer, filled even-odd.
QPainterPath toMirroredFrame(const QPainterPath& canvasPath);
// Path data text of the native outline, filled even-odd (already in the mirrored frame).
QPainterPath fromOutlineText(const QString& pathData);
QPainterPath combine(const QPainterPath& result, const QPainterPath& path, MergeOperation operation);
// The result back in canvas coordinates as the writer's path data, with its bounds there; none for
// a result without area or contours.
struct CanvasResult {
    QString pathData;
    QRectF bounds;
};
std::optional<CanvasResult> toCanvasResult(const QPainterPath& mirrored);

}  // namespace PathMergeEx

}  // namespace kx
