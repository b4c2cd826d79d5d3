#pragma once

#include <QByteArray>
#include <QImage>
#include <optional>

#include "foundation/util/image_ex.h"

namespace kx {

// A picture with, optionally, the encoded bytes it came from.
struct ImageMeta {
    QImage image;
    std::optional<QByteArray> bytes;
    ImageByteFormat format = ImageByteFormat::rawRgba;

    // The byte count of the encoded bytes when kept, else width * height * 4.
    qint64 length() const;

    // Nothing when the bytes are no picture.
    static std::optional<ImageMeta> fromBytes(const QByteArray& encoded);
    static ImageMeta fromImage(const QImage& image);
    static std::optional<ImageMeta> fromPixel(const QByteArray& rgba, int width, int height);
};

}  // namespace kx
