/*
 * Derives a triangle's three corners from the fixed start and the latest drag point, then strokes
 * them as one closed path.
 */
#include "design/doodle/triangle.h"

#include <QPainterPath>
#include <nlohmann/json.hpp>

namespace kx {

void Triangle::startDraw(const QPointF& point) {
    startPoint = point;
}

void Triangle::drawing(const QPointF& point) {
    // A drag from (10, 10) to (50, 40) gives the apex A (30, 10) and the base from B (10, 40) to C
    // (50, 40). Dragging upwards puts the base above the apex.
    A = QPointF(startPoint.x() + (point.x() - startPoint.x()) / 2, startPoint.y());
    B = QPointF(startPoint.x(), point.y());
    C = point;
}

void Triangle::draw(QPainter& painter, const QSizeF&, bool) const {
    QPainterPath path(A);
    path.lineTo(B);
    path.lineTo(C);
    path.closeSubpath();
    painter.strokePath(path, paint.value_or(DrawPaint{}).pen());
}

std::unique_ptr<DrawingContent> Triangle::copy() const {
    return std::make_unique<Triangle>();
}

nlohmann::ordered_json Triangle::toContentJson() const {
    return {{"startPoint", pointJson(startPoint)},
            {"A", pointJson(A)},
            {"B", pointJson(B)},
            {"C", pointJson(C)},
            {"paint", paint ? paint->toJson() : nlohmann::ordered_json()}};
}

}  // namespace kx
