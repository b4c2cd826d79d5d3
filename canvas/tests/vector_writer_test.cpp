/*
 * Exercises the writers that turn painter paths into G-code and SVG path data. Small helpers build
 * paths from millimetres, run them through a G-code handle and pull the written points back out as
 * numbers. Expected text is compared literally for simple shapes, while curves are checked by
 * geometry and by reading the output back in. Both formats flip Y, G-code as 100 mm − y and SVG as
 * 100 − y in path units, so most expectations undo or apply that mirror.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QPainterPath>
#include <QRegularExpression>
#include <cmath>

#include "canvas/vector/gcode_parser.h"
#include "canvas/vector/gcode_write_handle.h"
#include "canvas/vector/svg_path_data_parser.h"
#include "canvas/vector/svg_write_handle.h"
#include "canvas/vector/vector_path_ex.h"
#include "canvas/vector/vector_units.h"

using namespace kx;

namespace {

double mm(double v) {
    return VectorUnits::dpFromMm(v);
}

// A polyline given in scene millimetres.
QPainterPath polyline(std::initializer_list<QPointF> points, bool close = false) {
    QPainterPath path;
    bool first = true;
    for (QPointF p : points) {
        if (first)
            path.moveTo(mm(p.x()), mm(p.y()));
        else
            path.lineTo(mm(p.x()), mm(p.y()));
        first = false;
    }
    // Closing adds a line back to the first point, which is why the closed rectangle in the table
    // ends with a fourth cut to X0Y100.
    if (close) path.closeSubpath();
    return path;
}

std::optional<QString> gcode(const std::vector<QPainterPath>& paths, std::optional<int> power = 100,
                             std::optional<int> speed = 1200, const QString& header = {}) {
    // A new handle for each call keeps writer state from one job out of the next.
    GCodeWriteHandle handle;
    return VectorListPathEx::toGCodeString(paths, handle, header, power, speed);
}

QPainterPath circleMm(QPointF centre, double radius) {
    QPainterPath path;
    path.addEllipse(QPointF(mm(centre.x()), mm(centre.y())), mm(radius), mm(radius));
    return path;
}

// The points of every G0/G1 line, in millimetres as written.
std::vector<QPointF> writtenPoints(const QString& text) {
    std::vector<QPointF> out;
    // The multiline option lets ^ match at the start of each line. Matching stops after the Y
    // number, so a trailing S or F word is ignored, and header lines that do not begin with G0X or
    // G1X are skipped.
    static const QRegularExpression line(QStringLiteral("^G[01]X(-?[\\d.]+)Y(-?[\\d.]+)"),
                                         QRegularExpression::MultilineOption);
    for (auto it = line.globalMatch(text); it.hasNext();) {
        const auto m = it.next();
        out.emplace_back(m.captured(1).toDouble(), m.captured(2).toDouble());
    }
    return out;
}

}  // namespace

TEST(GCodeWriter, WritesContoursAsMovesAndCutsWithPowerOnTheFirstCut) {
    struct Case {
        const char* name;
        std::vector<QPainterPath> paths;
        std::optional<int> power;
        std::optional<int> speed;
        // An absent result and an empty one are different outcomes: an empty list of paths gives
        // nullopt, while paths without any line to cut give an empty string.
        std::optional<QString> expected;
    };
    // Y is written as 100 − y, so a stroke at y = 5 mm comes out as Y95 and one at 120 mm as Y-20.
    // Power and speed belong to the first G1 of a contour and are not repeated on the cuts after
    // it.
    const Case cases[] = {
        {"straight stroke", {polyline({{10, 5}, {30, 5}})}, 100, 1200, u"G0X10Y95\nG1X30Y95S100F1200\n"_qs},
        {"closed rectangle",
         {polyline({{0, 0}, {10, 0}, {10, 5}, {0, 5}}, true)},
         100,
         1200,
         u"G0X0Y100\nG1X10Y100S100F1200\nG1X10Y95\nG1X0Y95\nG1X0Y100\n"_qs},
        {"two contours",
         {polyline({{0, 0}, {1, 0}}), polyline({{5, 5}, {5, 6}, {6, 6}})},
         10,
         60,
         u"G0X0Y100\nG1X1Y100S10F60\nG0X5Y95\nG1X5Y94S10F60\nG1X6Y94\n"_qs},
        {"two contours in one path",
         {[] {
             // The second moveTo starts a new contour inside the same path, so the output has
             // another G0 and states S1F2 again.
             QPainterPath p = polyline({{0, 0}, {1, 0}});
             p.moveTo(mm(2), mm(0));
             p.lineTo(mm(3), mm(0));
             return p;
         }()},
         1,
         2,
         u"G0X0Y100\nG1X1Y100S1F2\nG0X2Y100\nG1X3Y100S1F2\n"_qs},
        {"no power or speed",
         {polyline({{0, 0}, {2, 0}})},
         std::nullopt,
         std::nullopt,
         u"G0X0Y100\nG1X2Y100\n"_qs},
        {"power only", {polyline({{0, 0}, {2, 0}})}, 5, std::nullopt, u"G0X0Y100\nG1X2Y100S5\n"_qs},
        {"Y mirrored about 50 mm",
         {polyline({{0, 100}, {0, 120}})},
         std::nullopt,
         std::nullopt,
         u"G0X0Y0\nG1X0Y-20\n"_qs},
        {"fractions to two digits",
         {polyline({{0.125, 0.5}, {12.344, 0.5}})},
         std::nullopt,
         std::nullopt,
         u"G0X0.13Y99.5\nG1X12.34Y99.5\n"_qs},
        {"empty list", {}, 100, 1200, std::nullopt},
        {"paths that write nothing", {QPainterPath(), polyline({{3, 3}})}, 100, 1200, u""_qs},
    };
    for (const Case& c : cases) EXPECT_EQ(gcode(c.paths, c.power, c.speed), c.expected) << c.name;
    // The header is written even when no contour follows it.
    EXPECT_EQ(gcode({QPainterPath()}, 1, 1, u"; head\n"_qs), u"; head\n"_qs);
}

TEST(GCodeWriter, CurvesBecomeChordsWithinTheTolerance) {
    const QPointF centre(50, 40);
    const double radius = 10;
    const auto text = gcode({circleMm(centre, radius)});
    ASSERT_TRUE(text);
    const std::vector<QPointF> points = writtenPoints(*text);
    ASSERT_GT(points.size(), 20u);
    // The merge keeps a few hundred chords, not the tens of thousands of samples.
    EXPECT_LT(points.size(), 400u);
    // The circle is one contour, so its power and speed may appear once, however many chords it is
    // split into.
    EXPECT_EQ(text->count(u"S100F1200"), 1);
    for (size_t k = 0; k < points.size(); ++k) {
        // Undo the mirror before measuring: the centre at y = 40 was written around Y60.
        const QPointF p(points[k].x(), 100 - points[k].y());
        // Written points sit on the circle (within the two-digit rounding)...
        EXPECT_NEAR(std::hypot(p.x() - centre.x(), p.y() - centre.y()), radius, 0.01) << k;
        if (k == 0) continue;
        // ...and no chord strays more than 0.02 mm from it.
        const QPointF q(points[k - 1].x(), 100 - points[k - 1].y());
        // A chord lies furthest from its arc at the middle, by about c² / 8r. With r = 10 a gap of
        // 0.02 mm allows chords near 1.26 mm, roughly 50 for the circle, which fits the bounds on
        // the point count. The extra 0.01 is for the two-digit rounding.
        const QPointF mid = (p + q) / 2;
        EXPECT_LT(radius - std::hypot(mid.x() - centre.x(), mid.y() - centre.y()), 0.02 + 0.01) << k;
    }
}

TEST(GCodeWriter, ReadsBackMirrored) {
    QPainterPath path = polyline({{10, 5}, {30, 5}, {30, 25}});
    path.addPath(circleMm({60, 60}, 5));
    const auto text = gcode({path});
    ASSERT_TRUE(text);
    const auto read = GCodeStringEx::toPathFromGCode(*text);
    ASSERT_TRUE(read);
    // The reader does not mirror: every point comes back as (x, 100 − y) in millimetres.
    const QTransform mirror(1, 0, 0, -1, 0, mm(100));
    const QRectF expected = mirror.mapRect(path.boundingRect());
    // The left and bottom edges come from the straight lines (x = 10, y = 100 − 5) and get the
    // tighter tolerance. The right and top edges come from the circle (x = 65, y = 100 − 65),
    // where chords may fall just short of the extreme point.
    EXPECT_NEAR(read->boundingRect().left(), expected.left(), mm(0.01));
    EXPECT_NEAR(read->boundingRect().top(), expected.top(), mm(0.02));
    EXPECT_NEAR(read->boundingRect().right(), expected.right(), mm(0.02));
    EXPECT_NEAR(read->boundingRect().bottom(), expected.bottom(), mm(0.01));
    EXPECT_NEAR(read->length(), path.length(), mm(0.1));  // chords are a little shorter than arcs
}

TEST(SvgPathWriter, WritesMirroredPathDataThatReadsBack) {
    QPainterPath segment;
    segment.moveTo(0, 0);
    segment.lineTo(10, 0);
    EXPECT_EQ(VectorPathEx::toSvgPathString(segment), u"M0,100 L10,100"_qs);
    EXPECT_EQ(VectorPathEx::toSvgPathString(QPainterPath()), std::nullopt);

    QPainterPath two;
    two.addRect(0, 0, 20, 10);
    two.moveTo(30, 30);
    two.lineTo(40, 30);
    // Subpaths follow each other without a space, and a closed outline is written as an explicit
    // line back to its start instead of a Z.
    EXPECT_EQ(VectorPathEx::toSvgPathString(two), u"M0,100 L20,100 L20,90 L0,90 L0,100M30,70 L40,70"_qs);

    // Written twice, an outline comes back where it started.
    QPainterPath circle;
    circle.addEllipse(QPointF(40, 30), 20, 20);
    // The second write cancels the mirror of the first: y = 30 becomes 70 and then 30 again.
    // Curves are flattened on the way, hence the loose tolerances.
    const QPainterPath once = SvgStringEx::toUiPath(*VectorPathEx::toSvgPathString(circle));
    const QPainterPath twice = SvgStringEx::toUiPath(*VectorPathEx::toSvgPathString(once));
    EXPECT_NEAR(twice.boundingRect().center().x(), 40, 0.05);
    EXPECT_NEAR(twice.boundingRect().center().y(), 30, 0.05);
    EXPECT_NEAR(twice.length(), circle.length(), 0.5);
}

TEST(VectorWriteMixin, MergeTestUsesArcHeightAndRejectsNaN) {
    SvgWriteHandle writer;
    const VectorPoint first{{0, 0}, 0, 1};
    struct Case {
        const char* name;
        VectorPoint point;
        bool inLine;
    };
    // The same 0.1 turn passes over a run of 1 and fails over 100, because the gap between arc and
    // chord grows with the run. An angle of 2π − 0.001 points almost the same way as 0 but is
    // expected to break the line, so the difference is not wrapped. NaN compares false with
    // everything, so the test must be phrased to reject it.
    const Case cases[] = {
        {"straight", {{100, 0}, 0, 1}, true},
        {"slight turn over a short run", {{1, 0}, 0.1, 1}, true},
        {"same turn over a long run", {{100, 0}, 0.1, 1}, false},
        {"across the wrap", {{0.01, 0}, 2 * M_PI - 0.001, 1}, false},
        {"not a number", {{NAN, 0}, 0, 1}, false},
    };
    for (const Case& c : cases) EXPECT_EQ(writer.isPointInLine(c.point, first), c.inLine) << c.name;
}

TEST(GCodeWriter, JobOfMixedShapesMatchesTheGoldenFile) {
    QPainterPath frame;
    frame.addRect(mm(5), mm(5), mm(40), mm(30));
    QPainterPath ring;
    ring.addEllipse(QPointF(mm(25), mm(20)), mm(8), mm(8));
    QPainterPath wave;
    wave.moveTo(mm(50), mm(10));
    wave.cubicTo(mm(60), mm(0), mm(70), mm(20), mm(80), mm(10));
    wave.quadTo(mm(85), mm(5), mm(90), mm(10));
    QPainterPath rounded;
    rounded.addRoundedRect(mm(50), mm(20), mm(30), mm(15), mm(4), mm(4));
    const auto text = gcode({frame, ring, wave, rounded}, 800, 3000);
    ASSERT_TRUE(text);
    QFile golden(QStringLiteral(KX_TEST_DATA_DIR "/writer_shapes.nc"));
    ASSERT_TRUE(golden.open(QIODevice::ReadOnly));
    // The comparison is byte for byte, and the file is opened without text mode, so line endings
    // count too. A change to tolerance, number format or path order makes this fail until the
    // golden file is written anew.
    EXPECT_EQ(text->toLatin1(), golden.readAll());
}
