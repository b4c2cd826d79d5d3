/*
 * Checks the SVG path data parser at two levels. Literal path strings go through the parser into a
 * sink that writes each reduced command as text, so whole results compare as strings. Arcs, whose
 * cubics would be awkward to spell out, are instead turned into a QPainterPath and measured
 * against known circles. Input that breaks off midway is covered at both levels: what was read
 * before the break must survive.
 */
#include "canvas/vector/svg_path_data_parser.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

using namespace kx;

namespace {

// Records the reduced commands as text, numbers rounded to 0.001.
class RecordingSink : public SvgPathSink {
public:
    std::string text;
    void moveTo(QPointF p) override { add("M", {p}); }
    void lineTo(QPointF p) override { add("L", {p}); }
    void cubicTo(QPointF c1, QPointF c2, QPointF p) override { add("C", {c1, c2, p}); }
    void close() override { add("Z", {}); }

private:
    void add(const char* tag, std::initializer_list<QPointF> points) {
        if (!text.empty()) text += ' ';
        text += tag;
        bool first = true;
        for (QPointF p : points) {
            char buffer[64];
            // Adding 0.0 turns a negative zero into a plain one: -0.0001 rounds to -0.0 and would
            // otherwise print as "-0". %g keeps six significant digits, so coordinates of 1000 and
            // above lose the third decimal.
            std::snprintf(buffer, sizeof buffer, "%s%g,%g", first ? "" : ",",
                          std::round(p.x() * 1000) / 1000 + 0.0, std::round(p.y() * 1000) / 1000 + 0.0);
            text += buffer;
            first = false;
        }
    }
};

struct PathDataCase {
    const char* name;
    const char* data;
    const char* expected;
    bool complete;
};

}  // namespace

TEST(SvgPathData, CommandsReduceToMovesLinesCubicsAndCloses) {
    // Expected control points follow from the SVG rules. Q3 3 6 0 from the origin puts the cubic
    // controls two thirds of the way to (3,3), giving (2,2) and (4,2). The following T mirrors
    // (3,3) about (6,0) to (9,-3), which gives (8,-2) and (10,-2).
    const PathDataCase cases[] = {
        {"lines", "M0,0 L10,0 L10,10 Z", "M0,0 L10,0 L10,10 Z", true},
        {"relative and implicit lines", "m1 1 2 0 0 2 z", "M1,1 L3,1 L3,3 Z", true},
        {"H and V", "M0 0 H5 V5 h-5 v-5", "M0,0 L5,0 L5,5 L0,5 L0,0", true},
        {"minus separates", "M10-5L-3-4", "M10,-5 L-3,-4", true},
        {"packed decimals", "M.5.5L1.5.5", "M0.5,0.5 L1.5,0.5", true},
        {"exponents", "M1e1,2E-1 L-.5e+1 1e0", "M10,0.2 L-5,1", true},
        {"plus sign", "M+1,+2", "M1,2", true},
        {"cubic", "M0 0 C1 2 3 4 5 6", "M0,0 C1,2,3,4,5,6", true},
        {"smooth cubic reflects", "M0 0 C0 1 1 1 1 0 S2 -1 2 0", "M0,0 C0,1,1,1,1,0 C1,-1,2,-1,2,0", true},
        {"smooth cubic without a curve before", "M0 0 S1 1 2 0", "M0,0 C0,0,1,1,2,0", true},
        {"quadratic as cubic", "M0 0 Q3 3 6 0", "M0,0 C2,2,4,2,6,0", true},
        {"smooth quadratic reflects", "M0 0 Q3 3 6 0 T12 0", "M0,0 C2,2,4,2,6,0 C8,-2,10,-2,12,0", true},
        {"relative cubic", "M1 1 c1 0 1 1 0 1", "M1,1 C2,1,2,2,1,2", true},
        {"draw after close restarts at subpath start", "M1 1 L2 1 Z L3 3", "M1,1 L2,1 Z M1,1 L3,3", true},
        {"zero radius arc is a line", "M0 0 A0 5 0 0 1 10 0", "M0,0 L10,0", true},
        {"arc to its own start is nothing", "M0 0 A5 5 0 0 1 0 0", "M0,0", true},
        {"missing first move", "L1 1", "", false},
        {"garbage letter stops", "M0 0 L1 1 X 5 5", "M0,0 L1,1", false},
        {"missing number stops", "M0 0 L1", "M0,0", false},
        {"bad flag stops", "M0 0 A5 5 0 2 0 10 0", "M0,0", false},
        {"lonely exponent stops", "M1e", "", false},
        {"empty", "", "", true},
    };
    for (const PathDataCase& c : cases) {
        RecordingSink sink;
        const bool complete = SvgPathDataParser::parse(QString::fromUtf8(c.data), sink);
        EXPECT_EQ(sink.text, c.expected) << c.name;
        // The text alone cannot reveal a failure, since a broken path still delivers its leading
        // commands.
        EXPECT_EQ(complete, c.complete) << c.name;
    }
}

TEST(SvgPathData, ArcsStayOnTheirEllipse) {
    struct ArcCase {
        const char* name;
        const char* data;
        QPointF centre;
        double radius;
        double length;
    };
    // A chord of 20 at radius 10 is a half circle. From (0,0) to (10,10) the candidate centres are
    // (10,0) and (0,10), with arcs of a quarter, 5π, or three quarters, 15π. In "1020,0" the two
    // flags take one digit each, leaving x = 20.
    const ArcCase cases[] = {
        {"small sweep", "M0 0 A10 10 0 0 1 20 0", {10, 0}, 10, M_PI * 10},
        {"packed flags", "M0 0a10,10 0 1020,0", {10, 0}, 10, M_PI * 10},
        {"large arc", "M0 0 A10 10 0 1 0 10 10", {0, 10}, 10, M_PI * 15},
        {"small arc other side", "M0 0 A10 10 0 0 0 10 10", {10, 0}, 10, M_PI * 5},
        {"radius grows to fit", "M0 0 A1 1 0 0 1 20 0", {10, 0}, 10, M_PI * 10},
    };
    for (const ArcCase& c : cases) {
        SCOPED_TRACE(c.name);
        const QPainterPath path = SvgStringEx::toUiPath(QString::fromUtf8(c.data));
        EXPECT_NEAR(path.length(), c.length, 0.01 * c.length);
        for (double t = 0; t <= 1; t += 0.1) {
            const QPointF p = path.pointAtPercent(t);
            EXPECT_NEAR(std::hypot(p.x() - c.centre.x(), p.y() - c.centre.y()), c.radius, 0.01);
        }
    }
}

TEST(SvgPathData, UiPathKeepsWhatWasReadAndFillsNonZero) {
    // The second move survives the failed L, which stretches the bounds to (20,20). QPainterPath
    // defaults to odd-even filling, so the winding rule has to be set explicitly.
    const QPainterPath path = SvgStringEx::toUiPath(u"M0 0 L10 0 L10 10 Z M20 20 L#");
    EXPECT_EQ(path.fillRule(), Qt::WindingFill);
    EXPECT_EQ(path.boundingRect(), QRectF(0, 0, 20, 20));
}
