#pragma once

#include <QByteArray>
#include <QImage>

namespace kx {

// Writes large pictures as PNG several times faster than QImage::save, byte for byte as QImage::save
// writes image.convertToFormat(QImage::Format_RGBA8888): the same chunks, the same row filters and
// the same deflate stream. Only the deflate runs on the calling thread; the format conversion and
// the choice and application of each row's filter run on helper threads, ahead of it.
//
// A picture it does not cover (text, a colour space, an offset, no resolution, little data) is
// handed to QImage::save, so the result is always what QImage::save would write.
class PngEncoder {
public:
    // Empty when the picture cannot be written.
    static QByteArray encodeAsRgba8888(const QImage& image);

    // Whether encodeAsRgba8888 writes the picture itself rather than through QImage::save.
    static bool coversItself(const QImage& image);

    // Below this many filtered bytes the PNG library shrinks the deflate window; such pictures go to
    // QImage::save, where it happens.
    static constexpr qint64 kMinFilteredBytes = 16384;
};

}  // namespace kx
