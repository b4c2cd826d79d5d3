#include "foundation/util/png_encoder.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <QBuffer>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <atomic>
#include <functional>
#include <random>
#include <utility>
#include <vector>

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

uint32_t bigEndian(const QByteArray& bytes, qsizetype at) {
    uint32_t value = 0;
    for (int i = 0; i < 4; ++i) value = value << 8 | uint8_t(bytes[at + i]);
    return value;
}

// A PNG file read as its chunks, the IDAT data joined and inflated; empty chunks when it cannot be
// read or its deflate stream is broken (a wrong check sum included).
struct Chunks {
    std::vector<std::pair<QByteArray, QByteArray>> others;  // type and data, in order
    QByteArray inflated;
};

Chunks chunksOf(const QByteArray& png) {
    Chunks chunks;
    QByteArray idat;
    qsizetype at = 8;
    while (at + 12 <= png.size()) {
        const uint32_t size = bigEndian(png, at);
        const QByteArray type = png.mid(at + 4, 4);
        const QByteArray data = png.mid(at + 8, size);
        if (bigEndian(png, at + 8 + size) !=
            uint32_t(crc32(0, reinterpret_cast<const Bytef*>(png.constData() + at + 4), size + 4)))
            return {};
        if (type == "IDAT") {
            idat += data;
        } else {
            chunks.others.emplace_back(type, data);
        }
        at += 12 + size;
    }
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK) return {};
    stream.next_in = reinterpret_cast<Bytef*>(idat.data());
    stream.avail_in = uInt(idat.size());
    int result = Z_OK;
    while (result == Z_OK) {
        char buffer[65536];
        stream.next_out = reinterpret_cast<Bytef*>(buffer);
        stream.avail_out = sizeof buffer;
        result = inflate(&stream, Z_NO_FLUSH);
        chunks.inflated.append(buffer, qsizetype(sizeof buffer - stream.avail_out));
    }
    const bool whole = result == Z_STREAM_END && stream.avail_in == 0;
    inflateEnd(&stream);
    return whole ? chunks : Chunks{};
}

}  // namespace

// Each picture is the picture QImage::save writes: the same chunks, and IDAT data that inflates to
// exactly Qt's filtered rows, whether the encoder writes it itself (large enough, nothing but
// pixels and a resolution) or hands it to QImage::save, which gives Qt's very bytes. The stream the
// encoder deflates in pieces is as small as Qt's, to a few bytes a piece, and the same every time.
TEST(PngEncoder, WritesThePictureQtWrites) {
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
        // Several pieces of the deflate stream, each reaching back into the one before.
        {"shapes over several pieces", made(1900, 700, QImage::Format_ARGB32_Premultiplied, drawShapes),
         true},
        {"noise over several pieces, a short last one",
         made(613, 911, QImage::Format_ARGB32_Premultiplied, noise), true},
        {"gradient, one band a piece", made(17000, 40, QImage::Format_RGB32, gradient), true},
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
        const QByteArray qt = pngFromQt(c.image);
        if (!c.itself) {
            EXPECT_TRUE(ours == qt);
            continue;
        }
        const Chunks mine = chunksOf(ours);
        const Chunks theirs = chunksOf(qt);
        ASSERT_FALSE(theirs.inflated.isEmpty());
        ASSERT_FALSE(mine.inflated.isEmpty()) << "a chunk or the deflate stream is broken";
        EXPECT_TRUE(mine.others == theirs.others);
        EXPECT_TRUE(mine.inflated == theirs.inflated);
        EXPECT_LE(ours.size(), qt.size() + qt.size() / 100 + 64);
        EXPECT_TRUE(PngEncoder::encodeAsRgba8888(c.image) == ours);
        QImage read;
        ASSERT_TRUE(read.loadFromData(ours, "PNG"));
        EXPECT_EQ(read, QImage::fromData(qt, "PNG"));
    }
}

TEST(PngEncoder, ANullPictureGivesNoBytes) {
    EXPECT_TRUE(PngEncoder::encodeAsRgba8888(QImage()).isEmpty());
}

// A conversion that runs out of memory answers a null picture: the encoding fails as a failed
// allocation does, whichever band or picture it was, and the next encoding writes the picture whole.
TEST(PngEncoder, AConversionOutOfMemoryGivesNoBytes) {
    struct Case {
        const char* name;
        QImage image;
        // The conversion that fails, counted from 1 in the order they start; 0 fails every one.
        int failing;
    };
    const QImage premultiplied = made(120, 200, QImage::Format_ARGB32_Premultiplied, drawShapes);
    ASSERT_TRUE(PngEncoder::coversItself(premultiplied));
    const QImage grey = made(300, 120, QImage::Format_Grayscale8, gradient);
    ASSERT_TRUE(PngEncoder::coversItself(grey));
    const QImage small = made(20, 20, QImage::Format_ARGB32_Premultiplied, drawShapes);
    ASSERT_FALSE(PngEncoder::coversItself(small));
    const Case cases[] = {
        {"the first band", premultiplied, 1},     {"a band after others", premultiplied, 6},
        {"every band", premultiplied, 0},         {"a picture converted whole first", grey, 1},
        {"a picture of Qt's to write", small, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::atomic<int> conversions = 0;
        PngEncoder::conversionHook() = [&](int) {
            const int conversion = ++conversions;
            return c.failing != 0 && conversion != c.failing;
        };
        const QByteArray failed = PngEncoder::encodeAsRgba8888(c.image);
        PngEncoder::conversionHook() = nullptr;
        EXPECT_GE(conversions.load(), std::max(c.failing, 1));
        EXPECT_TRUE(failed.isEmpty());

        QImage read;
        ASSERT_TRUE(read.loadFromData(PngEncoder::encodeAsRgba8888(c.image), "PNG"));
        EXPECT_EQ(read, QImage::fromData(pngFromQt(c.image), "PNG"));
    }
}
