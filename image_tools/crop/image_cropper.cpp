#include "image_tools/crop/image_cropper.h"

#include <QBuffer>
#include <algorithm>
#include <cmath>
#include <cstring>

#include "image_tools/crop/crop_errors.h"

namespace kx {

namespace {

bool negative(double v) {
    return std::signbit(v);
}

}  // namespace

ImageDetail copyCropMask(const ImageDetail& picture, const CropMask& pixeMask, int x, int y) {
    ImageDetail result;
    if (picture.isNull()) return result;
    const int pw = picture.image().width();
    const int ph = picture.image().height();
    x = std::clamp(x, 0, pw - 1);
    y = std::clamp(y, 0, ph - 1);
    const int width = std::min(pixeMask.size.width(), pw - x);
    const int height = std::min(pixeMask.size.height(), ph - y);
    const qsizetype maskStride = qsizetype(pixeMask.size.width()) * 4;
    const auto* mask = reinterpret_cast<const uchar*>(pixeMask.pixels.constData());

    for (const QImage& source : picture.frames) {
        // A format with alpha throughout, so that the outside of an oval can be transparent.
        const QImage frame = source.convertToFormat(QImage::Format_RGBA8888);
        QImage out(std::max(width, 0), std::max(height, 0), QImage::Format_RGBA8888);
        for (int row = 0; row < height; ++row) {
            const auto* src = frame.constScanLine(y + row) + qsizetype(x) * 4;
            auto* dst = out.scanLine(row);
            // The mask is read by its own row length: a frame narrowed at the picture's edge must not
            // shift the shape or read past the mask's end.
            const qsizetype maskRow = qsizetype(row) * maskStride;
            for (int col = 0; col < width; ++col) {
                const qsizetype alphaAt = maskRow + qsizetype(col) * 4 + 3;
                const bool inside = alphaAt < pixeMask.pixels.size() && mask[alphaAt] != 0;
                if (inside) {
                    std::memcpy(dst + col * 4, src + col * 4, 4);
                } else {
                    std::memset(dst + col * 4, 0, 4);
                }
            }
        }
        result.frames.push_back(std::move(out));
    }
    result.frameDelays = picture.frameDelays;
    result.width = std::max(width, 0);
    result.height = std::max(height, 0);
    return result;
}

ImageDetail ImageImageCropper::cut(const ImageDetail& picture, QPointF t, QPointF b,
                                   const CropMask& mask) const {
    if (picture.isNull()) throw InvalidRectError();
    const double pw = picture.image().width();
    const double ph = picture.image().height();
    if (negative(t.x()) || negative(t.y()) || negative(b.x()) || negative(b.y()) || pw < std::trunc(t.x()) ||
        pw < std::trunc(b.x()) || ph < std::trunc(t.y()) || ph < std::trunc(b.y())) {
        throw InvalidRectError();
    }
    if (t.x() > b.x() || t.y() > b.y()) throw NegativeSizeError();
    ImageDetail result = copyCropMask(picture, mask, int(t.x()), int(t.y()));
    // Nothing to encode is a failure the caller must hear about, not an empty file.
    if (result.isNull() || result.width < 1 || result.height < 1) throw InvalidRectError();
    return result;
}

QByteArray ImageImageCropper::call(const ImageDetail& picture, QPointF topLeft, QPointF bottomRight,
                                   const CropMask& mask) const {
    const ImageDetail result = cut(picture, topLeft, bottomRight, mask);
    // PNG holds one frame here: Qt writes no animated format, so an animated picture keeps its first.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!result.image().save(&buffer, "PNG")) throw CropError("PNG encoding failed");
    return bytes;
}

}  // namespace kx
