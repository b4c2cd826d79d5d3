/*
 * Turns an element record into the outline it draws. createPathFromBean converts the record's
 * millimetres to pixels, sets up a box with its corner at 0,0 and picks a builder by kind:
 * rectangles, ovals, polygons, lines and stars are computed here, while path, heart and G-code
 * texts go through the readers in the services. createShapeElementBean makes records that the same
 * function can later draw.
 */
#include "project/shape/path_from_bean.h"

#include <QRectF>
#include <algorithm>
#include <cmath>
#include <numbers>

namespace kx {

namespace {

struct ShapeBox {
    double w;
    double h;
    double cx;
    double cy;
};

// The corners 0 .. count-1 joined in order and closed.
template <typename Corner>
QPainterPath closedPolyline(qint64 count, Corner corner) {
    QPainterPath path;
    for (qint64 i = 0; i < count; ++i) {
        if (i == 0) {
            path.moveTo(corner(i));
        } else {
            path.lineTo(corner(i));
        }
    }
    path.closeSubpath();
    return path;
}

QPainterPath roundedRectangle(const ShapeBox& box, double rx, double ry) {
    QPainterPath path;
    const QRectF rect(0, 0, box.w, box.h);
    rx = std::max(rx, 0.0);
    ry = std::max(ry, 0.0);
    // One zero radius is enough for sharp corners, and the division below needs both above zero.
    if (rx <= 0 || ry <= 0) {
        path.addRect(rect);
        return path;
    }
    // Radii that do not fit are shrunk together, keeping the corners' proportions, as a rounded
    // rectangle is drawn everywhere else in the program.
    const double fit = std::min({1.0, std::abs(box.w) / (2 * rx), std::abs(box.h) / (2 * ry)});
    // A 10 by 4 box with radii 4 and 4 gives a fit of min(1, 10/8, 4/8) = 0.5, so both radii
    // become 2.
    path.addRoundedRect(rect, rx * fit, ry * fit, Qt::AbsoluteSize);
    return path;
}

// Fewer than 3 sides are drawn as a triangle. The start angle puts a flat side at the bottom, as y
// grows downwards: 3 sides start at 150 degrees and go on to 270 (the top) and 30.
QPainterPath polygon(const ShapeBox& box, qint64 side) {
    const double n = static_cast<double>(std::clamp<qint64>(side, 3, kMaxShapeCorners));
    const double r = std::min(box.cx, box.cy);
    const double start = std::numbers::pi - ((n - 2) * 180 / n / 2) * std::numbers::pi / 180;
    return closedPolyline(static_cast<qint64>(n), [&](qint64 i) {
        const double a = start + static_cast<double>(i) * 2 * std::numbers::pi / n;
        return QPointF(box.cx + r * std::cos(a), box.cy + r * std::sin(a));
    });
}

std::optional<QPainterPath> star(const ShapeBox& box, qint64 side, qint64 depth) {
    // No points means a division by zero, and a negative count has no star to draw: either would
    // give a path of NaN or nothing at all, so the element gets no path rather than an empty one.
    if (side < 1) return std::nullopt;
    const qint64 n = std::min(side, kMaxShapeCorners);
    const double outer = std::min(box.w, box.h) / 2;
    // Depth is the percentage taken off the outer radius: 40 leaves the inner corners at 0.6 of
    // it, and 0 makes both radii equal.
    const double inner = outer * (1 - static_cast<double>(depth) / 100);
    // Inner and outer corners alternate, half a step apart, and the last of the 2n + 1 repeats the
    // first. With 5 points, corner 5 is an outer one at 270 degrees, so the star points up.
    return closedPolyline(2 * n + 1, [&](qint64 i) {
        const double b =
            std::numbers::pi / 2 + static_cast<double>(i) * std::numbers::pi / static_cast<double>(n);
        const double d = i % 2 == 0 ? inner : outer;
        return QPointF(box.cx + d * std::cos(b), box.cy + d * std::sin(b));
    });
}

std::optional<QPainterPath> fromText(
    const std::optional<QString>& text,
    const std::function<std::optional<QPainterPath>(const QString&)>& reader) {
    // An empty text still goes to the reader, which decides whether it yields a path.
    if (!text || !reader) return std::nullopt;
    return reader(*text);
}

}  // namespace

std::optional<QPainterPath> createPathFromBean(const ElementBean* bean, const ShapePathServices& services) {
    if (bean == nullptr) return std::nullopt;
    // A missing size counts as 0. toDpFromMm must be set, since unlike the text readers it is
    // called without a check.
    const auto toDp = [&](const std::optional<double>& mm) { return mm ? services.toDpFromMm(*mm) : 0.0; };
    const double w = toDp(bean->width);
    const double h = toDp(bean->height);
    const ShapeBox box{w, h, w / 2, h / 2};

    switch (bean->mtype) {
        case ElementKind::path:
            return fromText(bean->path, services.svgPathToPath);
        case ElementKind::rectangle:
            return roundedRectangle(box, toDp(bean->rx), toDp(bean->ry));
        case ElementKind::oval: {
            QPainterPath path;
            path.addEllipse(QRectF(0, 0, w, h));
            return path;
        }
        case ElementKind::polygon:
            return polygon(box, bean->side);
        case ElementKind::line: {
            QPainterPath path;
            // The line lies on the bottom edge of its box, so the height only sets its y.
            path.moveTo(1, h);
            path.lineTo(w, h);
            return path;
        }
        case ElementKind::pentagram:
            return star(box, bean->side, bean->depth);
        case ElementKind::heart:
            return fromText(QString::fromLatin1(kHeartSvgPathData), services.svgPathToPath);
        case ElementKind::gcode:
            return fromText(bean->data, services.gcodeToPath);
        default:
            return std::nullopt;
    }
}

// The kind is not checked. The side count is stored for every kind, but only polygons and stars
// draw by it.
ElementBean createShapeElementBean(qint64 kind, qint64 side) {
    ElementBean bean;
    bean.mtype = kind;
    bean.width = 10.0;
    bean.height = kind == ElementKind::line ? 1.0 : 10.0;
    bean.rx = 0.0;
    bean.ry = 0.0;
    bean.side = side;
    bean.depth = 40;
    return bean;
}

}  // namespace kx
