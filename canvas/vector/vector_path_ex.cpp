/*
 * Connects path sampling to the text writers and returns what they wrote. handleVectorPath passes
 * each sample on to the writer, which does its own merging and formatting; the other functions
 * only set up the writer and collect its buffer.
 */
#include "canvas/vector/vector_path_ex.h"

#include "canvas/vector/gcode_write_handle.h"
#include "canvas/vector/svg_write_handle.h"
#include "foundation/geometry/path_ex.h"

namespace kx {

namespace VectorPathEx {

void handleVectorPath(const QPainterPath& path, VectorWriteMixin& writer) {
    PathEx::eachPathMetrics(
        path,
        [&writer](int, double ratio, int contour, const QPointF& position, double angle, bool) {
            writer.appendPoint(contour, position, ratio, angle);
        },
        writer.sampleStep);
}

std::optional<QString> toVectorString(const QPainterPath& path, VectorWriteMixin& writer) {
    handleVectorPath(path, writer);
    // Nothing here empties the buffer, so a writer used again returns the text of its earlier
    // paths too.
    return writer.getVectorString();
}

std::optional<QString> toSvgPathString(const QPainterPath& path) {
    SvgWriteHandle writer;
    return toVectorString(path, writer);
}

}  // namespace VectorPathEx

namespace VectorListPathEx {

std::optional<QString> toGCodeString(const std::vector<QPainterPath>& paths, GCodeWriteHandle& handle,
                                     const QString& header, std::optional<int> power,
                                     std::optional<int> speed) {
    if (paths.empty()) return std::nullopt;
    std::string result = header.toStdString();
    handle.power = power;
    handle.speed = speed;
    for (const QPainterPath& path : paths) {
        // The previous path's text is already in the result; a fresh buffer keeps it from being
        // added twice.
        handle.textBuffer = std::string();
        VectorPathEx::handleVectorPath(path, handle);
        if (handle.textBuffer && !handle.textBuffer->empty()) result += *handle.textBuffer;
    }
    return QString::fromStdString(result);
}

}  // namespace VectorListPathEx

}  // namespace kx
