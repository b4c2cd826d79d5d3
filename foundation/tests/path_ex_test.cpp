/*
 * Checks path walking, measuring and moving against shapes whose lengths, headings and bounds can
 * be worked out by hand. walk() turns the callbacks of eachPathMetrics into a vector, so that
 * count, order and end points can be asserted afterwards, while the curve tests ask PathMeasure
 * directly for positions by arc length. The last tests cover bounds, overlap, transforms and
 * moving to the origin, for one path and for a list.
 */
#include "foundation/geometry/path_ex.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "foundation/geometry/matrix4_ex.h"
#include "foundation/geometry/path_measure.h"

using namespace kx;
using std::numbers::pi;

namespace {

struct Sample {
    int index;
    double ratio;
    int contour;
    QPointF position;
    double angle;
    bool closed;
};

// The result of eachPathMetrics is dropped here, so a refused step and a path with nothing to walk
// both come back as an empty vector.
std::vector<Sample> walk(const QPainterPath& path, double step = PathEx::defaultSampleStep) {
    std::vector<Sample> samples;
    PathEx::eachPathMetrics(
        path,
        [&](int j, double ratio, int contour, const QPointF& p, double angle, bool closed) {
            samples.push_back({j, ratio, contour, p, angle, closed});
        },
        step);
    return samples;
}

QPainterPath line(QPointF a, QPointF b) {
    QPainterPath p(a);
    p.lineTo(b);
    return p;
}

}  // namespace

TEST(PathWalk, AUnitLineGivesFortyOneSamplesEndingExactlyAtItsEnd) {
    const auto samples = walk(line({0, 0}, {1, 0}));
    ASSERT_EQ(samples.size(), 41u);
    EXPECT_EQ(samples.front().ratio, 0);
    EXPECT_EQ(samples.back().index, 40);
    EXPECT_EQ(samples.back().ratio, 1);
    EXPECT_EQ(samples.back().position, QPointF(1, 0));
    for (const auto& s : samples) {
        EXPECT_EQ(s.angle, 0);
        // 0 and -0.0 compare equal, so the check above cannot tell them apart; negating a y
        // difference of 0 would give the negative one.
        EXPECT_FALSE(std::signbit(s.angle)) << "no negative zero";
        EXPECT_FALSE(s.closed);
    }
}

// Angles run counter-clockwise as seen on screen although y grows downwards: down is (0, 5) and
// gives -pi/2, as atan2(-5, 0) does.
TEST(PathWalk, HeadingsOnTheYDownPlane) {
    struct Case {
        const char* name;
        QPointF to;
        double angle;
    };
    const Case cases[] = {
        {"right", {5, 0}, 0},
        {"down", {0, 5}, -pi / 2},
        {"up", {0, -5}, pi / 2},
        {"left", {-5, 0}, -pi},
    };
    for (const auto& c : cases) {
        const auto samples = walk(line({0, 0}, c.to), 1);
        ASSERT_EQ(samples.size(), 6u) << c.name;
        EXPECT_NEAR(std::abs(samples[2].angle), std::abs(c.angle), 1e-12) << c.name;
        // Left is the seam where pi and -pi are the same heading, so for it only the size of the
        // angle is checked.
        if (c.angle != -pi) {
            EXPECT_NEAR(samples[2].angle, c.angle, 1e-12) << c.name;
        }
    }
}

TEST(PathWalk, ContoursAreNumberedInOrderAndClosedOnesSaySo) {
    QPainterPath path;
    path.addRect(0, 0, 10, 5);  // closed, length 30
    path.moveTo(100, 100);      // a lone point: no contour
    path.moveTo(50, 0);
    path.lineTo(50, 3);  // open, length 3
    const auto samples = walk(path, 1);
    // The rectangle's distances 0 to 30 make 31 samples and the line's 0 to 3 make 4, so index 30
    // is the rectangle's last sample and 31 the line's first.
    ASSERT_EQ(samples.size(), 31u + 4u);
    EXPECT_TRUE(samples[0].closed);
    EXPECT_EQ(samples[30].contour, 0);
    EXPECT_EQ(samples[30].position, QPointF(0, 0)) << "a closed contour ends where it started";
    EXPECT_EQ(samples[31].contour, 1);
    EXPECT_EQ(samples[31].index, 0);
    EXPECT_FALSE(samples[31].closed);
    EXPECT_EQ(samples.back().position, QPointF(50, 3));
    // Along the rectangle's top edge the walk heads right; down its right edge it heads down.
    EXPECT_EQ(samples[5].position, QPointF(5, 0));
    EXPECT_NEAR(samples[12].angle, -pi / 2, 1e-12);
    EXPECT_EQ(samples[12].position, QPointF(10, 2));
}

TEST(PathWalk, CurvesAreMeasuredAlongTheCurve) {
    QPainterPath circle;
    circle.addEllipse(QPointF(0, 0), 50, 50);
    const PathMeasure measure(circle);
    ASSERT_EQ(measure.contours().size(), 1u);
    const auto& contour = measure.contours().front();
    // Qt's four-cubic circle is itself about 0.03 % longer than the true one.
    EXPECT_NEAR(contour.length(), 2 * pi * 50, 2 * pi * 50 * 5e-4);
    EXPECT_TRUE(contour.isClosed());

    // The control point at y = 100 brings the middle to 0.5 * 100 = 50, and the curve is symmetric
    // about x = 50, so half its length lies at (50, 50).
    QPainterPath quad(QPointF(0, 0));
    quad.quadTo(50, 100, 100, 0);
    const PathMeasure quadMeasure(quad);
    const auto& q = quadMeasure.contours().front();
    const auto mid = q.tangentAt(q.length() / 2);
    ASSERT_TRUE(mid);
    EXPECT_NEAR(mid->position.x(), 50, 1e-6);
    EXPECT_NEAR(mid->position.y(), 50, 1e-6);
    EXPECT_NEAR(mid->angle(), 0, 1e-6) << "level at the apex";
}

TEST(PathWalk, SequentialCursorAgreesWithRandomAccess) {
    QPainterPath path(QPointF(0, 0));
    for (int i = 0; i < 50; ++i) path.cubicTo(i * 4 + 1, 10, i * 4 + 3, -10, i * 4 + 4, 0);
    const PathMeasure measure(path);
    const auto& contour = measure.contours().front();
    ContourMeasure::Cursor cursor(contour);
    // The cursor is asked for growing distances only, with the random lookup as reference; staying
    // within length() is what lets both answers be required.
    for (double s = 0; s <= contour.length(); s += 0.37) {
        const auto a = cursor.tangentAt(s);
        const auto b = contour.tangentAt(s);
        ASSERT_TRUE(a && b);
        EXPECT_NEAR(a->position.x(), b->position.x(), 1e-9) << s;
        EXPECT_NEAR(a->position.y(), b->position.y(), 1e-9) << s;
        EXPECT_NEAR(a->angle(), b->angle(), 1e-9) << s;
    }
    EXPECT_FALSE(contour.tangentAt(NAN));
}

TEST(PathWalk, UnusableStepsAreRefusedInsteadOfLoopingForever) {
    const QPainterPath path = line({0, 0}, {1, 0});
    // Zero would never advance, a negative step would move away from the end, and neither NaN nor
    // infinity gives a usable distance; each must return false before the first callback.
    for (const double step : {0.0, -0.5, double(NAN), double(INFINITY)}) {
        int calls = 0;
        EXPECT_FALSE(PathEx::eachPathMetrics(
            path, [&](auto...) { ++calls; }, step))
            << step;
        EXPECT_EQ(calls, 0);
    }
    // A path whose coordinates are not numbers has nothing to walk.
    EXPECT_TRUE(walk(line({0, 0}, {NAN, 0})).empty());
    EXPECT_TRUE(walk(line({0, 0}, {INFINITY, 0})).empty());
}

TEST(PathEx, BoundsEmptinessAndIntersection) {
    QPainterPath a;
    a.addRect(0, 0, 10, 10);
    QPainterPath b;
    b.addRect(5, 5, 10, 10);
    QPainterPath c;
    c.addRect(20, 20, 5, 5);
    EXPECT_EQ(PathEx::getExactBounds(a), QRectF(0, 0, 10, 10));
    // QPainterPath::isEmpty goes by elements and would not call this line empty; here a path
    // without area is enough.
    EXPECT_TRUE(PathEx::isEmpty(line({0, 0}, {5, 0}))) << "no area";
    EXPECT_TRUE(PathEx::isEmpty(QPainterPath()));
    EXPECT_TRUE(PathEx::intersects(a, b));
    EXPECT_FALSE(PathEx::intersects(a, c));

    const QPainterPath moved = PathEx::transformPath(a, Matrix4::translation(3, 4));
    EXPECT_EQ(PathEx::getExactBounds(moved), QRectF(3, 4, 10, 10));
    EXPECT_EQ(PathEx::transformPath(a), a);
}

TEST(ListPathEx, BoundsAndMoveToZero) {
    EXPECT_EQ(ListPathEx::getExactBounds({}), QRectF(0, 0, 0, 0));
    // A horizontal and a vertical line: neither has an area, their union has.
    const std::vector<QPainterPath> lines{line({10, 20}, {30, 20}), line({40, 5}, {40, 25})};
    EXPECT_EQ(ListPathEx::getExactBounds(lines), QRectF(QPointF(10, 5), QPointF(40, 25)));

    const auto moved = ListPathEx::moveToZero(lines);
    EXPECT_EQ(ListPathEx::getExactBounds(moved), QRectF(0, 0, 30, 20));

    // Width 30 becomes 60, a factor of 2 in x; the nullopt height leaves y unscaled, so 20 stays
    // 20.
    const auto scaled = ListPathEx::moveToZero(lines, 60.0, std::nullopt);
    EXPECT_EQ(ListPathEx::getExactBounds(scaled), QRectF(0, 0, 60, 20));

    // Zero width: x keeps its scale, the path still reaches the origin.
    const QPainterPath vertical = line({5, 5}, {5, 15});
    // Height 10 becomes 40, a factor of 4; no factor can bring a width of 0 to 100, so that target
    // has no effect.
    const QPainterPath result = PathEx::moveToZero(vertical, 100.0, 40.0);
    EXPECT_EQ(PathEx::getExactBounds(result), QRectF(0, 0, 0, 40));
}
