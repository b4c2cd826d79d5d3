#include "foundation/util/png_encoder.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QPainter>
#include <QPainterPath>
#include <functional>
#include <random>

using namespace kx;

namespace {

QByteArray pngFromQt(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.convertToFormat(QImage::Format_RGBA8888).save(&buffer, "PNG");
    return bytes;
}

QImage made(int width, int height, QImage::Format format, const std::function<void(QImage&)>& fill) {
    QImage image(width, height, format);
    image.fill(Qt::transparent);
    fill(image);
    return image;
}

// Antialiased outlines and fills over a transparent ground, as a design's preview is drawn.
void drawShapes(QImage& image) {
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    for (int i = 0; i < 40; ++i) {
        const QRectF box(i % 8 * 60 + 3.3, i / 8 * 40 + 1.7, 47.5, 31.25);
        painter.setPen(QPen(QColor::fromHsv(i * 9, 200, 120 + i), 1.5));
        painter.setBrush(i % 3 ? QBrush(QColor(20, 30, 40, 90 + i)) : QBrush(Qt::NoBrush));
        if (i % 2)
            painter.drawEllipse(box);
        else
            painter.drawRoundedRect(box, 6, 4);
    }
}

void noise(QImage& image) {
    std::mt19937 random(7);
    for (int y = 0; y < image.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) row[x] = qPremultiply(QRgb(random()));
    }
}

void gradient(QImage& image) {
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y,
                           qRgba(x * 255 / image.width(), y * 255 / image.height(), (x ^ y) & 255, 255));
}

}  // namespace

// Each picture is written byte for byte as QImage::save writes it, whether the encoder writes it
// itself (large enough, nothing but pixels and a resolution) or hands it to QImage::save.
TEST(PngEncoder, WritesTheBytesQtWrites) {
    struct Case {
        const char* name;
        QImage image;
        bool itself;
    };
    QImage withText = made(300, 200, QImage::Format_ARGB32_Premultiplied, drawShapes);
    withText.setText(QStringLiteral("Title"), QStringLiteral("design"));
    QImage offset = made(300, 200, QImage::Format_ARGB32_Premultiplied, drawShapes);
    offset.setOffset(QPoint(3, 4));
    QImage unevenResolution = made(300, 200, QImage::Format_ARGB32_Premultiplied, drawShapes);
    unevenResolution.setDotsPerMeterX(2835);
    const Case cases[] = {
        {"drawn shapes, bands not a whole number",
         made(487, 203, QImage::Format_ARGB32_Premultiplied, drawShapes), true},
        {"noise", made(211, 97, QImage::Format_ARGB32_Premultiplied, noise), true},
        {"opaque gradient", made(300, 120, QImage::Format_RGB32, gradient), true},
        {"straight alpha", made(260, 90, QImage::Format_ARGB32, gradient), true},
        {"already RGBA", made(260, 90, QImage::Format_RGBA8888, gradient), true},
        {"grey, converted first", made(300, 100, QImage::Format_Grayscale8, gradient), true},
        // The PNG library tries fewer filters on a single column or row.
        {"one column", made(1, 5000, QImage::Format_ARGB32_Premultiplied, noise), true},
        {"one row", made(5000, 1, QImage::Format_ARGB32_Premultiplied, noise), true},
        {"one row of shapes", made(5000, 1, QImage::Format_ARGB32_Premultiplied, gradient), true},
        {"uneven resolution", unevenResolution, true},
        {"just enough data", made(63, 65, QImage::Format_ARGB32_Premultiplied, noise), true},
        {"just too little data", made(63, 64, QImage::Format_ARGB32_Premultiplied, noise), false},
        {"small", made(10, 10, QImage::Format_ARGB32_Premultiplied, noise), false},
        {"text", withText, false},
        {"offset", offset, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PngEncoder::coversItself(c.image), c.itself);
        const QByteArray ours = PngEncoder::encodeAsRgba8888(c.image);
        ASSERT_FALSE(ours.isEmpty());
        EXPECT_TRUE(ours == pngFromQt(c.image));
    }
}

TEST(PngEncoder, ANullPictureGivesNoBytes) {
    EXPECT_TRUE(PngEncoder::encodeAsRgba8888(QImage()).isEmpty());
}
