/*
 * Turns element records into painter paths with createPathFromBean and checks the corner points,
 * curves and bounds that come out. Most tests pass in callbacks that double millimetres and note
 * the SVG or G-code text they are handed, so coordinates can be worked out by hand and the
 * hand-over of texts can be seen. The two tests at the end take the standard callbacks instead and
 * so cover the real unit conversion and the real text readers. A record that cannot be drawn must
 * give an empty optional, and the tests check for that before they look into the path.
 */
#include <gtest/gtest.h>

#include <QLineF>
#include <QPainterPath>
#include <cmath>
#include <limits>
#include <vector>

#include "project/bean/element_bean.h"
#include "project/shape/path_from_bean.h"

namespace kx {
namespace {

// Millimetres are taken as logical pixels times 2 so a missing conversion shows up in the numbers.
constexpr double kDpPerMm = 2.0;

// The two text callbacks capture this object, so it must outlive the services it hands out. The
// lists grow in call order across repeated services() calls, which lets one test count the reader
// calls of several records.
struct RecordingServices {
    QStringList svgTexts;
    QStringList gcodeTexts;

    ShapePathServices services() {
        ShapePathServices s;
        s.toDpFromMm = [](double mm) { return mm * kDpPerMm; };
        // The text is noted and a fixed 24 by 24 square is returned whatever it says, so a test
        // with this callback proves which text arrived, not how it is parsed.
        s.svgPathToPath = [this](const QString& text) -> std::optional<QPainterPath> {
            svgTexts << text;
            QPainterPath path;
            path.addRect(0, 0, 24, 24);
            return path;
        };
        s.gcodeToPath = [this](const QString& text) -> std::optional<QPainterPath> {
            gcodeTexts << text;
            QPainterPath path;
            // A line on an empty path starts at (0, 0), so this path is not empty and runs from
            // there to (5, 5).
            path.lineTo(5, 5);
            return path;
        };
        return s;
    }
};

// Sets just the kind and the size in millimetres. The other fields keep the defaults of a new
// bean, so a test that depends on side, depth, radii or a text sets it afterwards.
ElementBean record(qint64 kind, double widthMm, double heightMm) {
    ElementBean bean;
    bean.mtype = kind;
    bean.width = widthMm;
    bean.height = heightMm;
    return bean;
}

// Lists path elements in drawing order. These are corners as long as the path is straight: a cubic
// curve adds three elements, two of them control points, so curved shapes are checked by bounds or
// contains instead.
std::vector<QPointF> pointsOf(const QPainterPath& path) {
    std::vector<QPointF> points;
    for (int i = 0; i < path.elementCount(); ++i) points.emplace_back(path.elementAt(i));
    return points;
}

bool hasCurves(const QPainterPath& path) {
    for (int i = 0; i < path.elementCount(); ++i) {
        // Qt stores rounded corners and ellipses as cubic curves, so one curve element is enough
        // to tell a rounded outline from a sharp one.
        if (path.elementAt(i).isCurveTo()) return true;
    }
    return false;
}

// Corners come from sine and cosine and rarely land on the exact decimal, hence a small absolute
// tolerance on each axis.
void expectNear(const QPointF& actual, const QPointF& expected) {
    EXPECT_NEAR(actual.x(), expected.x(), 1e-9);
    EXPECT_NEAR(actual.y(), expected.y(), 1e-9);
}

// A side count below three is raised to three, negative ones included, so a damaged or unset count
// still draws a triangle. Counts of three and more are taken as they are here.
TEST(PathShapes, PolygonsHaveAtLeastThreeCorners) {
    struct Case {
        const char* name;
        qint64 side;
        size_t corners;
    };
    const Case cases[] = {
        {"zero sides", 0, 3}, {"two sides", 2, 3}, {"negative", -4, 3}, {"three", 3, 3}, {"hexagon", 6, 6}};
    RecordingServices services;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ElementBean bean = record(ElementKind::polygon, 50, 50);
        bean.side = c.side;
        const auto path = createPathFromBean(&bean, services.services());
        // The path is dereferenced right after, so a missing one has to end the test here instead
        // of being reported and passed over.
        ASSERT_TRUE(path.has_value());
        const std::vector<QPointF> points = pointsOf(*path);
        // The closing line returns to the first corner.
        ASSERT_EQ(points.size(), c.corners + 1);
        expectNear(points.back(), points.front());
        // 50 mm become 100 units, which puts the centre at (50, 50) and each corner on a circle of
        // radius 50.
        for (const QPointF& point : points) EXPECT_NEAR(QLineF(QPointF(50, 50), point).length(), 50, 1e-9);
    }
}

// Fixes the corner order as well as the position: left end of the base, apex, right end of the
// base.
TEST(PathShapes, TriangleStandsOnItsBaseWithTheApexAtTheTop) {
    ElementBean bean = record(ElementKind::polygon, 50, 50);
    bean.side = 2;
    RecordingServices services;
    const std::vector<QPointF> points = pointsOf(*createPathFromBean(&bean, services.services()));
    // The base corners lie 30 degrees below the horizontal through the centre. With radius 50 that
    // is 43.30 to either side and 25 down, so the base runs from x 6.70 to 93.30 at y 75.
    const double halfBase = 50 * std::cos(M_PI / 6);
    expectNear(points[0], QPointF(50 - halfBase, 75));
    expectNear(points[1], QPointF(50, 0));
    expectNear(points[2], QPointF(50 + halfBase, 75));
}

// The inner radius is the outer one times (1 - depth / 100). At depth 40 an outer radius of 40
// gives 24, so the first point lies at (60, 64).
TEST(PathShapes, StarPointsAlternateBetweenInnerAndOuterRadius) {
    struct Case {
        const char* name;
        qint64 side;
        qint64 depth;
        double innerRatio;
    };
    const Case cases[] = {
        {"five points at depth 40", 5, 40, 0.6},
        {"depth 100 meets in the centre", 5, 100, 0.0},
        {"depth 0 is a regular 2n-gon", 4, 0, 1.0},
    };
    RecordingServices services;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Wider than high: the outer radius is half the smaller side.
        ElementBean bean = record(ElementKind::pentagram, 60, 40);
        bean.side = c.side;
        bean.depth = c.depth;
        const auto path = createPathFromBean(&bean, services.services());
        ASSERT_TRUE(path.has_value());
        const std::vector<QPointF> points = pointsOf(*path);
        // A star with n points has n outer and n inner corners plus the closing point: 11 elements
        // for five points.
        ASSERT_EQ(points.size(), static_cast<size_t>(2 * c.side + 1));
        const QPointF centre(60, 40);
        const double outer = 40;
        // The first point is an inner one straight below the centre, the last one closes on it.
        expectNear(points.front(), centre + QPointF(0, outer * c.innerRatio));
        expectNear(points.back(), points.front());
        for (size_t i = 0; i < points.size(); ++i) {
            // Even positions are inner corners. The closing point has index 2n, which is even too,
            // so the same rule covers it.
            const double expected = i % 2 == 0 ? outer * c.innerRatio : outer;
            EXPECT_NEAR(QLineF(centre, points[i]).length(), expected, 1e-9) << "point " << i;
        }
    }
}

// Unlike a polygon, a star without a positive count is not raised to a minimum: it gives no path
// at all.
TEST(PathShapes, StarWithoutPointsDrawsNothing) {
    // Counts come from files: the lowest 64-bit value once overflowed the point count.
    for (const qint64 side : {qint64{0}, qint64{-1}, qint64{-5}, std::numeric_limits<qint64>::min()}) {
        SCOPED_TRACE(side);
        ElementBean bean = record(ElementKind::pentagram, 10, 10);
        bean.side = side;
        RecordingServices services;
        EXPECT_FALSE(createPathFromBean(&bean, services.services()).has_value());
    }
}

// Without a cap a huge count in a file would ask for as many path elements. The limit applies to
// the side field, so a star, with two corners for each point, may reach twice the limit, plus the
// closing point.
TEST(PathShapes, CornerCountsFromFilesAreCapped) {
    struct Case {
        const char* name;
        qint64 kind;
        qint64 side;
        size_t points;
    };
    const Case cases[] = {
        {"polygon at the lowest count", ElementKind::polygon, std::numeric_limits<qint64>::min(), 3 + 1},
        {"polygon at the highest count", ElementKind::polygon, std::numeric_limits<qint64>::max(),
         kMaxShapeCorners + 1},
        {"star at the highest count", ElementKind::pentagram, std::numeric_limits<qint64>::max(),
         2 * kMaxShapeCorners + 1},
    };
    RecordingServices services;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ElementBean bean = record(c.kind, 10, 10);
        bean.side = c.side;
        const auto path = createPathFromBean(&bean, services.services());
        ASSERT_TRUE(path.has_value());
        EXPECT_EQ(pointsOf(*path).size(), c.points);
    }
}

TEST(PathShapes, RectangleCornersFollowTheRadii) {
    RecordingServices services;
    ElementBean sharp = record(ElementKind::rectangle, 10, 5);
    const auto sharpPath = createPathFromBean(&sharp, services.services());
    ASSERT_TRUE(sharpPath.has_value());
    EXPECT_FALSE(hasCurves(*sharpPath));
    EXPECT_EQ(sharpPath->boundingRect(), QRectF(0, 0, 20, 10));

    // The copy differs from the sharp rectangle in its radii alone. They are millimetres like the
    // size, so 2 and 1 become 4 and 2 units.
    ElementBean rounded = sharp;
    rounded.rx = 2.0;
    rounded.ry = 1.0;
    const auto roundedPath = createPathFromBean(&rounded, services.services());
    ASSERT_TRUE(roundedPath.has_value());
    EXPECT_TRUE(hasCurves(*roundedPath));
    EXPECT_EQ(roundedPath->boundingRect(), QRectF(0, 0, 20, 10));
    // Corner ellipse 4 by 2 dp: just inside the straight left edge below it, outside the corner above.
    EXPECT_TRUE(roundedPath->contains(QPointF(0.05, 2.5)));
    // The corner ellipse is centred at (4, 2). At x 0.05 its edge lies at about y 1.69, so y 1.0
    // falls in the cut-off corner while y 2.5 is already beside the straight edge.
    EXPECT_FALSE(roundedPath->contains(QPointF(0.05, 1.0)));
}

TEST(PathShapes, OversizedCornerRadiiShrinkTogether) {
    // 20 by 20 dp with radii 20 and 4 dp: both halve to 10 and 2, so the left edge is straight below
    // y = 2. Clamping each radius alone (10 and 4) would cut that point off.
    ElementBean bean = record(ElementKind::rectangle, 10, 10);
    bean.rx = 10.0;
    bean.ry = 2.0;
    RecordingServices services;
    const auto path = createPathFromBean(&bean, services.services());
    ASSERT_TRUE(path.has_value());
    // At x 0.05 the outline starts at about y 1.8 when both radii are halved, but at about y 3.6
    // when each is clamped alone, so y 3 tells the two apart.
    EXPECT_TRUE(path->contains(QPointF(0.05, 3.0)));
}

TEST(PathShapes, OvalAndLineSpanTheElement) {
    RecordingServices services;
    ElementBean oval = record(ElementKind::oval, 10, 4);
    const auto ovalPath = createPathFromBean(&oval, services.services());
    ASSERT_TRUE(ovalPath.has_value());
    EXPECT_EQ(ovalPath->boundingRect(), QRectF(0, 0, 20, 8));

    ElementBean line = record(ElementKind::line, 10, 1);
    const auto linePath = createPathFromBean(&line, services.services());
    ASSERT_TRUE(linePath.has_value());
    const std::vector<QPointF> points = pointsOf(*linePath);
    ASSERT_EQ(points.size(), 2u);
    // The line is drawn along the lower edge of its box, y 2 for a height of 1 mm, and starts at x
    // 1 rather than 0.
    expectNear(points[0], QPointF(1, 2));
    expectNear(points[1], QPointF(20, 2));
}

// One recorder serves all three records, so the lists also show that a path and a heart share the
// SVG reader while G-code goes to its own.
TEST(PathShapes, TextShapesGoThroughTheirReaders) {
    RecordingServices services;
    ElementBean path = record(ElementKind::path, 10, 10);
    path.path = QStringLiteral("M0,100 L10,90");
    EXPECT_TRUE(createPathFromBean(&path, services.services()).has_value());

    ElementBean heart = record(ElementKind::heart, 10, 10);
    EXPECT_TRUE(createPathFromBean(&heart, services.services()).has_value());

    ElementBean gcode = record(ElementKind::gcode, 10, 10);
    gcode.data = QStringLiteral("G90\nG21\nG1 X5 Y5\n");
    EXPECT_TRUE(createPathFromBean(&gcode, services.services()).has_value());

    // The size must hold before the list is indexed. The second text is the heart's: its record
    // carries no path text, so the outline is supplied by the code that builds the path.
    ASSERT_EQ(services.svgTexts.size(), 2);
    EXPECT_EQ(services.svgTexts[0], QStringLiteral("M0,100 L10,90"));
    EXPECT_EQ(
        services.svgTexts[1],
        QStringLiteral("M12 21.593c-5.63-5.539-11-10.297-11-14.402 0-3.791 3.068-5.191 5.281-5.191 1.312 0 "
                       "4.151.501 5.719 4.457 1.59-3.968 4.464-4.447 5.726-4.447 2.54 0 5.274 1.621 5.274 "
                       "5.181 0 4.069-5.136 8.625-11 14.402"));
    EXPECT_EQ(services.gcodeTexts, QStringList{QStringLiteral("G90\nG21\nG1 X5 Y5\n")});
}

TEST(PathShapes, RecordsWithoutDrawableDataGiveNoPath) {
    struct Case {
        const char* name;
        qint64 kind;
    };
    const Case cases[] = {
        {"path without path text", ElementKind::path},
        {"G-code without data", ElementKind::gcode},
        {"pen", ElementKind::pen},
        {"single word", ElementKind::singleWord},
        {"new record", -1},
    };
    RecordingServices services;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The size is a valid 10 by 10 mm, so a refusal can only come from the kind or the missing
        // text.
        const ElementBean bean = record(c.kind, 10, 10);
        EXPECT_FALSE(createPathFromBean(&bean, services.services()).has_value());
    }
    EXPECT_FALSE(createPathFromBean(nullptr, services.services()).has_value());
    // The recorder is shared by all the cases, so empty lists mean that no reader was called, not
    // even with an empty text.
    EXPECT_TRUE(services.svgTexts.isEmpty());
    EXPECT_TRUE(services.gcodeTexts.isEmpty());
}

TEST(PathShapes, NewShapeRecordsHaveTheButtonSizes) {
    struct Case {
        const char* name;
        qint64 kind;
        qint64 side;
        double height;
    };
    const Case cases[] = {
        {"heart", ElementKind::heart, 3, 10},     {"star", ElementKind::pentagram, 5, 10},
        {"polygon", ElementKind::polygon, 3, 10}, {"rectangle", ElementKind::rectangle, 3, 10},
        {"oval", ElementKind::oval, 3, 10},       {"line", ElementKind::line, 3, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ElementBean bean = createShapeElementBean(c.kind, c.side);
        EXPECT_EQ(bean.mtype, c.kind);
        EXPECT_EQ(bean.width, 10.0);
        EXPECT_EQ(bean.height, c.height);
        EXPECT_EQ(bean.rx, 0.0);
        EXPECT_EQ(bean.ry, 0.0);
        EXPECT_EQ(bean.side, c.side);
        EXPECT_EQ(bean.depth, 40);
        EXPECT_EQ(bean.paintStyle, 1);
    }
    // Without a second argument the side count is 3.
    EXPECT_EQ(createShapeElementBean(ElementKind::polygon).side, 3);
}

// With the standard conversion 25.4 mm are 160 units; the doubling used in the other tests would
// give 50.8.
TEST(PathShapes, StandardServicesMeasureInLogicalPixels) {
    const ElementBean bean = record(ElementKind::oval, 25.4, 25.4);
    const auto path = createPathFromBean(&bean, ShapePathServices::standard());
    ASSERT_TRUE(path.has_value());
    // One inch is 160 logical pixels on every display.
    EXPECT_NEAR(path->boundingRect().width(), 160, 1e-9);
}

TEST(PathShapes, StandardServicesReadPathTexts) {
    const ShapePathServices services = ShapePathServices::standard();

    // The heart's outline: tip at (12, 21.593), lobes reaching x 1 and 23 and y 2.
    const ElementBean heart = record(ElementKind::heart, 10, 10);
    const auto heartPath = createPathFromBean(&heart, services);
    ASSERT_TRUE(heartPath.has_value());
    const QRectF bounds = heartPath->boundingRect();
    // The bounds stay in the outline's own coordinates, 1 to 23 across, although the record says
    // 10 mm: fitting the path to the element is not done at this step. The tolerance allows for
    // rounding in the summed relative curve steps.
    EXPECT_NEAR(bounds.left(), 1, 1e-3);
    EXPECT_NEAR(bounds.right(), 23, 1e-3);
    EXPECT_NEAR(bounds.top(), 2, 1e-3);
    EXPECT_NEAR(bounds.bottom(), 21.593, 1e-3);

    ElementBean path = record(ElementKind::path, 10, 10);
    path.path = QStringLiteral("M0,0 L10,0 L10,5 Z");
    const auto svgPath = createPathFromBean(&path, services);
    ASSERT_TRUE(svgPath.has_value());
    EXPECT_EQ(svgPath->boundingRect(), QRectF(0, 0, 10, 5));

    ElementBean gcode = record(ElementKind::gcode, 10, 10);
    gcode.data = QStringLiteral("G90\nG21\nG0 X0 Y0\nG1 X10 Y0\nG1 X10 Y5\n");
    const auto gcodePath = createPathFromBean(&gcode, services);
    ASSERT_TRUE(gcodePath.has_value());
    // Checks only that something was drawn, so this test does not pin down the scale of a G-code
    // path.
    EXPECT_FALSE(gcodePath->isEmpty());
}

}  // namespace
}  // namespace kx
