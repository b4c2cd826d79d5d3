#pragma once

#include <QFuture>
#include <QRectF>
#include <QSize>
#include <memory>

#include "image_tools/crop/image_cropper.h"
#include "image_tools/crop/image_detail.h"

namespace kx {

// The crop editor's geometry in its own view units.
struct CropGeometry {
    QRectF cropRect;
    QRectF imageRect;
    bool verticalFit = false;
};

// The cut in picture pixels: one integer size shared by the mask and the frames, and the rectangle.
struct CropPlan {
    QSize size;
    QPointF topLeft;
    QPointF bottomRight;
};

// Picture pixels per view unit come from the rectangle the picture is shown in, so the cut is what
// is shown whatever the zoom and whatever the editor's size has become since.
CropPlan planCrop(const CropGeometry& geometry, const ImageDetail& picture);

// The crop shape drawn anti-aliased over the whole size (an inscribed oval when asked), as RGBA pixels.
CropMask renderCropMask(QSize size, bool oval);

// Decoding on a background worker; the future fails with the parser's error.
QFuture<ImageDetail> parseImageAsync(const QByteArray& bytes, ImageParser parser = defaultImageParser,
                                     std::optional<ImageFormat> inputFormat = std::nullopt);

// Cutting and encoding on a background worker; the future fails with the cropper's error.
QFuture<QByteArray> cropImageAsync(std::shared_ptr<const ImageCropper> cropper, ImageDetail picture,
                                   CropMask mask, CropPlan plan);

}  // namespace kx
