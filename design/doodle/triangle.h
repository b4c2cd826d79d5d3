#pragma once

#include "design/doodle/drawing_content.h"

namespace kx {

// The doodle page's own tool: an isosceles triangle whose base runs along the row where the
// drag ends and whose apex sits above (or below) the middle of that base, on the starting row.
class Triangle : public DrawingContent {
public:
    void startDraw(const QPointF& point) override;
    void drawing(const QPointF& point) override;
    void draw(QPainter& painter, const QSizeF& size, bool deeper) const override;
    std::unique_ptr<DrawingContent> copy() const override;
    nlohmann::ordered_json toContentJson() const override;

    QPointF startPoint;
    QPointF A;
    QPointF B;
    QPointF C;
};

}  // namespace kx
