#pragma once

#include <QColor>
#include <QFuture>
#include <QImage>
#include <QMarginsF>
#include <QPainter>
#include <QPicture>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <functional>
#include <optional>

#include "foundation/geometry/matrix4.h"
#include "foundation/paint/color_ex.h"

namespace kx {

// Scoped drawing on a QPainter. Every helper leaves the painter's state as it found it, also
// when the action throws (the exception then reaches the caller). Actions get the painter to draw
// on, which is a layer's painter inside withSaveLayer.
namespace CanvasEx {

using DrawAction = std::function<void(QPainter&)>;

void withSave(QPainter& canvas, const DrawAction& action);
// Draws the action into a transparent layer the size of the device and composites it when done,
// through the colour filter when one is given. The layer starts with the painter's transform,
// clip, hints, pen, brush and font.
void withSaveLayer(QPainter& canvas, const DrawAction& action,
                   const std::optional<ColorFilter>& filter = std::nullopt);
void withTranslate(QPainter& canvas, double dx, double dy, const DrawAction& action);
void withOffset(QPainter& canvas, const QPointF& offset, const DrawAction& action);
// The matrix acts on the action's drawing before the painter's own transform.
void withMatrix(QPainter& canvas, const std::optional<Matrix4>& matrix, const DrawAction& action);
// An empty rectangle (left >= right or top >= bottom) draws unclipped.
void withClipRect(QPainter& canvas, const QRectF& rect, const DrawAction& action);
void withPivot(QPainter& canvas, const DrawAction& transform, const DrawAction& draw,
               std::optional<QPointF> anchor = std::nullopt, double pivotX = 0, double pivotY = 0);
void withRotateRadians(QPainter& canvas, const DrawAction& action, std::optional<QPointF> anchor,
                       double radians, double pivotX = 0, double pivotY = 0);
void withRotate(QPainter& canvas, double degrees, const DrawAction& action,
                std::optional<QPointF> anchor = std::nullopt, double pivotX = 0, double pivotY = 0);
void withScale(QPainter& canvas, const DrawAction& action, std::optional<QPointF> anchor, double sx,
               double sy);

// Draws what the action draws in source coordinates into the destination: the source's size is
// centred in the destination unscaled (a larger source spills over) and only the padding shrinks
// it. Without a source the action draws untransformed; a source without width or height draws
// nothing. A tint paints the drawing in that one colour.
void drawInRect(QPainter& canvas, const QRectF& dst, const std::optional<QRectF>& src,
                const DrawAction& action, std::optional<QColor> tintColor = std::nullopt,
                std::optional<QMarginsF> dstPadding = std::nullopt);
// Nothing without a picture; with a source size the picture is drawn in white through drawInRect.
void drawPictureInRect(QPainter& canvas, const QPicture* picture, const QRectF& dst,
                       std::optional<QMarginsF> padding = std::nullopt,
                       std::optional<QSizeF> srcSize = std::nullopt);

}  // namespace CanvasEx

// Records the action's drawing, its bounds set to (0, 0, width, height).
QPicture drawPicture(const QSizeF& size, const CanvasEx::DrawAction& action);
// The action drawn into a transparent image of the size truncated to whole pixels; a null image
// when that has no pixels.
QImage drawImageSync(const QSizeF& size, const CanvasEx::DrawAction& action);
// As drawImageSync at the pixel ratio (the image is size × ratio pixels, the action still draws in
// size units). The drawing happens at once on the calling thread, since the action may touch
// objects of that thread; the future is ready when it returns.
QFuture<QImage> drawImage(const QSizeF& size, const CanvasEx::DrawAction& action, double pixelRatio = 1);

}  // namespace kx
