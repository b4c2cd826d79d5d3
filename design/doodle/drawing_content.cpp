/*
 * Holds the strokes and shapes a drag can leave on the board. The controller feeds points into
 * startDraw and then drawing, after which draw can be repeated at every paint. The pen and the
 * eraser gather a growing path, while the line, rectangle and ellipse keep just two end points and
 * share the line's JSON form.
 */
#include "design/doodle/drawing_content.h"

#include <QPainterPath>
#include <nlohmann/json.hpp>

namespace kx {

QPen DrawPaint::pen() const {
    return QPen(color, strokeWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

nlohmann::ordered_json DrawPaint::toJson() const {
    return {{"color", color.rgba()}, {"strokeWidth", strokeWidth}, {"style", "stroke"}};
}

nlohmann::ordered_json pointJson(const QPointF& point) {
    return {{"dx", point.x()}, {"dy", point.y()}};
}

namespace {

// A content without a paint is drawn with the default DrawPaint rather than not at all.
QPen penOf(const std::optional<DrawPaint>& paint) {
    return paint.value_or(DrawPaint{}).pen();
}

// A missing paint becomes JSON null, so the "paint" key is still written.
nlohmann::ordered_json paintJson(const std::optional<DrawPaint>& paint) {
    return paint ? paint->toJson() : nlohmann::ordered_json();
}

}  // namespace

void SimpleLine::startDraw(const QPointF& point) {
    path_ = QPainterPath(point);
}

void SimpleLine::drawing(const QPointF& point) {
    path_.lineTo(point);
}

void SimpleLine::draw(QPainter& painter, const QSizeF&, bool) const {
    painter.strokePath(path_, penOf(paint));
}

nlohmann::ordered_json SimpleLine::toContentJson() const {
    nlohmann::ordered_json points = nlohmann::ordered_json::array();
    // The start is the path's first element, so a start and three further distinct points give
    // four entries.
    for (int i = 0; i < path_.elementCount(); ++i) points.push_back(pointJson(path_.elementAt(i)));
    return {{"path", points}, {"paint", paintJson(paint)}};
}

void Eraser::draw(QPainter& painter, const QSizeF& size, bool deeper) const {
    painter.save();
    // Clear ignores the pen's colour and makes covered pixels transparent, so it affects only what
    // was painted before it.
    painter.setCompositionMode(QPainter::CompositionMode_Clear);
    SimpleLine::draw(painter, size, deeper);
    painter.restore();
}

void StraightLine::startDraw(const QPointF& point) {
    startPoint = point;
    endPoint = point;
}

void StraightLine::draw(QPainter& painter, const QSizeF&, bool) const {
    painter.setPen(penOf(paint));
    painter.drawLine(startPoint, endPoint);
}

nlohmann::ordered_json StraightLine::toContentJson() const {
    return {{"startPoint", pointJson(startPoint)},
            {"endPoint", pointJson(endPoint)},
            {"paint", paintJson(paint)}};
}

void RectangleContent::draw(QPainter& painter, const QSizeF&, bool) const {
    painter.setPen(penOf(paint));
    painter.setBrush(Qt::NoBrush);
    // A drag from (50, 40) to (10, 20) has negative sides; normalizing gives a 40 by 20 rectangle
    // at (10, 20).
    painter.drawRect(QRectF(startPoint, endPoint).normalized());
}

void Circle::draw(QPainter& painter, const QSizeF&, bool) const {
    painter.setPen(penOf(paint));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(QRectF(startPoint, endPoint).normalized());
}

}  // namespace kx
