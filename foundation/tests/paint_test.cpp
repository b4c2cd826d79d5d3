/*
 * Draws on a small image and judges the helpers by the transform their action sees, the pixels it
 * leaves and the painter's state afterwards. The canvas helpers share one contract, checked first:
 * set up, run the action and restore, even when the action throws, while neutral input runs the
 * action with no save at all. The fixture holds a painter open on its image, so a test calls
 * finish before it reads pixels. The other tests cover images of a given size, hex colours,
 * gradient stops, the guard around stroke attributes and the matrices that lead from scene to
 * view.
 */
#include "foundation/paint/paint.h"

#include <gtest/gtest.h>

#include <QConicalGradient>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <stdexcept>

#include "foundation/error/r_exception.h"
#include "foundation/paint/canvas_ex.h"
#include "foundation/paint/color_ex.h"
#include "foundation/paint/gradients.h"
#include "foundation/paint/paint_meta.h"
#include "test_support/test_app.h"

using namespace kx;
using namespace kx::CanvasEx;

namespace {

// A 100 x 100 transparent image and a painter on it.
class Canvas : public ::testing::Test {
protected:
    // Declared before the painter, so the painter is destroyed first; a QPainter must not outlive
    // the image it paints on.
    QImage image{100, 100, QImage::Format_ARGB32_Premultiplied};
    std::unique_ptr<QPainter> painter;

    void SetUp() override {
        test::ensureApp();
        // A new QImage holds arbitrary memory, so it is cleared before tests look for untouched
        // pixels.
        image.fill(Qt::transparent);
        painter = std::make_unique<QPainter>(&image);
    }
    QImage finish() {
        // Ending the painter completes the drawing. The painter is null from here on, so nothing
        // can be drawn after this call.
        painter.reset();
        return image;
    }
    // Far larger than the image, so only a clip can keep the colour from a pixel.
    static void fillAll(QPainter& c) { c.fillRect(QRectF(-1000, -1000, 3000, 3000), Qt::red); }
};

}  // namespace

TEST_F(Canvas, AFailingActionLeavesThePainterAsItWasAndTheErrorReachesTheCaller) {
    // Starting from a shifted painter tells a true restore from a mere reset to identity, which
    // would lose the (5, 5).
    painter->translate(5, 5);
    const QTransform before = painter->transform();
    EXPECT_THROW(withSave(*painter,
                          [](QPainter& c) {
                              c.translate(50, 50);
                              c.setOpacity(0.2);
                              throw std::runtime_error("draw failed");
                          }),
                 std::runtime_error);
    EXPECT_EQ(painter->transform(), before);
    EXPECT_EQ(painter->opacity(), 1);

    // The same holds for a layer and for a rotation about an anchor: the error passes through with
    // its type unchanged.
    EXPECT_THROW(withSaveLayer(*painter, [](QPainter&) { throw RException(); }), RException);
    EXPECT_THROW(withRotate(
                     *painter, 30, [](QPainter&) { throw RException(); }, QPointF(3, 3)),
                 RException);
    EXPECT_EQ(painter->transform(), before);
}

TEST_F(Canvas, NeutralTransformsRunTheActionWithoutSaving) {
    // A state change that survives the helper shows that nothing was saved and restored.
    struct Case {
        const char* name;
        std::function<void(QPainter&, const DrawAction&)> helper;
        bool saves;
    };
    // Neutral means a zero shift, a factor of 1 on both axes, a zero angle, no matrix or an empty
    // clip. An identity matrix that is given still saves, since only a missing one is skipped.
    const Case cases[] = {
        {"translate 0, 0", [](QPainter& c, const DrawAction& a) { withTranslate(c, 0, 0, a); }, false},
        {"translate 1, 0", [](QPainter& c, const DrawAction& a) { withTranslate(c, 1, 0, a); }, true},
        {"scale 1, 1", [](QPainter& c, const DrawAction& a) { withScale(c, a, std::nullopt, 1, 1); }, false},
        {"scale 2, 1", [](QPainter& c, const DrawAction& a) { withScale(c, a, std::nullopt, 2, 1); }, true},
        {"rotate 0", [](QPainter& c, const DrawAction& a) { withRotate(c, 0, a); }, false},
        {"no matrix", [](QPainter& c, const DrawAction& a) { withMatrix(c, std::nullopt, a); }, false},
        {"matrix", [](QPainter& c, const DrawAction& a) { withMatrix(c, Matrix4(), a); }, true},
        {"empty clip", [](QPainter& c, const DrawAction& a) { withClipRect(c, QRectF(5, 5, 0, 10), a); },
         false},
    };
    for (const auto& c : cases) {
        // Cases that do not save leave 0.5 behind, so each round has to start from full opacity
        // again.
        painter->setOpacity(1);
        c.helper(*painter, [](QPainter& p) { p.setOpacity(0.5); });
        EXPECT_EQ(painter->opacity(), c.saves ? 1.0 : 0.5) << c.name;
    }
}

TEST_F(Canvas, ClipRectKeepsDrawingInside) {
    withClipRect(*painter, QRectF(10, 10, 20, 20), fillAll);
    // A negative width makes the rectangle empty. The action then runs without a clip, which is
    // why the blue reaches (95, 95).
    withClipRect(*painter, QRectF(60, 60, -5, 10),
                 [](QPainter& c) { c.fillRect(QRectF(50, 50, 50, 50), Qt::blue); });
    const QImage out = finish();
    EXPECT_EQ(out.pixelColor(15, 15), QColor(Qt::red));
    EXPECT_EQ(out.pixelColor(35, 15).alpha(), 0);
    EXPECT_EQ(out.pixelColor(5, 5).alpha(), 0);
    EXPECT_EQ(out.pixelColor(95, 95), QColor(Qt::blue)) << "an empty clip draws unclipped";
}

TEST_F(Canvas, RotateAndScaleAboutAnAnchor) {
    QTransform seen;
    withRotate(
        *painter, 90, [&](QPainter& c) { seen = c.transform(); }, QPointF(10, 10));
    // The angle is in degrees here. The point lies 10 to the right of the anchor and a clockwise
    // quarter turn puts it 10 below.
    const QPointF p = seen.map(QPointF(20, 10));
    EXPECT_NEAR(p.x(), 10, 1e-9);
    EXPECT_NEAR(p.y(), 20, 1e-9);

    withScale(
        *painter, [&](QPainter& c) { seen = c.transform(); }, QPointF(10, 10), 2, 3);
    EXPECT_EQ(seen.map(QPointF(10, 10)), QPointF(10, 10));
    // One unit from the anchor on each axis becomes 2 and 3, which gives (12, 13).
    EXPECT_EQ(seen.map(QPointF(11, 11)), QPointF(12, 13));
}

TEST_F(Canvas, DrawInRectCentresTheSourceAndOnlyPaddingShrinksIt) {
    struct Case {
        const char* name;
        QRectF src;
        std::optional<QMarginsF> padding;
        QRectF expected;
    };
    // A 20 by 10 source in the 100 by 100 target starts at (100 - 20) / 2 = 40 and (100 - 10) / 2
    // = 45, wherever its own origin lies. With padding, the 20 by 20 source first centres at (40,
    // 40). The left and top margins move it to (42, 44), and the margins taken off each side leave
    // 20 - 2 - 6 = 12 by 20 - 4 - 8 = 8.
    const Case cases[] = {
        {"centred unscaled", {0, 0, 20, 10}, std::nullopt, {40, 45, 20, 10}},
        {"offset source", {5, 5, 20, 10}, std::nullopt, {40, 45, 20, 10}},
        {"larger source spills over", {0, 0, 200, 100}, std::nullopt, {-50, 0, 200, 100}},
        {"padding shrinks", {0, 0, 20, 20}, QMarginsF(2, 4, 6, 8), {42, 44, 12, 8}},
    };
    for (const auto& c : cases) {
        QTransform seen;
        drawInRect(
            *painter, QRectF(0, 0, 100, 100), c.src, [&](QPainter& p) { seen = p.transform(); }, std::nullopt,
            c.padding);
        // Mapping the source through the transform seen by the action shows where it lands,
        // without reading pixels.
        const QRectF mapped = seen.mapRect(c.src);
        EXPECT_NEAR(mapped.left(), c.expected.left(), 1e-9) << c.name;
        EXPECT_NEAR(mapped.top(), c.expected.top(), 1e-9) << c.name;
        EXPECT_NEAR(mapped.width(), c.expected.width(), 1e-9) << c.name;
        EXPECT_NEAR(mapped.height(), c.expected.height(), 1e-9) << c.name;
    }

    bool ran = false;
    drawInRect(*painter, QRectF(0, 0, 100, 100), std::nullopt, [&](QPainter& p) {
        ran = true;
        EXPECT_TRUE(p.transform().isIdentity());
    });
    EXPECT_TRUE(ran) << "without a source the action draws untransformed";

    // One zero side is enough to skip the action, unlike a missing source, for which it still
    // runs.
    for (const QRectF empty : {QRectF(0, 0, 0, 10), QRectF(0, 0, 10, 0)}) {
        ran = false;
        drawInRect(*painter, QRectF(0, 0, 100, 100), empty, [&](QPainter&) { ran = true; });
        EXPECT_FALSE(ran) << "a source without size draws nothing";
    }
}

TEST_F(Canvas, TintPaintsTheDrawingInOneColourKeepingItsShape) {
    // The source is centred at 45 to 55, and the action fills its left half, 45 to 50. So x = 47
    // turns blue while x = 52, inside the source but not drawn on, stays clear.
    drawInRect(
        *painter, QRectF(0, 0, 100, 100), QRectF(0, 0, 10, 10),
        [](QPainter& c) { c.fillRect(QRectF(0, 0, 5, 10), QColor(255, 0, 0, 255)); }, QColor(Qt::blue));
    const QImage out = finish();
    EXPECT_EQ(out.pixelColor(47, 50), QColor(Qt::blue));
    EXPECT_EQ(out.pixelColor(52, 50).alpha(), 0) << "outside the drawn shape stays clear";
}

TEST_F(Canvas, PicturesInRects) {
    // A null picture is accepted and leaves the image untouched.
    drawPictureInRect(*painter, nullptr, QRectF(0, 0, 100, 100));
    QPicture picture = drawPicture({10, 10}, [](QPainter& c) { c.fillRect(QRectF(0, 0, 10, 10), Qt::red); });
    EXPECT_EQ(picture.boundingRect(), QRect(0, 0, 10, 10));
    // Without a source size there is nothing to centre, so the square stays at the top left and
    // does not move to 45 to 55.
    drawPictureInRect(*painter, &picture, QRectF(0, 0, 100, 100));  // no source size: as recorded
    const QImage out = finish();
    EXPECT_EQ(out.pixelColor(5, 5), QColor(Qt::red));
    EXPECT_EQ(out.pixelColor(50, 50).alpha(), 0);
}

TEST(DrawImage, SizeTimesPixelRatio) {
    test::ensureApp();
    const auto draw = [](QPainter& c) { c.fillRect(QRectF(0, 0, 100, 50), Qt::green); };
    // result() waits until the image is ready. The action fills 100 by 50 units, and the last
    // pixel, (199, 99), is green only if the ratio also scales the drawing.
    const QImage image = drawImage({100, 50}, draw, 2).result();
    EXPECT_EQ(image.size(), QSize(200, 100));
    EXPECT_EQ(image.pixelColor(199, 99), QColor(Qt::green)) << "the action still draws in size units";
    // Fractions of a size are cut off, not rounded: 10.9 gives 10. A zero side gives a null image.
    EXPECT_EQ(drawImageSync({10.9, 5.2}, draw).size(), QSize(10, 5));
    EXPECT_TRUE(drawImageSync({0, 5}, draw).isNull());
}

TEST(ColorEx, FromHex) {
    struct Case {
        const char* text;
        QRgb expected;
    };
    // Eight digits start with the alpha, six are opaque, and each of three digits is doubled, so
    // "#1a2" reads as 11AA22. Both prefixes are optional.
    const Case cases[] = {
        {"#FF0000", 0xFFFF0000},   {"FF0000", 0xFFFF0000},   {"80FF0000", 0x80FF0000},
        {"#80FF0000", 0x80FF0000}, {"0x00FF00", 0xFF00FF00}, {"0x4000FF00", 0x4000FF00},
        {"#fff", 0xFFFFFFFF},      {"#1a2", 0xFF11AA22},
    };
    for (const auto& c : cases) EXPECT_EQ(ColorEx::fromHex(c.text).rgba(), c.expected) << c.text;
    // Some of these have a plausible length but a sign or a space among the digits, which a
    // lenient number parser might let through. They must throw and not yield some colour.
    for (const char* bad : {"", "#", "#zzzzzz", "12 456", "#1234567890", "+12345", "0x"})
        EXPECT_THROW(ColorEx::fromHex(bad), RException) << bad;
}

TEST(ColorEx, OpacityAndBrightness) {
    // Half of 255 is 127.5, which rounds up to 128; the colour channels stay as they are.
    EXPECT_EQ(ColorEx::withOpacityRatio(QColor(10, 20, 30), 0.5).alpha(), 128);
    EXPECT_EQ(ColorEx::withOpacityRatio(QColor(10, 20, 30), 0.5).red(), 10);
    EXPECT_TRUE(ColorEx::isLight(Qt::white));
    EXPECT_TRUE(ColorEx::isLight(QColor(0xFA, 0xBD, 0x00)));
    EXPECT_FALSE(ColorEx::isLight(Qt::black));
    EXPECT_FALSE(ColorEx::isLight(QColor(0x78, 0x59, 0x00)));
    EXPECT_EQ(ColorEx::toColorFilter(Qt::red).mode, QPainter::CompositionMode_SourceIn);
}

TEST(Gradients, StopsAndSweepDirection) {
    // Without colours there is no shader, so a caller has to check the result before using it.
    EXPECT_FALSE(sweepGradientShader({}));
    const auto sweep = sweepGradientShader({Qt::red, Qt::green, Qt::blue});
    ASSERT_TRUE(sweep);
    const auto stops = static_cast<const QConicalGradient*>(sweep->gradient())->stops();
    ASSERT_EQ(stops.size(), 3);
    // Clockwise stops 0, 0.3, 1 sit at 1, 0.7, 0 on Qt's counter-clockwise sweep.
    EXPECT_EQ(stops[0].first, 0.0);
    // Turning the sweep round maps a stop t to 1 - t, which also reverses the order, so the last
    // colour comes first.
    EXPECT_EQ(stops[0].second, QColor(Qt::blue));
    EXPECT_NEAR(stops[1].first, 0.7, 1e-12);
    EXPECT_EQ(stops[2].second, QColor(Qt::red));

    // The end points run from -1 to 1 across the area and become 0 to 1 in the gradient, by (v +
    // 1) / 2. Without given stops the middle colour sits at 0.5 here, not at the sweep's 0.3.
    const QBrush linear = linearGradient({Qt::red, Qt::green, Qt::blue}, {-1, -1}, {1, 1});
    const auto* g = static_cast<const QLinearGradient*>(linear.gradient());
    EXPECT_EQ(g->start(), QPointF(0, 0));
    EXPECT_EQ(g->finalStop(), QPointF(1, 1));
    EXPECT_EQ(g->stops().at(1).first, 0.5);
}

TEST(PaintEx, SavePaintPutsBackTheFiveStrokeAttributesEvenOnFailure) {
    Paint paint;
    paint.color = Qt::red;
    paint.strokeWidth = 2;
    // The action changes the same paint object through its capture, so the guard has to write the
    // saved values back into that object.
    EXPECT_THROW(PaintEx::withSavePaint(paint,
                                        [&] {
                                            paint.color = Qt::blue;
                                            paint.style = PaintingStyle::stroke;
                                            paint.strokeWidth = 9;
                                            paint.strokeCap = Qt::RoundCap;
                                            paint.strokeJoin = Qt::BevelJoin;
                                            paint.blendMode = QPainter::CompositionMode_Multiply;
                                            throw std::runtime_error("failed");
                                        }),
                 std::runtime_error);
    EXPECT_EQ(paint.color, QColor(Qt::red));
    // Style, cap and join were not set before the call, so the values expected here are the
    // defaults of a new Paint.
    EXPECT_EQ(paint.style, PaintingStyle::fill);
    EXPECT_EQ(paint.strokeWidth, 2);
    EXPECT_EQ(paint.strokeCap, Qt::FlatCap);
    EXPECT_EQ(paint.strokeJoin, Qt::MiterJoin);
    EXPECT_EQ(paint.blendMode, QPainter::CompositionMode_Multiply) << "only those five are kept";

    Paint copy;
    // Copying goes further than the guard: the blend mode is taken over too.
    PaintEx::setFrom(copy, paint);
    EXPECT_EQ(copy.blendMode, paint.blendMode);
    EXPECT_EQ(copy.color, paint.color);
}

TEST(PaintMeta, MatricesAndScale) {
    test::ensureApp();
    PaintMeta meta;
    EXPECT_EQ(meta.canvasScale(), 1);
    // The host is either an annotation or an object, so setting the one leaves the other null.
    meta.host = AnnotationMeta::rasterize();
    ASSERT_NE(meta.annotation(), nullptr);
    EXPECT_EQ(meta.hostObject(), nullptr);

    meta.originMatrix = Matrix4::translation(100, 0);
    meta.canvasMatrix = Matrix4::scaling(2, 2);
    EXPECT_EQ(meta.canvasScale(), 2);
    // The pixels are left unset, since only the painter's transform is read.
    QImage image(10, 10, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    QPointF mapped;
    meta.withPaintMatrix(painter, [&](QPainter& c) { mapped = c.transform().map(QPointF(1, 1)); });
    // The point is doubled to (2, 2) and then shifted to (102, 2). In the other order the shift
    // would be doubled too, giving (202, 2).
    EXPECT_EQ(mapped, QPointF(102, 2)) << "scene to view first, then the origin";
    EXPECT_TRUE(painter.transform().isIdentity());
}
