#pragma once

#include <QByteArray>
#include <QPointF>
#include <QSize>

#include "image_tools/crop/image_detail.h"

namespace kx {

// RGBA pixels, row by row, of exactly `size`; only the alpha byte counts: 0 = outside the cut.
struct CropMask {
    QSize size;
    QByteArray pixels;
};

class ImageCropper {
public:
    virtual ~ImageCropper() = default;
    // The cut as PNG bytes. Throws InvalidRectError or NegativeSizeError for a rectangle it cannot cut.
    virtual QByteArray call(const ImageDetail& picture, QPointF topLeft, QPointF bottomRight,
                            const CropMask& mask) const = 0;
};

class ImageImageCropper : public ImageCropper {
public:
    QByteArray call(const ImageDetail& picture, QPointF topLeft, QPointF bottomRight,
                    const CropMask& mask) const override;
    // Every frame cut through the mask; the same checks as call.
    ImageDetail cut(const ImageDetail& picture, QPointF topLeft, QPointF bottomRight,
                    const CropMask& mask) const;
};

// Each frame's pixels from (x, y) on, at the mask's size (limited to the picture), through the mask:
// a pixel whose mask alpha is 0 becomes (0, 0, 0, 0), every other one is copied whole.
ImageDetail copyCropMask(const ImageDetail& picture, const CropMask& pixeMask, int x, int y);

}  // namespace kx
