/*
 * Turns the editor's view geometry into picture pixels and runs the slow work off the calling
 * thread. planCrop must come first, since its size is what renderCropMask draws at. The async
 * functions capture their inputs by value, so the caller may change its own while a task runs.
 */
#include "image_tools/crop/crop_computation.h"

#include <QPainter>
#include <QtConcurrent/QtConcurrentRun>
#include <cmath>

#include "foundation/util/image_ex.h"

namespace kx {

CropPlan planCrop(const CropGeometry& g, const ImageDetail& picture) {
    // The scale is read from the side the picture was fitted to. A height of 1000 pixels shown as
    // 400 units gives k = 2.5, so an area 200 units wide cuts 500 pixels.
    const double k =
        g.verticalFit ? picture.height / g.imageRect.height() : picture.width / g.imageRect.width();
    const double w = g.cropRect.width() * k;
    const double h = g.cropRect.height() * k;
    CropPlan plan;
    plan.size = QSize(int(std::trunc(w)), int(std::trunc(h)));
    plan.topLeft =
        QPointF((g.cropRect.left() - g.imageRect.left()) * k, (g.cropRect.top() - g.imageRect.top()) * k);
    plan.bottomRight = plan.topLeft + QPointF(w, h);
    return plan;
}

CropMask renderCropMask(QSize size, bool oval) {
    CropMask mask{size, {}};
    // An area of less than one pixel ends here without pixels; the cropper later rejects it with
    // InvalidRectError.
    if (size.isEmpty()) return mask;
    QImage image(size, QImage::Format_RGBA8888);
    // A new QImage is uninitialised, and the cropper takes any non-zero alpha as inside.
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::black);
        const QRectF area(0, 0, size.width(), size.height());
        if (oval) {
            painter.drawEllipse(area);
        } else {
            painter.drawRect(area);
        }
    }
    mask.pixels = ImageEx::toPixels(image).value_or(QByteArray());
    return mask;
}

QFuture<ImageDetail> parseImageAsync(const QByteArray& bytes, ImageParser parser,
                                     std::optional<ImageFormat> inputFormat) {
    return QtConcurrent::run(
        [bytes, parser = std::move(parser), inputFormat] { return parser(bytes, inputFormat); });
}

QFuture<QByteArray> cropImageAsync(std::shared_ptr<const ImageCropper> cropper, ImageDetail picture,
                                   CropMask mask, CropPlan plan) {
    return QtConcurrent::run([cropper = std::move(cropper), picture = std::move(picture),
                              mask = std::move(mask),
                              plan] { return cropper->call(picture, plan.topLeft, plan.bottomRight, mask); });
}

}  // namespace kx
