#pragma once

#include <QByteArray>
#include <QImage>
#include <functional>

namespace kx {

// Writes large pictures as PNG several times faster than QImage::save, as the same picture that
// QImage::save writes of image.convertToFormat(QImage::Format_RGBA8888): the same chunks and the
// same row filters, so the IDAT data inflates to exactly Qt's bytes. Conversion, filtering and the
// deflate run on helper threads; the deflate stream is made in pieces of a fixed size (see the
// source), so its bytes differ from Qt's single stream by a few bytes a megabyte, the same on every
// machine and every run.
//
// A picture it does not cover (text, a colour space, an offset, no resolution, little data) is
// handed to QImage::save and comes back byte for byte as it writes it.
class PngEncoder {
public:
    // Empty when the picture cannot be written.
    static QByteArray encodeAsRgba8888(const QImage& image);

    // Whether encodeAsRgba8888 writes the picture itself rather than through QImage::save.
    static bool coversItself(const QImage& image);

    // Test seam: called before each conversion of rows to RGBA8888 (a band of rows, or the whole
    // picture), on the thread that converts, with the number of rows; false makes that conversion
    // answer a null picture, as Qt's does when it runs out of memory. Set while nothing is encoded.
    static std::function<bool(int rows)>& conversionHook();

    // Below this many filtered bytes the PNG library shrinks the deflate window; such pictures go to
    // QImage::save, where it happens.
    static constexpr qint64 kMinFilteredBytes = 16384;
};

}  // namespace kx
