/*
 * Does the shape arithmetic of a merge and keeps its operands filled even-odd. They come in
 * through toMirroredFrame or fromOutlineText, are joined step by step in combine, and leave
 * through toCanvasResult, where writing the path once more undoes the mirroring.
 */
#include "design/editing/path_merge.h"

#include "canvas/vector/svg_path_data_parser.h"
#include "canvas/vector/vector_path_ex.h"

namespace kx::PathMergeEx {

QPainterPath toMirroredFrame(const QPainterPath& canvasPath) {
    const std::optional<QString> text = VectorPathEx::toSvgPathString(canvasPath);
    // A path the writer gives no text for becomes an empty operand.
    QPainterPath path = text ? SvgStringEx::toUiPath(*text) : QPainterPath();
    path.setFillRule(Qt::OddEvenFill);
    return path;
}

QPainterPath fromOutlineText(const QString& pathData) {
    QPainterPath path = SvgStringEx::toUiPath(pathData);
    path.setFillRule(Qt::OddEvenFill);
    return path;
}

QPainterPath combine(const QPainterPath& result, const QPainterPath& path, MergeOperation operation) {
    QPainterPath combined;
    switch (operation) {
        case MergeOperation::unionMerge:
            combined = result.united(path);
            break;
        case MergeOperation::difference:
            combined = result.subtracted(path);
            break;
        case MergeOperation::intersect:
            combined = result.intersected(path);
            break;
        case MergeOperation::xorMerge:
            // Exclusive or is built from the two differences: spans 0 to 10 and 6 to 14 leave 0 to
            // 6 and 10 to 14.
            combined = result.subtracted(path).united(path.subtracted(result));
            break;
    }
    combined.setFillRule(Qt::OddEvenFill);
    return combined;
}

std::optional<CanvasResult> toCanvasResult(const QPainterPath& mirrored) {
    // Boolean operations leave degenerate contours (a shared edge, a touching point) behind; a
    // result without area is no shape.
    const QRectF extent = mirrored.boundingRect();
    if (mirrored.isEmpty() || extent.width() <= 0 || extent.height() <= 0) return std::nullopt;
    const std::optional<QString> text = VectorPathEx::toSvgPathString(mirrored);
    if (!text || text->isEmpty()) return std::nullopt;
    // Measured on the written text, not on mirrored: a shape at y 70 to 80 there lies at 20 to 30
    // on the canvas.
    const QRectF bounds = SvgStringEx::toUiPath(*text).boundingRect();
    return CanvasResult{*text, bounds};
}

}  // namespace kx::PathMergeEx
