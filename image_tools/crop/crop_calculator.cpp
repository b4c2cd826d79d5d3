/*
 * Computes where the crop area starts and how drags change it, with no state of its own. Each
 * corner move first limits the two moving edges by the picture and by kMinSize, and then, if a
 * ratio is given, hands the result to applyRatio, which derives one side from the other. Callers
 * store the returned rectangle and pass it in again with the next delta.
 */
#include "image_tools/crop/crop_calculator.h"

#include <algorithm>
#include <cmath>

namespace kx {

namespace {

QRectF centred(QSizeF viewport, double w, double h) {
    return QRectF((viewport.width() - w) / 2, (viewport.height() - h) / 2, w, h);
}

enum class Corner { topLeft, topRight, bottomLeft, bottomRight };

// Rebuilds the rectangle from its fixed corner (the one opposite the moving corner) with the ratio
// applied; the edges have already been limited.
QRectF applyRatio(const QRectF& limited, const QRectF& i, Corner corner, double dx, double dy, double a) {
    const bool movesLeft = corner == Corner::topLeft || corner == Corner::bottomLeft;
    const bool movesTop = corner == Corner::topLeft || corner == Corner::topRight;
    const double fixedX = movesLeft ? limited.right() : limited.left();
    const double fixedY = movesTop ? limited.bottom() : limited.top();
    double w;
    double h;
    // The side dragged further leads, judged by the raw deltas; a tie goes to the height. With a =
    // 2 and a limited width of 200 the height becomes 100, but if only 80 is left up to the
    // picture's edge, the height is cut to 80 and the width follows as 160.
    if (std::abs(dx) > std::abs(dy)) {
        w = limited.width();
        h = w / a;
        const double room = movesTop ? fixedY - i.top() : i.bottom() - fixedY;
        if (h > room) {
            h = room;
            w = h * a;
        }
    } else {
        h = limited.height();
        w = h * a;
        const double room = movesLeft ? fixedX - i.left() : i.right() - fixedX;
        if (w > room) {
            w = room;
            h = w / a;
        }
    }
    const double left = movesLeft ? fixedX - w : fixedX;
    const double top = movesTop ? fixedY - h : fixedY;
    return QRectF(left, top, w, h);
}

}  // namespace

QRectF HorizontalCalculator::initialCropRect(QSizeF viewport, const QRectF& i, double a, double s) const {
    const double r = i.width() / i.height();
    // An area narrower in proportion than the picture is bound by the picture's height, otherwise
    // by its width. For a picture shown 800 x 200 with s = 0.5, a = 1 gives 100 x 100 and a = 5
    // gives 400 x 80.
    if (a < r) return centred(viewport, i.height() * a * s, i.height() * s);
    return centred(viewport, viewport.width() * s, viewport.width() / a * s);
}

QRectF VerticalCalculator::initialCropRect(QSizeF viewport, const QRectF& i, double a, double s) const {
    const double r = i.width() / i.height();
    // Here the viewport's height stands for the picture's, which holds when the picture is fitted
    // to that height. At 400 high with a = 1 and s = 0.5 the area is 200 x 200.
    if (a <= r) return centred(viewport, viewport.height() * a * s, viewport.height() * s);
    return centred(viewport, i.width() * s, i.width() / a * s);
}

QRectF Calculator::moveTopLeft(const QRectF& c, const QRectF& i, double dx, double dy,
                               std::optional<double> ratio) const {
    QRectF r = c;
    // setLeft leaves the right edge in place and changes the width. For an area from 100 to 300,
    // dx = 250 would give 350 but stops at 260, which keeps 40 units.
    r.setLeft(std::max(i.left(), std::min(c.left() + dx, c.right() - kMinSize)));
    r.setTop(std::min(std::max(c.top() + dy, i.top()), c.bottom() - kMinSize));
    return ratio ? applyRatio(r, i, Corner::topLeft, dx, dy, *ratio) : r;
}

QRectF Calculator::moveTopRight(const QRectF& c, const QRectF& i, double dx, double dy,
                                std::optional<double> ratio) const {
    QRectF r = c;
    r.setRight(std::max(std::min(c.right() + dx, i.right()), c.left() + kMinSize));
    r.setTop(std::min(std::max(c.top() + dy, i.top()), c.bottom() - kMinSize));
    return ratio ? applyRatio(r, i, Corner::topRight, dx, dy, *ratio) : r;
}

QRectF Calculator::moveBottomLeft(const QRectF& c, const QRectF& i, double dx, double dy,
                                  std::optional<double> ratio) const {
    QRectF r = c;
    r.setLeft(std::max(i.left(), std::min(c.left() + dx, c.right() - kMinSize)));
    r.setBottom(std::max(std::min(c.bottom() + dy, i.bottom()), c.top() + kMinSize));
    return ratio ? applyRatio(r, i, Corner::bottomLeft, dx, dy, *ratio) : r;
}

QRectF Calculator::moveBottomRight(const QRectF& c, const QRectF& i, double dx, double dy,
                                   std::optional<double> ratio) const {
    QRectF r = c;
    r.setRight(std::min(i.right(), std::max(c.right() + dx, c.left() + kMinSize)));
    r.setBottom(std::max(std::min(c.bottom() + dy, i.bottom()), c.top() + kMinSize));
    return ratio ? applyRatio(r, i, Corner::bottomRight, dx, dy, *ratio) : r;
}

QRectF Calculator::moveRect(const QRectF& c, const QRectF& i, double dx, double dy) const {
    if (c.left() + dx < i.left()) dx = i.left() - c.left();
    // The delta is shortened instead of the area: with right edges at 300 and 400, a dx of 150
    // becomes 100.
    if (c.right() + dx > i.right()) dx = i.right() - c.right();
    if (c.top() + dy < i.top()) dy = i.top() - c.top();
    if (c.bottom() + dy > i.bottom()) dy = i.bottom() - c.bottom();
    return c.translated(dx, dy);
}

}  // namespace kx
