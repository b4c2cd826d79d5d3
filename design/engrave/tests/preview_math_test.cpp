/*
 * Checks the frame sent to the engraver for a preview and the decision whether a selection may be
 * previewed. Bounds are mostly written in millimetres, converted to logical pixels and given to
 * PreviewMath with a work area that depends on product name and device mode. The answers of
 * rangeOf are compared as integers: 0 accepts, 1 means outside the area, 2 a line on the roller, 3
 * several elements on the roller.
 */
#include "design/engrave/preview_math.h"

#include <gtest/gtest.h>

#include "design/engrave/tests/engrave_test_support.h"
#include "foundation/units/unit_num_ex.h"

namespace kx {
namespace {

// A rectangle record of the kind and paint style, in millimetres.
std::shared_ptr<KXPathElement> mmRect(double left, double top, double width, double height, int paintStyle,
                                      qint64 mtype) {
    return test::shape(mtype, paintStyle, left, top, width, height);
}

QRectF mmBounds(double left, double top, double right, double bottom) {
    // QRectF keeps a corner and a size, so reading right or bottom back is an addition that can be
    // off by a tiny rounding error.
    return QRectF(QPointF(UnitNumEx::toDpFromMm(left), UnitNumEx::toDpFromMm(top)),
                  QPointF(UnitNumEx::toDpFromMm(right), UnitNumEx::toDpFromMm(bottom)));
}

TEST(PreviewMath, FrameIsSentInWholeMillimetresFromTheBottomEdge) {
    const PreviewWorkArea xy = PreviewMath::workArea(QStringLiteral("Laser"), DeviceMode::DEVICE_MODE_XY);
    const PreviewWorkArea small =
        PreviewMath::workArea(QStringLiteral("LaserM12"), DeviceMode::DEVICE_MODE_XY);
    const PreviewWorkArea roller =
        PreviewMath::workArea(QStringLiteral("Laser"), DeviceMode::DEVICE_MODE_Y_ROLLER1);
    struct Case {
        const char* name;
        PreviewMode mode;
        QRectF bounds;
        PreviewWorkArea area;
        DeviceMode deviceMode;
        // Holds the number passed in (50), then x, y, width and height. In XY mode y counts from
        // the bottom edge: 100 - 50 = 50 in the first case, 80 - 50 = 30 on the small engraver.
        // Centre mode sends the middle of the bounds with no size: x is (10 + 40) / 2 = 25 and y
        // is 100 - 35 = 65. On the roller y is 0 although the bounds start at 20, and the height
        // is 350 - 20 = 330.
        QList<int> expected;
    } cases[] = {
        // 50 mm read back from logical pixels is 50.00000000000001: y must still be 50.
        {"range",
         PreviewMode::range,
         mmBounds(10, 20, 40, 50),
         xy,
         DeviceMode::DEVICE_MODE_XY,
         {50, 10, 50, 30, 30}},
        {"centre",
         PreviewMode::centerPoint,
         mmBounds(10, 20, 40, 50),
         xy,
         DeviceMode::DEVICE_MODE_XY,
         {50, 25, 65, 0, 0}},
        {"small engraver",
         PreviewMode::range,
         mmBounds(10, 20, 40, 50),
         small,
         DeviceMode::DEVICE_MODE_XY,
         {50, 10, 30, 30, 30}},
        {"roller starts at the top",
         PreviewMode::range,
         mmBounds(10, 20, 40, 350),
         roller,
         DeviceMode::DEVICE_MODE_Y_ROLLER1,
         {50, 10, 0, 30, 330}},
        {"fractions are cut",
         PreviewMode::range,
         mmBounds(0.4, 0.6, 7.9, 9.99),
         xy,
         DeviceMode::DEVICE_MODE_XY,
         {50, 0, 90, 7, 9}},
    };
    // The fractions case fixes the order of steps: y is cut after the subtraction, so 100 - 9.99 =
    // 90.01 gives 90, whereas cutting 9.99 to 9 first would give 91.
    for (const auto& c : cases) {
        EXPECT_EQ(PreviewMath::frameParameters(c.mode, 50, c.bounds, c.area, c.deviceMode), c.expected)
            << c.name;
    }
    EXPECT_EQ(xy.width, 100);
    EXPECT_EQ(small.width, 80);
    EXPECT_EQ(roller.height, 1000);
}

TEST(PreviewMath, RangeEdgesAllowRoundingButNotMore) {
    const PreviewWorkArea xy{100, 100};
    const double mm100 = UnitNumEx::toDpFromMm(100);
    struct Case {
        const char* name;
        QRectF bounds;
        // The cases lie on both sides of a small tolerance: 0.005 beyond an edge passes and 0.02
        // does not, measured here in millimetres at right and bottom but in logical pixels at left
        // and top.
        int expected;
    } cases[] = {
        {"right at 100.005 mm", mmBounds(10, 10, 100.005, 20), 0},
        {"right at 100.02 mm", mmBounds(10, 10, 100.02, 20), 1},
        {"bottom at 100.005 mm", mmBounds(10, 10, 20, 100.005), 0},
        {"bottom at 100.02 mm", mmBounds(10, 10, 20, 100.02), 1},
        {"left at -0.005 px", QRectF(QPointF(-0.005, 10), QPointF(50, 50)), 0},
        {"left at -0.02 px", QRectF(QPointF(-0.02, 10), QPointF(50, 50)), 1},
        {"top at -0.02 px", QRectF(QPointF(10, -0.02), QPointF(50, 50)), 1},
        {"whole area", QRectF(QPointF(0, 0), QPointF(mm100, mm100)), 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(int(PreviewMath::rangeOf(c.bounds, xy, DeviceMode::DEVICE_MODE_XY, {})), c.expected)
            << c.name;
    }
}

TEST(PreviewMath, RollerModesRefuseLinesAndSeveralElements) {
    const auto roller = DeviceMode::DEVICE_MODE_Y_ROLLER2;
    const PreviewWorkArea area = PreviewMath::workArea(std::nullopt, roller);
    const QRectF tall = mmBounds(10, 10, 40, 900);
    const auto bitmap = [] { return mmRect(10, 10, 10, 10, 1, ElementKind::bitmap); };
    const auto stroked = mmRect(10, 10, 10, 10, 1, ElementKind::pentagram);
    const auto filledText = mmRect(10, 10, 10, 10, 0, ElementKind::text);
    // One bitmap alone gives 0 below, so the 3 comes from their number and not from their kind.
    EXPECT_EQ(int(PreviewMath::rangeOf(tall, area, roller, {bitmap(), bitmap()})), 3);
    EXPECT_EQ(int(PreviewMath::rangeOf(tall, area, roller, {stroked})), 2);
    EXPECT_EQ(int(PreviewMath::rangeOf(tall, area, roller, {filledText})), 0);
    // A stroked bitmap is no line.
    EXPECT_EQ(int(PreviewMath::rangeOf(tall, area, roller, {bitmap()})), 0);
    // In XY mode the same selection is only measured.
    EXPECT_EQ(int(PreviewMath::rangeOf(mmBounds(10, 10, 40, 90), {100, 100}, DeviceMode::DEVICE_MODE_XY,
                                       {stroked, filledText})),
              0);
    // Size still counts in roller mode: the same filled text passes with its bottom edge at 900 mm
    // and is refused at 1001.
    EXPECT_EQ(int(PreviewMath::rangeOf(mmBounds(10, 10, 40, 1001), area, roller, {filledText})), 1);
}

}  // namespace
}  // namespace kx
