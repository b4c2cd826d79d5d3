/*
 * Pairs a decoded picture with its source bytes and reports its size; only the encoded route keeps
 * those bytes, so the other two count unpacked pixels.
 */
#include "foundation/util/image_meta.h"

#include <QBuffer>
#include <QImageReader>

namespace kx {

qint64 ImageMeta::length() const {
    if (bytes) return bytes->size();
    return qint64(image.width()) * image.height() * 4;
}

std::optional<ImageMeta> ImageMeta::fromBytes(const QByteArray& encoded) {
    QBuffer buffer;
    buffer.setData(encoded);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // Orientation stored in the file is applied to the picture but not to the kept bytes, so their
    // width and height may be swapped.
    reader.setAutoTransform(true);
    QImage image = reader.read();
    if (image.isNull()) return std::nullopt;
    return ImageMeta{image, encoded, ImageByteFormat::rawRgba};
}

ImageMeta ImageMeta::fromImage(const QImage& image) {
    return ImageMeta{image, std::nullopt, ImageByteFormat::rawRgba};
}

std::optional<ImageMeta> ImageMeta::fromPixel(const QByteArray& rgba, int width, int height) {
    QImage image = Uint8ListImageEx::toImageFromPixels(rgba, width, height);
    if (image.isNull()) return std::nullopt;
    return ImageMeta{image, std::nullopt, ImageByteFormat::rawRgba};
}

}  // namespace kx
