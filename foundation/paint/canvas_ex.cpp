/*
 * Runs drawing callbacks on a QPainter inside a saved state, a transform, a clip or an offscreen
 * layer, and records or renders callbacks into pictures and images. The scoped helpers build on
 * one another: rotation and scale go through withPivot, and it, like the matrix and clip helpers,
 * goes through withSave, whose guard restores the painter. Source-to-destination drawing combines
 * withMatrix with withSaveLayer when a tint is asked for. Everything runs synchronously on the
 * calling thread, the future-returning function included, so an action may capture its caller's
 * locals by reference.
 */
#include "foundation/paint/canvas_ex.h"

#include <QPaintDevice>
#include <cmath>
#include <numbers>

#include "foundation/geometry/matrix4_ex.h"
#include "foundation/geometry/rect_ex.h"

namespace kx {

namespace CanvasEx {

namespace {

// Calls restore() from the destructor, so that the painter's state stack stays balanced when an
// action throws. Create it straight after the matching save(), since it restores whatever was
// saved last.
struct RestoreOnExit {
    QPainter& canvas;
    ~RestoreOnExit() { canvas.restore(); }
};

}  // namespace

void withSave(QPainter& canvas, const DrawAction& action) {
    canvas.save();
    RestoreOnExit restore{canvas};
    action(canvas);
}

// The action draws into an image of the device's size, which is then laid over the canvas in one
// step. The filter therefore sees only what the action drew, not what the canvas already holds.
void withSaveLayer(QPainter& canvas, const DrawAction& action, const std::optional<ColorFilter>& filter) {
    QPaintDevice* device = canvas.device();
    const double dpr = device ? device->devicePixelRatioF() : 1.0;
    // Rounded up so that a fractional last pixel is still covered: a widget 401 units wide at a
    // ratio of 1.5 gives 601.5, so 602 pixels.
    const int width = device ? int(std::ceil(device->width() * dpr)) : 0;
    const int height = device ? int(std::ceil(device->height() * dpr)) : 0;
    if (width <= 0 || height <= 0) {
        // A device without a size (a picture being recorded) has nothing to size a layer by.
        withSave(canvas, action);
        return;
    }
    QImage layer(width, height, QImage::Format_ARGB32_Premultiplied);
    layer.setDevicePixelRatio(dpr);
    layer.fill(Qt::transparent);
    {
        // The inner scope ends this painter before the layer is drawn onto the canvas.
        QPainter lp(&layer);
        lp.setRenderHints(canvas.renderHints());
        lp.setPen(canvas.pen());
        lp.setBrush(canvas.brush());
        lp.setFont(canvas.font());
        // The transform has to be set before the clip, because clipPath() is given in logical
        // coordinates and setClipPath() reads it under the transform in force.
        lp.setTransform(canvas.transform());
        if (canvas.hasClipping()) lp.setClipPath(canvas.clipPath());
        action(lp);
        if (filter) {
            // The fill must reach every pixel of the layer, so the action's transform and clip are
            // dropped first. With SourceIn the colour stays only where the layer already has
            // alpha. The rectangle is in logical units, hence the division by dpr.
            lp.resetTransform();
            lp.setClipping(false);
            lp.setCompositionMode(filter->mode);
            lp.fillRect(QRectF(0, 0, width / dpr, height / dpr), filter->color);
        }
    }
    canvas.save();
    RestoreOnExit restore{canvas};
    // The layer's contents were already placed by the canvas's transform; keeping it here would
    // apply it twice. The canvas's clip stays in force.
    canvas.resetTransform();
    canvas.setCompositionMode(QPainter::CompositionMode_SourceOver);
    canvas.setOpacity(1);
    canvas.drawImage(QPointF(0, 0), layer);
}

void withTranslate(QPainter& canvas, double dx, double dy, const DrawAction& action) {
    if (dx == 0 && dy == 0) {
        action(canvas);
        return;
    }
    withSave(canvas, [&](QPainter& c) {
        c.translate(dx, dy);
        action(c);
    });
}

void withOffset(QPainter& canvas, const QPointF& offset, const DrawAction& action) {
    withTranslate(canvas, offset.x(), offset.y(), action);
}

void withMatrix(QPainter& canvas, const std::optional<Matrix4>& matrix, const DrawAction& action) {
    if (!matrix) {
        action(canvas);
        return;
    }
    withSave(canvas, [&](QPainter& c) {
        // The true combines the matrix with the current transform instead of replacing it, so
        // nested calls add up.
        c.setTransform(matrix->toTransform(), true);
        action(c);
    });
}

void withClipRect(QPainter& canvas, const QRectF& rect, const DrawAction& action) {
    if (RectEx::isEmpty(rect)) {
        action(canvas);
        return;
    }
    // A plain clip keeps everything outside the rectangle untouched, which is all the clip is
    // for; a full-size layer per clipped element would cost an image allocation each time.
    withSave(canvas, [&](QPainter& c) {
        c.setClipRect(rect, Qt::IntersectClip);
        action(c);
    });
}

// Moves the origin to the pivot, transforms, then moves it back, so the pivot itself stays put.
// Scaling by 2 around (10, 10) keeps (10, 10) in place and sends (15, 10) to (20, 10). An anchor
// overrides pivotX and pivotY.
void withPivot(QPainter& canvas, const DrawAction& transform, const DrawAction& draw,
               std::optional<QPointF> anchor, double pivotX, double pivotY) {
    if (anchor) {
        pivotX = anchor->x();
        pivotY = anchor->y();
    }
    withSave(canvas, [&](QPainter& c) {
        if (pivotX == 0 && pivotY == 0) {
            transform(c);
        } else {
            // QPainter applies the latest transform call to the coordinates first, so a point is
            // shifted by the negative pivot, then transformed, then shifted back.
            c.translate(pivotX, pivotY);
            transform(c);
            c.translate(-pivotX, -pivotY);
        }
        draw(c);
    });
}

void withRotateRadians(QPainter& canvas, const DrawAction& action, std::optional<QPointF> anchor,
                       double radians, double pivotX, double pivotY) {
    if (radians == 0) {
        action(canvas);
        return;
    }
    withPivot(
        canvas, [&](QPainter& c) { c.setTransform(Matrix4::rotationZ(radians).toTransform(), true); }, action,
        anchor, pivotX, pivotY);
}

void withRotate(QPainter& canvas, double degrees, const DrawAction& action, std::optional<QPointF> anchor,
                double pivotX, double pivotY) {
    // Degrees become radians here, 90 giving π/2, and the no-rotation shortcut is left to
    // withRotateRadians.
    withRotateRadians(canvas, action, anchor, degrees * std::numbers::pi / 180, pivotX, pivotY);
}

void withScale(QPainter& canvas, const DrawAction& action, std::optional<QPointF> anchor, double sx,
               double sy) {
    if (sx == 1 && sy == 1) {
        action(canvas);
        return;
    }
    // No pivot numbers are passed, so without an anchor the scale is around the painter's current
    // origin.
    withPivot(
        canvas, [&](QPainter& c) { c.scale(sx, sy); }, action, anchor);
}

void drawInRect(QPainter& canvas, const QRectF& dst, const std::optional<QRectF>& src,
                const DrawAction& action, std::optional<QColor> tintColor,
                std::optional<QMarginsF> dstPadding) {
    if (!src) {
        action(canvas);
        return;
    }
    // No size to scale from: the scale would be infinite.
    if (!(src->width() != 0 && src->height() != 0)) return;
    std::optional<ColorFilter> filter;
    if (tintColor) filter = ColorEx::toColorFilter(*tintColor);

    // The source's size centred on the destination: a 40 × 20 source in a destination of (0, 0,
    // 100, 100) is placed at (30, 40, 40, 20).
    const QRectF placed(dst.center() - QPointF(src->width() / 2, src->height() / 2), src->size());
    const QMarginsF padding = dstPadding.value_or(QMarginsF());
    const double left = placed.left() + padding.left();
    const double top = placed.top() + padding.top();
    // With a padding of 5 on each side, the example's (30, 40, 40, 20) becomes (35, 45, 30, 10).
    // The two axes then scale by 30 / 40 = 0.75 and 10 / 20 = 0.5, so even padding can change the
    // proportions.
    const double width = placed.width() - (padding.left() + padding.right());
    const double height = placed.height() - (padding.top() + padding.bottom());

    // The translation is the distance from the source's corner to the padded corner, and the scale
    // is given that same source corner as its anchor, so a source that doesn't start at (0, 0) is
    // handled too.
    Matrix4 m = Matrix4::translation(left - src->left(), top - src->top());
    Matrix4Ex::scaleBy(m, width / src->width(), height / src->height(), src->topLeft());
    withMatrix(canvas, m, [&](QPainter& c) {
        // A tint needs the layer: a SourceIn fill straight on the canvas would recolour what was
        // painted there earlier.
        if (filter)
            withSaveLayer(c, action, filter);
        else
            action(c);
    });
}

void drawPictureInRect(QPainter& canvas, const QPicture* picture, const QRectF& dst,
                       std::optional<QMarginsF> padding, std::optional<QSizeF> srcSize) {
    if (!picture) return;
    // Without a source size drawInRect runs the action as it is: the picture appears at the
    // painter's origin in its own colours, and dst, padding and the white tint have no effect.
    std::optional<QRectF> src;
    if (srcSize) src = QRectF(QPointF(0, 0), *srcSize);
    drawInRect(
        canvas, dst, src, [&](QPainter& c) { c.drawPicture(QPointF(0, 0), *picture); }, QColor(Qt::white),
        padding);
}

}  // namespace CanvasEx

QPicture drawPicture(const QSizeF& size, const CanvasEx::DrawAction& action) {
    QPicture picture;
    {
        // Scoped so that the recording is ended before the picture is given its bounds and
        // returned.
        QPainter painter(&picture);
        action(painter);
    }
    // Rounded up to whole units, so a size of 10.2 × 5 gets bounds of 11 × 5.
    picture.setBoundingRect(QRect(0, 0, int(std::ceil(size.width())), int(std::ceil(size.height()))));
    return picture;
}

QImage drawImageSync(const QSizeF& size, const CanvasEx::DrawAction& action) {
    // result() does not wait here, because drawImage returns a future that is already finished.
    return drawImage(size, action, 1).result();
}

QFuture<QImage> drawImage(const QSizeF& size, const CanvasEx::DrawAction& action, double pixelRatio) {
    const double w = size.width() * pixelRatio;
    const double h = size.height() * pixelRatio;
    // Written as a negated test so that NaN, which fails every comparison, is turned away too.
    // Infinite sizes are caught separately, before the conversion to int.
    if (!(w >= 1 && h >= 1) || !std::isfinite(w) || !std::isfinite(h))
        return QtFuture::makeReadyFuture(QImage());
    QImage image(int(w), int(h), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        // A size of 10.5 × 4 at ratio 2 gives 21 × 8 pixels while the action keeps drawing in 10.5
        // × 4 units. The image's own devicePixelRatio is left at 1.
        if (pixelRatio != 1) painter.scale(pixelRatio, pixelRatio);
        action(painter);
    }
    return QtFuture::makeReadyFuture(std::move(image));
}

}  // namespace kx
