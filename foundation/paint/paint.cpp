/*
 * Turns a Paint value into QPainter settings and back up parts of it around a callback. brush()
 * settles the colour source, pen() builds on it, and applyTo() picks one of the two by style.
 */
#include "foundation/paint/paint.h"

namespace kx {

// A shader wins over the colour, and inversion doesn't touch it. Inverting (10, 20, 30) gives
// (245, 235, 225) with the alpha kept.
QBrush Paint::brush() const {
    QColor c = color;
    if (invertColors) c = QColor::fromRgb(255 - c.red(), 255 - c.green(), 255 - c.blue(), c.alpha());
    return shader ? *shader : QBrush(c);
}

QPen Paint::pen() const {
    QPen p(brush(), strokeWidth, Qt::SolidLine, strokeCap, strokeJoin);
    p.setMiterLimit(strokeMiterLimit);
    // A width of 0 is a hairline, one device pixel wide, as QPen's 0 is.
    return p;
}

void Paint::applyTo(QPainter& painter) const {
    // The unused half is switched off explicitly, otherwise a pen or brush left on the painter
    // would draw as well.
    if (style == PaintingStyle::fill) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(brush());
    } else {
        painter.setPen(pen());
        painter.setBrush(Qt::NoBrush);
    }
    painter.setRenderHint(QPainter::Antialiasing, isAntiAlias);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, filterQuality != FilterQuality::none);
    painter.setCompositionMode(blendMode);
}

namespace PaintEx {

void withSavePaint(Paint& paint, const std::function<void()>& action) {
    struct Restore {
        Paint& paint;
        QColor color;
        PaintingStyle style;
        double width;
        Qt::PenCapStyle cap;
        Qt::PenJoinStyle join;
        // Only these five attributes are put back; a change the action makes to another one, such
        // as shader or blendMode, stays.
        ~Restore() {
            paint.color = color;
            paint.style = style;
            paint.strokeWidth = width;
            paint.strokeCap = cap;
            paint.strokeJoin = join;
        }
    } restore{paint, paint.color, paint.style, paint.strokeWidth, paint.strokeCap, paint.strokeJoin};
    action();
}

void setFrom(Paint& paint, const Paint& other) {
    paint = other;
}

}  // namespace PaintEx

}  // namespace kx
