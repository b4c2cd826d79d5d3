/*
 * Checks the angle, clamping, point, circle, alignment and rectangle helpers against worked
 * values, partly in tables. Two tests touch state outside the helpers: one replaces the refresh
 * rate source and clears it again, the other lets a helper move a real widget.
 */
#include "foundation/geometry/geometry_helpers.h"

#include <gtest/gtest.h>

#include <QWidget>
#include <cmath>
#include <numbers>

#include "foundation/geometry/geometry_num_ex.h"
#include "foundation/geometry/rect_ex.h"
#include "foundation/units/display_metrics.h"
#include "test_support/test_app.h"

using namespace kx;
using std::numbers::pi;

// A whole turn stays a whole turn: 720 gives 360, not 0, while 0 stays 0. jdm keeps the sign, so
// -450 gives -90, where sanitizeDegrees turns -30 into 330.
TEST(NumEx, AnglesFoldIntoOneTurn) {
    struct Case {
        const char* name;
        double (*fn)(double);
        double input;
        double expected;
    };
    const Case cases[] = {
        {"sanitizeRadians 0", NumEx::sanitizeRadians, 0, 0},
        {"sanitizeRadians 2π", NumEx::sanitizeRadians, 2 * pi, 2 * pi},
        {"sanitizeRadians -π/2", NumEx::sanitizeRadians, -pi / 2, 3 * pi / 2},
        {"sanitizeRadians 5π/2", NumEx::sanitizeRadians, 5 * pi / 2, pi / 2},
        {"sanitizeDegrees 720", NumEx::sanitizeDegrees, 720, 360},
        {"sanitizeDegrees -30", NumEx::sanitizeDegrees, -30, 330},
        {"hds 90", NumEx::hds, 90, pi / 2},
        {"hds -360", NumEx::hds, -360, 2 * pi},
        {"jdm 0", NumEx::jdm, 0, 0},
        {"jdm -90", NumEx::jdm, -90, -90},
        {"jdm -360", NumEx::jdm, -360, -360},
        {"jdm -450", NumEx::jdm, -450, -90},
        {"jdm 450", NumEx::jdm, 450, 90},
        {"toRadians 180", NumEx::toRadians, 180, pi},
    };
    for (const auto& c : cases) EXPECT_NEAR(c.fn(c.input), c.expected, 1e-12) << c.name;
}

TEST(NumEx, FrameStepsFollowTheRefreshRateAndZeroMeansSixty) {
    struct Case {
        double rate;
        double expected;
    };
    // The expected value is 8 * 60 / rate, so 120 gives 4 and 30 gives 16; 0 and NaN count as 60.
    for (const Case c : {Case{60, 8}, Case{120, 4}, Case{30, 16}, Case{0, 8}, Case{NAN, 8}}) {
        DisplayMetrics::setRefreshRateSource([&] { return c.rate; });
        EXPECT_DOUBLE_EQ(NumEx::rr(8), c.expected) << c.rate << " Hz";
    }
    // The last source refers to a loop variable that is gone, so it must not stay set for later
    // tests.
    DisplayMetrics::setRefreshRateSource({});
}

TEST(NumEx, ClampAndValidity) {
    // NaN goes to the upper bound, not the lower one.
    EXPECT_EQ(clamp(NAN, 0, 5), 5);
    EXPECT_EQ(clamp(-1, 0, 5), 0);
    EXPECT_EQ(clamp(9, 0, 5), 5);
    EXPECT_EQ(clamp(3, 0, 5), 3);
    EXPECT_EQ(DoubleEx::ensureValid(NAN), 0);
    EXPECT_EQ(DoubleEx::ensureValid(-INFINITY), 0);
    EXPECT_EQ(DoubleEx::ensureValid(2.5), 2.5);
    // The tolerance lies between these two: a difference of 1e-9 counts as equal, one of 1e-8 does
    // not.
    EXPECT_FALSE(DoubleEx::notEqualTo(1e-9, 0));
    EXPECT_TRUE(DoubleEx::notEqualTo(1e-8, 0));
    // One above the smallest 64-bit integer, so its negation still fits.
    EXPECT_EQ(intMinValue, -9223372036854775807LL);
}

TEST(Geometry, PointHelpers) {
    EXPECT_EQ(center({0, 0}, {4, 2}), QPointF(2, 1));
    EXPECT_DOUBLE_EQ(distance({0, 0}, {3, 4}), 5);
    EXPECT_DOUBLE_EQ(angleBetween({0, 0}, {1, 0}, {0, 0}, {0, 1}), pi / 2);
    // The angle is signed: swapping the two directions flips it.
    EXPECT_DOUBLE_EQ(angleBetween({0, 0}, {0, 1}, {0, 0}, {1, 0}), -pi / 2);
}

TEST(Geometry, CentresOfACircleThroughTwoPoints) {
    struct Case {
        const char* name;
        QPointF p1, p2;
        double r;
    };
    // The half circle's chord is sqrt(0.09 + 0.16) = 0.5, twice the radius, so both centres fall
    // on its midpoint; rounding must not turn that edge into a refusal.
    const Case cases[] = {
        {"horizontal chord", {0, 0}, {2, 0}, std::sqrt(2.0)},
        {"vertical chord", {3, 1}, {3, 7}, 5},
        {"slanted chord", {1, 2}, {4, 6}, 4},
        {"half circle", {0, 0}, {0.3, 0.4}, 0.25},
    };
    for (const auto& c : cases) {
        const auto centres = centerOfCircleRadius(c.p1, c.p2, c.r);
        ASSERT_TRUE(centres) << c.name;
        for (const QPointF& o : *centres) {
            EXPECT_NEAR(distance(o, c.p1), c.r, 1e-6) << c.name;
            EXPECT_NEAR(distance(o, c.p2), c.r, 1e-6) << c.name;
        }
    }
    // The order of the two centres is fixed as well: half the chord is 1, so they lie sqrt(2 - 1)
    // = 1 off it, the one with positive y first.
    const auto h = centerOfCircleRadius({0, 0}, {2, 0}, std::sqrt(2.0));
    EXPECT_NEAR((*h)[0].y(), 1, 1e-12);
    EXPECT_NEAR((*h)[1].y(), -1, 1e-12);

    EXPECT_FALSE(centerOfCircleRadius({0, 0}, {4, 0}, 1)) << "radius below half the chord";
    EXPECT_FALSE(centerOfCircleRadius({1, 2}, {5, 3}, 1)) << "radius below half a slanted chord";
    EXPECT_FALSE(centerOfCircleRadius({1, 1}, {1, 1}, 3)) << "equal points";
    EXPECT_FALSE(centerOfCircleRadius({0, 0}, {2, 0}, NAN));
}

TEST(Geometry, AlignChildOffset) {
    struct Case {
        const char* name;
        Qt::Alignment alignment;
        QPointF expected;
    };
    // The free space is 100 - 40 = 60 by 50 - 10 = 40: the far edges take all of it, the centre
    // half, and no flags none.
    const Case cases[] = {
        {"top left", Qt::AlignTop | Qt::AlignLeft, {0, 0}},
        {"leading counts as left", Qt::AlignLeading | Qt::AlignVCenter, {0, 20}},
        {"centre", Qt::AlignCenter, {30, 20}},
        {"bottom right", Qt::AlignBottom | Qt::AlignRight, {60, 40}},
        {"trailing top", Qt::AlignTrailing | Qt::AlignTop, {60, 0}},
        {"no flags", {}, {0, 0}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(alignChildOffset(c.alignment, {100, 50}, QSizeF(40, 10)), c.expected) << c.name;

    test::ensureApp();
    QWidget parent;
    auto* child = new QWidget(&parent);
    child->resize(20, 10);
    // Without a size the child's own 20 by 10 is used: (80 / 2, 40 / 2). The child is also moved
    // there.
    EXPECT_EQ(alignChildOffset(Qt::AlignCenter, {100, 50}, std::nullopt, child), QPointF(40, 20));
    EXPECT_EQ(child->pos(), QPoint(40, 20));
}

TEST(RectEx, InflateAcceptsInsetsOrANumberOnly) {
    const QRectF r(10, 10, 20, 20);
    // Each side moves by its own inset: left 10 - 1, top 10 - 2, width 20 + 1 + 3, height 20 + 2 +
    // 4.
    EXPECT_EQ(RectEx::inflateValue(r, QVariant::fromValue(QMarginsF(1, 2, 3, 4))), QRectF(9, 8, 24, 26));
    EXPECT_EQ(RectEx::inflateValue(r, QVariant(2.0)), QRectF(8, 8, 24, 24));
    EXPECT_EQ(RectEx::inflateValue(r, QVariant(2)), QRectF(8, 8, 24, 24));
    // QVariant could convert this string to a number, but the value's type decides, so the
    // rectangle stays unchanged.
    EXPECT_EQ(RectEx::inflateValue(r, QVariant(QStringLiteral("2"))), r);
    EXPECT_EQ(RectEx::inflateValue(r, QVariant()), r);
    EXPECT_EQ(RectEx::deflateValue(r, 5), QRectF(15, 15, 10, 10));
    EXPECT_EQ(RectEx::plus(r, {1, 2}), QRectF(11, 12, 20, 20));
    EXPECT_EQ(RectEx::minus(r, {1, 2}), QRectF(9, 8, 20, 20));
    EXPECT_EQ(RectEx::toRRect(r), (RRect{r, 4, 4}));
    EXPECT_EQ(SizeEx::toRect({3, 4}), QRectF(0, 0, 3, 4));
}
