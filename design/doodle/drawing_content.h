#pragma once

#include <QColor>
#include <QPainter>
#include <QPainterPath>
#include <QPointF>
#include <QSizeF>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <optional>

namespace kx {

// The stroke a drawing content is painted with, given by the board when drawing starts.
struct DrawPaint {
    QColor color{0xFF785900u};
    double strokeWidth = 4;

    QPen pen() const;
    nlohmann::ordered_json toJson() const;
};

// A point in the board's JSON form.
nlohmann::ordered_json pointJson(const QPointF& point);

// One thing drawn on the drawing board. The board calls startDraw where a drag begins, drawing
// with every later point, and draw whenever it paints; copy gives a fresh, empty content of the
// same tool for the next drag.
class DrawingContent {
public:
    virtual ~DrawingContent() = default;

    virtual void startDraw(const QPointF& point) = 0;
    virtual void drawing(const QPointF& point) = 0;
    virtual void draw(QPainter& painter, const QSizeF& size, bool deeper) const = 0;
    virtual std::unique_ptr<DrawingContent> copy() const = 0;
    virtual nlohmann::ordered_json toContentJson() const = 0;

    std::optional<DrawPaint> paint;
};

// Freehand pen.
class SimpleLine : public DrawingContent {
public:
    void startDraw(const QPointF& point) override;
    void drawing(const QPointF& point) override;
    void draw(QPainter& painter, const QSizeF& size, bool deeper) const override;
    std::unique_ptr<DrawingContent> copy() const override { return std::make_unique<SimpleLine>(); }
    nlohmann::ordered_json toContentJson() const override;

protected:
    QPainterPath path_;
};

// Rubs out what lies under its freehand track.
class Eraser : public SimpleLine {
public:
    void draw(QPainter& painter, const QSizeF& size, bool deeper) const override;
    std::unique_ptr<DrawingContent> copy() const override { return std::make_unique<Eraser>(); }
};

// A straight line from the drag's start to the current point.
class StraightLine : public DrawingContent {
public:
    void startDraw(const QPointF& point) override;
    void drawing(const QPointF& point) override { endPoint = point; }
    void draw(QPainter& painter, const QSizeF& size, bool deeper) const override;
    std::unique_ptr<DrawingContent> copy() const override { return std::make_unique<StraightLine>(); }
    nlohmann::ordered_json toContentJson() const override;

    QPointF startPoint;
    QPointF endPoint;
};

// The rectangle spanned by the drag.
class RectangleContent : public StraightLine {
public:
    void draw(QPainter& painter, const QSizeF& size, bool deeper) const override;
    std::unique_ptr<DrawingContent> copy() const override { return std::make_unique<RectangleContent>(); }
};

// The ellipse inside the rectangle spanned by the drag.
class Circle : public StraightLine {
public:
    void draw(QPainter& painter, const QSizeF& size, bool deeper) const override;
    std::unique_ptr<DrawingContent> copy() const override { return std::make_unique<Circle>(); }
};

}  // namespace kx
