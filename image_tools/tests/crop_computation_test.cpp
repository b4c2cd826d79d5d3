/*
 * Checks the crop arithmetic, the masked cut, the picture parser and the asynchronous wrappers
 * against pictures built in memory. The helpers make plain frames, a four-coloured picture, a JPEG
 * with a chosen orientation and a tiny GIF, so that expected sizes and pixels can be worked out by
 * hand. Finished crops are PNG bytes and are decoded again before they are looked at, while the
 * frame-level tests inspect the cut before encoding. Tables of cases use SCOPED_TRACE so that a
 * failure names its row.
 */
#include "image_tools/crop/crop_computation.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <cmath>

#include "image_tools/crop/crop_errors.h"
#include "image_tools/crop/image_cropper.h"
#include "image_tools/tests/test_app.h"

using namespace kx;

namespace {

QImage solid(int w, int h, QColor colour) {
    QImage image(w, h, QImage::Format_RGBA8888);
    image.fill(colour);
    return image;
}

// Takes the size from the first frame, so the list must not be empty, and reads it before the
// vector is moved away.
ImageDetail detailOf(std::vector<QImage> frames) {
    ImageDetail d;
    d.width = frames.front().width();
    d.height = frames.front().height();
    d.frames = std::move(frames);
    return d;
}

// Bytes that are not a PNG leave the image null, which is what the callers test for.
QImage decodePng(const QByteArray& png) {
    QImage image;
    image.loadFromData(png, "PNG");
    return image;
}

// A 64 x 32 picture of four coloured quarters: red, green over blue, white.
QImage quarters() {
    QImage image(64, 32, QImage::Format_RGB32);
    QPainter p(&image);
    p.fillRect(0, 0, 32, 16, Qt::red);
    p.fillRect(32, 0, 32, 16, Qt::green);
    p.fillRect(0, 16, 32, 16, Qt::blue);
    p.fillRect(32, 16, 32, 16, Qt::white);
    return image;
}

// A JPEG carrying an Exif block whose orientation entry is the given value.
QByteArray jpegWithOrientation(const QImage& image, int orientation) {
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 100);
    // The explicit lengths here and below keep the zero bytes, at which a plain C string would
    // end.
    QByteArray exif("Exif\0\0", 6);
    exif += QByteArray("MM\0*\0\0\0\x08", 8);           // big-endian TIFF, IFD at 8
    exif += QByteArray("\0\x01", 2);                    // one entry
    exif += QByteArray("\x01\x12\0\x03\0\0\0\x01", 8);  // orientation, SHORT, count 1
    // The value field is four bytes wide and a big-endian SHORT fills the first two, so the
    // orientation sits in the second byte and the rest is padding.
    exif += QByteArray("\0", 1) + char(orientation) + QByteArray("\0\0", 2);
    exif += QByteArray("\0\0\0\0", 4);  // no next IFD
    QByteArray app1("\xFF\xE1", 2);
    // The segment length counts its own two bytes but not the marker: 6 + 8 + 2 + 8 + 4 + 4 = 32
    // bytes of Exif give 34, written high byte first.
    const int length = exif.size() + 2;
    app1 += char(length >> 8);
    app1 += char(length & 0xFF);
    app1 += exif;
    // The first two bytes are the JPEG start marker. The Exif segment goes straight after it,
    // ahead of whatever the encoder wrote next.
    return jpeg.left(2) + app1 + jpeg.mid(2);
}

// The quarter colours as a 2 x 2 grid read at each quarter's centre: R, G, B or W.
QString quarterLetters(const QImage& image) {
    auto letter = [&](int x, int y) {
        const QColor c = image.pixelColor(x, y);
        // White is tested first because it would also pass the test for red. The wide margin
        // around 180 absorbs the colour error of JPEG compression.
        if (c.red() > 180 && c.green() > 180 && c.blue() > 180) return QChar('W');
        if (c.red() > 180) return QChar('R');
        if (c.green() > 180) return QChar('G');
        if (c.blue() > 180) return QChar('B');
        return QChar('?');
    };
    // For a 64 x 32 picture the samples are at x 16 and 48, y 8 and 24, well away from the borders
    // where JPEG blends neighbouring colours.
    const int w = image.width();
    const int h = image.height();
    return QString() + letter(w / 4, h / 4) + letter(3 * w / 4, h / 4) + letter(w / 4, 3 * h / 4) +
           letter(3 * w / 4, 3 * h / 4);
}

// A GIF of 2 x 2 frames over a four-colour palette. Every pixel follows a clear code, so the codes
// stay 3 bits wide and need no compression.
QByteArray animatedGif(const std::vector<std::array<uchar, 4>>& frames) {
    QByteArray gif("GIF89a");
    gif += QByteArray("\x02\0\x02\0\x91\0\0", 7);
    gif += QByteArray(
        "\xFF\0\0"
        "\0\xFF\0"
        "\0\0\xFF"
        "\xFF\xFF\xFF",
        12);
    gif += QByteArray("\x21\xFF\x0BNETSCAPE2.0\x03\x01\0\0\0", 19);
    for (const auto& frame : frames) {
        gif += QByteArray("\x21\xF9\x04\x04\x0A\0\0\0", 8);
        gif += QByteArray("\x2C\0\0\0\0\x02\0\x02\0\0", 10);
        gif += char(2);
        std::vector<int> codes;
        // Palette indexes must stay below 4, since 4 is the clear code and 5 ends the data.
        for (uchar index : frame) {
            codes.push_back(4);
            codes.push_back(index);
        }
        codes.push_back(5);
        QByteArray data;
        int bits = 0;
        int acc = 0;
        // Packs the codes with the lowest bits first. A frame of four pixels has nine codes, 27
        // bits: three full bytes and 3 bits left over for the flush below. The frame 0, 1, 2, 3
        // becomes 04 43 71 05 in hex.
        for (int code : codes) {
            acc |= code << bits;
            bits += 3;
            while (bits >= 8) {
                data += char(acc & 0xFF);
                acc >>= 8;
                bits -= 8;
            }
        }
        if (bits > 0) data += char(acc & 0xFF);
        // The block length is a single byte, which four bytes of data fit easily; the zero after
        // the data says that no further block follows.
        gif += char(data.size());
        gif += data;
        gif += char(0);
    }
    gif += char(0x3B);
    return gif;
}

}  // namespace

TEST(CropPlan, CutSizeFollowsThePictureScaleShown) {
    struct Case {
        const char* name;
        CropGeometry geometry;
        QSizeF picture;
        QSize size;
        QPointF topLeft;
    };
    // The expected values are units times picture pixels per unit shown. In the first row that is
    // 1200 / 600 = 2, so the 200 x 100 area cuts 400 x 200 pixels, from (200 - 0) * 2 = 400 and
    // (200 - 150) * 2 = 100. In the second row the ratio is 1, and the left edge is 200 + 300 =
    // 500.
    const Case cases[] = {
        // A picture twice as wide in pixels as the 600-unit viewport, fitted to its width.
        {"scale 1",
         {QRectF(200, 200, 200, 100), QRectF(0, 150, 600, 300), false},
         {1200, 600},
         {400, 200},
         {400, 100}},
        // The same area over the picture shown twice as large.
        {"scale 2",
         {QRectF(200, 200, 200, 100), QRectF(-300, 0, 1200, 600), false},
         {1200, 600},
         {200, 100},
         {500, 200}},
        {"vertical fit",
         {QRectF(200, 100, 100, 100), QRectF(150, 0, 300, 600), true},
         {300, 600},
         {100, 100},
         {50, 100}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ImageDetail picture;
        picture.width = c.picture.width();
        picture.height = c.picture.height();
        const CropPlan plan = planCrop(c.geometry, picture);
        EXPECT_EQ(plan.size, c.size);
        EXPECT_NEAR(plan.topLeft.x(), c.topLeft.x(), 1e-9);
        EXPECT_NEAR(plan.topLeft.y(), c.topLeft.y(), 1e-9);
    }
}

TEST(ImageImageCropper, RefusesRectanglesOutsideThePictureOrTurnedOver) {
    const ImageDetail picture = detailOf({solid(100, 50, Qt::red)});
    const CropMask mask = renderCropMask(QSize(10, 10), false);
    enum class Expect { ok, invalidRect, negativeSize };
    struct Case {
        const char* name;
        QPointF t, b;
        Expect expect;
    };
    // The accepted rows span 10 x 10 like the mask. An overhang of 0.4 pixel passes but a whole
    // pixel does not. Negative zero needs a look at the sign, as -0.0 < 0 is false. The
    // turned-over rows keep both corners inside the picture, so that nothing but their order can
    // be at fault.
    const Case cases[] = {
        {"inside", {10, 10}, {20, 20}, Expect::ok},
        {"right edge 0.4 past the width", {90.4, 10}, {100.4, 20}, Expect::ok},
        {"negative left", {-1, 10}, {9, 20}, Expect::invalidRect},
        {"negative zero counts as negative", {-0.0, 10}, {10, 20}, Expect::invalidRect},
        {"right beyond the width", {95, 10}, {101, 20}, Expect::invalidRect},
        {"bottom beyond the height", {10, 45}, {20, 51}, Expect::invalidRect},
        {"turned over horizontally", {30, 10}, {20, 20}, Expect::negativeSize},
        {"turned over vertically", {10, 30}, {20, 20}, Expect::negativeSize},
    };
    const ImageImageCropper cropper;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        switch (c.expect) {
            case Expect::ok:
                EXPECT_FALSE(decodePng(cropper.call(picture, c.t, c.b, mask)).isNull());
                break;
            case Expect::invalidRect:
                EXPECT_THROW(cropper.call(picture, c.t, c.b, mask), InvalidRectError);
                break;
            case Expect::negativeSize:
                EXPECT_THROW(cropper.call(picture, c.t, c.b, mask), NegativeSizeError);
                break;
        }
    }
}

TEST(ImageImageCropper, CutWithoutPixelsIsRefusedRatherThanEncodedEmpty) {
    const ImageDetail picture = detailOf({solid(100, 50, Qt::red)});
    // The corners are in order and inside the picture, so the refusal has to come from the span:
    // half a pixel holds no whole one.
    EXPECT_THROW(
        ImageImageCropper().call(picture, {10, 10}, {10.5, 10.5}, renderCropMask(QSize(0, 0), false)),
        InvalidRectError);
}

TEST(ImageImageCropper, OvalCutOfASquareIsADisc) {
    QImage image = solid(40, 40, QColor(10, 200, 30));
    const ImageDetail picture = detailOf({image});
    // An odd side of 21 gives the disc a true centre pixel at (10, 10), and its leftmost pixel
    // falls in row 10.
    const QImage cut =
        decodePng(ImageImageCropper().call(picture, {5, 5}, {26, 26}, renderCropMask(QSize(21, 21), true)));
    ASSERT_EQ(cut.size(), QSize(21, 21));
    for (const QPoint corner : {QPoint(0, 0), QPoint(20, 0), QPoint(0, 20), QPoint(20, 20)}) {
        EXPECT_EQ(test::rgbaAt(cut, corner.x(), corner.y()), 0u);
    }
    // The colour is read as red, green, blue, alpha: 10, 200, 30 and 255 are 0A, C8, 1E and FF.
    EXPECT_EQ(test::rgbaAt(cut, 10, 10), 0x0AC81EFFu);
    EXPECT_EQ(test::rgbaAt(cut, 0, 10), 0x0AC81EFFu) << "an anti-aliased edge pixel is copied whole";
}

// A frame narrowed at the picture's right edge still reads the mask by the mask's own rows, so the
// shape neither shifts nor reads past the mask.
TEST(CopyCropMask, NarrowedFrameKeepsTheMaskShape) {
    const ImageDetail picture = detailOf({solid(15, 15, Qt::red)});
    const CropMask mask = renderCropMask(QSize(10, 10), true);
    // Starting at column 8 of a picture 15 wide leaves 7 columns, fewer than the mask's 10, while
    // all 10 rows still fit below row 2.
    const ImageDetail cut = copyCropMask(picture, mask, 8, 2);
    ASSERT_EQ(cut.image().size(), QSize(7, 10));
    const QImage out = cut.image();
    for (int y = 0; y < 10; ++y) {
        for (int x = 0; x < 7; ++x) {
            // Reads the alpha byte with the mask's row length of 10. Pixel (0, 1) is at byte 10 *
            // 4 + 3 = 43; a row length of 7 would give 31, which still belongs to row 0.
            const bool inside = uchar(mask.pixels[(y * 10 + x) * 4 + 3]) != 0;
            EXPECT_EQ(test::rgbaAt(out, x, y) != 0, inside) << x << "," << y;
        }
    }
}

TEST(CopyCropMask, EveryFrameIsCutWithTheSameMask) {
    // The frames differ in colour, so a cut that repeated the first frame would show.
    const ImageDetail picture = detailOf({solid(20, 20, Qt::red), solid(20, 20, Qt::blue)});
    const ImageDetail cut =
        ImageImageCropper().cut(picture, {0, 0}, {20, 20}, renderCropMask(QSize(20, 20), true));
    ASSERT_EQ(cut.frames.size(), 2u);
    EXPECT_EQ(test::rgbaAt(cut.frames[0], 10, 10), 0xFF0000FFu);
    EXPECT_EQ(test::rgbaAt(cut.frames[1], 10, 10), 0x0000FFFFu);
    EXPECT_EQ(test::rgbaAt(cut.frames[0], 0, 0), 0u);
    EXPECT_EQ(test::rgbaAt(cut.frames[1], 0, 0), 0u);
}

TEST(ImageImageParser, DecodesEveryFrameOfAnAnimatedPicture) {
    // The second frame lists the palette backwards, so its first pixel is white where the first
    // frame has red, and a repeated frame cannot pass.
    const ImageDetail detail = imageImageParser(animatedGif({{0, 1, 2, 3}, {3, 2, 1, 0}}));
    ASSERT_EQ(detail.frames.size(), 2u);
    EXPECT_EQ(detail.frames[0].pixelColor(0, 0), QColor(Qt::red));
    EXPECT_EQ(detail.frames[1].pixelColor(0, 0), QColor(Qt::white));
    EXPECT_EQ(detail.width, 2);
}

TEST(ImageImageParser, AppliesAllEightOrientations) {
    struct Case {
        int orientation;
        QSize size;
        const char* quarters;
    };
    // Read as top-left, top-right, bottom-left, bottom-right of the upright picture.
    const Case cases[] = {
        {1, {64, 32}, "RGBW"}, {2, {64, 32}, "GRWB"}, {3, {64, 32}, "WBGR"}, {4, {64, 32}, "BWRG"},
        {5, {32, 64}, "RBGW"}, {6, {32, 64}, "BRWG"}, {7, {32, 64}, "WGBR"}, {8, {32, 64}, "GWRB"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.orientation);
        const ImageDetail detail = imageImageParser(jpegWithOrientation(quarters(), c.orientation));
        EXPECT_EQ(detail.image().size(), c.size);
        EXPECT_EQ(QSizeF(detail.width, detail.height), QSizeF(c.size));
        EXPECT_EQ(quarterLetters(detail.image()), QString::fromLatin1(c.quarters));
    }
}

TEST(ImageImageParser, DecodesEachNamedFormat) {
    const struct {
        ImageFormat format;
        const char* qtName;
    } cases[] = {{ImageFormat::jpeg, "JPEG"},
                 {ImageFormat::png, "PNG"},
                 {ImageFormat::bmp, "BMP"},
                 {ImageFormat::ico, "ICO"},
                 {ImageFormat::webp, "WEBP"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.qtName);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        // Stops the test when Qt itself cannot write the format, so that a missing image plugin is
        // not taken for a parser failure.
        ASSERT_TRUE(solid(24, 12, Qt::blue).save(&buffer, c.qtName));
        // Unequal sides would reveal a swapped width and height. The same bytes are then parsed
        // without naming their format.
        EXPECT_EQ(imageImageParser(bytes, c.format).image().size(), QSize(24, 12));
        EXPECT_EQ(imageImageParser(bytes).image().size(), QSize(24, 12));
    }
}

TEST(ImageImageParser, UndecodableBytesFailWithTheirOwnError) {
    EXPECT_THROW(imageImageParser(QByteArray("not a picture")), InvalidInputFormatError);
    EXPECT_THROW(imageImageParser(QByteArray()), InvalidInputFormatError);
    // PNG bytes read as JPEG.
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    solid(4, 4, Qt::red).save(&buffer, "PNG");
    // A named format is binding: good PNG bytes are refused as JPEG. The next line shows that the
    // bytes themselves are sound.
    EXPECT_THROW(imageImageParser(png, ImageFormat::jpeg), InvalidInputFormatError);
    EXPECT_FALSE(imageImageParser(png, ImageFormat::png).isNull());
}

TEST(CropWorkers, FailuresReachTheWaitingSide) {
    QFuture<ImageDetail> parse = parseImageAsync(QByteArray("junk"));
    // waitForFinished rethrows the exception stored in the future, so the test sees its type on
    // this thread.
    EXPECT_THROW(parse.waitForFinished(), InvalidInputFormatError);

    // The plan is handed over ready made, with a bottom-right corner of (13, 13) on a 10 x 10
    // picture, so the failure arises in the crop and not in the planning.
    QFuture<QByteArray> crop =
        cropImageAsync(std::make_shared<ImageImageCropper>(), detailOf({solid(10, 10, Qt::red)}),
                       renderCropMask(QSize(5, 5), false), {QSize(5, 5), {8, 8}, {13, 13}});
    EXPECT_THROW(crop.waitForFinished(), InvalidRectError);
}
