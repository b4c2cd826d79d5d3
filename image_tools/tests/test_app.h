#pragma once

#include <QByteArray>
#include <QImage>

#include "test_support/test_app.h"

namespace kx::test {

// Packed RGBA of one pixel, read straight (not premultiplied).
inline quint32 rgbaAt(const QImage& image, int x, int y) {
    const QImage rgba = image.convertToFormat(QImage::Format_RGBA8888);
    const uchar* p = rgba.constScanLine(y) + x * 4;
    return quint32(p[0]) << 24 | quint32(p[1]) << 16 | quint32(p[2]) << 8 | p[3];
}

}  // namespace kx::test
