#pragma once

#include <QByteArray>
#include <QImage>
#include <QRandomGenerator>
#include <vector>

#include "test_support/test_app.h"

namespace kx::test {

// A picture from packed 0xRRGGBBAA pixels, row by row.
inline QImage fromPixels(int w, int h, const std::vector<quint32>& rgba) {
    QImage image(w, h, QImage::Format_RGBA8888);
    for (int y = 0; y < h; ++y) {
        uchar* row = image.scanLine(y);
        for (int x = 0; x < w; ++x) {
            const quint32 v = rgba[size_t(y * w + x)];
            row[x * 4] = uchar(v >> 24);
            row[x * 4 + 1] = uchar(v >> 16);
            row[x * 4 + 2] = uchar(v >> 8);
            row[x * 4 + 3] = uchar(v);
        }
    }
    return image;
}

// Random colours, opaque, or with some fully and some half transparent pixels.
inline QImage noise(int w, int h, bool opaque) {
    QRandomGenerator rng(7);
    std::vector<quint32> px(size_t(w) * h);
    for (quint32& v : px) {
        v = rng.generate() & 0xFFFFFF00u;
        const quint32 pick = rng.bounded(10);
        v |= opaque || pick > 1 ? 255u : (pick == 0 ? 0u : 128u);
    }
    return fromPixels(w, h, px);
}

// Packed RGBA of one pixel, read straight (not premultiplied).
inline quint32 rgbaAt(const QImage& image, int x, int y) {
    const QImage rgba = image.convertToFormat(QImage::Format_RGBA8888);
    const uchar* p = rgba.constScanLine(y) + x * 4;
    return quint32(p[0]) << 24 | quint32(p[1]) << 16 | quint32(p[2]) << 8 | p[3];
}

}  // namespace kx::test
