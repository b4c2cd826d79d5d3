/*
 * Draws a divider of a given thickness and colour that is fixed across its axis and expands along
 * it.
 */
#include "ui_kit/view/line.h"

#include <QPainter>
#include <cmath>

namespace kx {

Line::Line(Qt::Orientation axis, double thickness, QColor lineColor, QWidget* parent)
    : QWidget(parent), axis_(axis), thickness_(thickness), lineColor_(lineColor) {
    // Rounded up so that a fractional thickness fits in whole pixels: 1.5 reserves 2.
    const int t = int(std::ceil(thickness_));
    if (axis_ == Qt::Horizontal) {
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setFixedHeight(t);
    } else {
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
        setFixedWidth(t);
    }
}

QSize Line::sizeHint() const {
    const int t = int(std::ceil(thickness_));
    return axis_ == Qt::Horizontal ? QSize(0, t) : QSize(t, 0);
}

void Line::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(lineColor_, thickness_, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    // Round caps reach half the thickness past each end point, so the ends are pulled in by that
    // much. At thickness 1 and width 100 the line runs from 0.5 to 99.5 and its caps stay inside
    // the widget.
    const double h = thickness_ / 2;
    if (axis_ == Qt::Horizontal)
        p.drawLine(QPointF(h, h), QPointF(width() - h, h));
    else
        p.drawLine(QPointF(h, h), QPointF(h, height() - h));
}

}  // namespace kx
