/*
 * Runs short G-code programs through the reader and checks the painter path that comes back.
 * Straight moves are compared as text: a program goes through read, then describe, and the
 * resulting string is matched with the expected one. Arcs are compared by geometry instead, since
 * their curve points would be unreadable as text. The last tests compare paths to the bit, where
 * rounding would hide a difference. Apart from those, expectations are in millimetres, while the
 * path itself is in dp.
 */
#include "canvas/vector/gcode_parser.h"

#include <gtest/gtest.h>

#include <QPainterPath>
#include <cmath>
#include <vector>

#include "canvas/vector/vector_string_ex.h"
#include "canvas/vector/vector_units.h"

using namespace kx;

namespace {

// Path coordinates divided by this give millimetres, the unit of the expected values.
const double kMm = VectorUnits::dpFromMm(1);

// A path written as readable steps in millimetres: "M10,10 L20,10" (curves as "C"), rounded to 0.001 mm.
std::string describe(const std::optional<QPainterPath>& path) {
    // A missing path gets a word of its own, so that "M3" alone or an empty text can be expected
    // as "none".
    if (!path) return "none";
    std::string out;
    char buffer[64];
    for (int k = 0; k < path->elementCount(); ++k) {
        const QPainterPath::Element e = path->elementAt(k);
        const char* tag = e.isMoveTo() ? "M" : e.isLineTo() ? "L" : e.isCurveTo() ? "C" : "";
        // A cubic takes three path elements, and only the first counts as a curve-to. The other
        // two get an empty tag and are skipped, so a "C" step shows the first control point, not
        // the curve's end.
        if (!*tag) continue;
        // Adding 0.0 turns a negative zero into a plain one, which would otherwise print as "-0"
        // and fail the comparison.
        std::snprintf(buffer, sizeof buffer, "%s%s%g,%g", out.empty() ? "" : " ", tag,
                      std::round(e.x / kMm * 1000) / 1000 + 0.0, std::round(e.y / kMm * 1000) / 1000 + 0.0);
        out += buffer;
    }
    return out;
}

std::optional<QPainterPath> read(std::string_view text) {
    return GCodeStringEx::toPathFromGCode(text);
}

struct GcodeParserCase {
    const char* name;
    const char* gcode;
    const char* expected;
};

void runCases(const std::vector<GcodeParserCase>& cases) {
    // EXPECT lets the remaining cases run after one fails, so the message has to name the case.
    for (const GcodeParserCase& c : cases) EXPECT_EQ(describe(read(c.gcode)), c.expected) << c.name << ": " << c.gcode;
}

}  // namespace

// Power and laser state carry over from line to line. In "zero power moves" the S0 still holds on
// the third line, so the position reaches 20,20 undrawn and only the S1000 line cuts. In "straight
// continuations merge" the steps to 1 and 2 become one line to 2,0, but the way back to 1,0 stays
// a line of its own.
TEST(GCodeReader, StraightMovesDrawOnlyWithTheLaserOn) {
    runCases({
        {"move then line", "G0X10Y10\nG1X20Y10\n", "M10,10 L20,10"},
        {"laser off between", "G0X10Y10\nM5\nG1X20Y10\n", "M20,10"},
        {"M3 switches on for good", "M3\nG0X1Y1\nG1X2Y1\nG0X5Y5\nG1X6Y5", "M1,1 L2,1 M5,5 L6,5"},
        {"M4 burns on the next cut", "M5\nM4\nG0X0Y0\nG1X3Y0", "M0,0 L3,0"},
        {"zero power moves", "G0X0Y0\nG1X10Y10S0\nG1X20Y20\nG1X30Y30S1000\n", "M20,20 L30,30"},
        {"fractional power below one", "G0X0Y0 S0.5\nG1X1Y0", "M1,0"},
        {"power as decimal", "G0X0Y0\nG1X2Y0S255.0", "M0,0 L2,0"},
        {"continuation by coordinates", "G0X0Y0\nG1X10Y0\nX30Y40\n", "M0,0 L10,0 L30,40"},
        {"relative", "G91\nG1X5\nG1X5\n", "M5,0 L10,0"},
        {"only M3", "M3\n", "none"},
        {"empty", "", "none"},
        {"G92 sets position", "G92X7Y8\nG1X9Y8", "M7,8 L9,8"},
        {"M2 ends reading", "G0X0Y0\nG1X1Y0\nM2\nG1X5Y5", "M0,0 L1,0"},
        {"M5 after motion on its line", "M3\nG0X0Y0\nG1X4Y0 M5\nG1X8Y0", "M0,0 L4,0 M8,0"},
        {"unknown G keeps its axes", "G0X1Y1\nG28X0Y0\nG1X2Y1", "M1,1 L2,1"},
        {"straight continuations merge", "G0X0Y0\nG1X1Y0\nG1X2Y0\nG1X1Y0\nG1X1Y1", "M0,0 L2,0 L1,0 L1,1"},
        {"writer output reads back unmirrored", "G0X10Y95\nG1X30Y95S100F1200\n", "M10,95 L30,95"},
    });
}

// One inch is 25.4 mm, so X1 under G20 is expected at 25.4. A unit change leaves the position
// reached before it alone: in "metric back" the line starts at 25.4 and ends at 50.
TEST(GCodeReader, RealWorldSpellingsKeepTheirData) {
    runCases({
        {"zero padded codes", "G00X10Y10\nG01X20Y10\n", "M10,10 L20,10"},
        {"feed word before coordinates", "G0 X0 Y0\nG1 F1000 X10 Y10", "M0,0 L10,10"},
        {"feed word first", "G0X0Y0\nF600 G1 X3 Y0", "M0,0 L3,0"},
        {"line numbers", "N10 G0 X1 Y1\nN20 G1 X2 Y2", "M1,1 L2,2"},
        {"parenthesised comment", "G0X0Y0 (G1X99Y99)\nG1 X5 (cut) Y0", "M0,0 L5,0"},
        {"unclosed parenthesis ends line", "G0X0Y0\n(G1X9\nG1X1Y0", "M0,0 L1,0"},
        {"semicolon comment", "G0X0Y0\n;G1X9Y9\nG1X1Y1;G1X50Y50", "M0,0 L1,1"},
        {"plus sign", "G0X+10Y+2\nG1X+12Y2", "M10,2 L12,2"},
        {"lower case", "g0x1y1\ng1x2y1", "M1,1 L2,1"},
        {"CRLF and CR", "G0X1Y1\r\nG1X2Y1\rG1X2Y3\r\n", "M1,1 L2,1 L2,3"},
        {"spaces inside words", "G 1 X 1 Y 1\nG1 X 2 Y 1", "M1,1 L2,1"},
        {"modes share a line", "G90 G21\nG0X1Y1\nG91 G1 X1 Y0", "M1,1 L2,1"},
        {"inches on the motion line", "G20 G0 X1 Y0\nG1X2Y0", "M25.4,0 L50.8,0"},
        {"metric back", "G20\nG0X1Y0\nG21\nG1X50Y0", "M25.4,0 L50,0"},
    });
    // A number too long to hold reads as 0 instead of poisoning the path.
    const std::string longNumber = "G0X1Y1\nG1X" + std::string(400, '9') + "Y1\n";
    // Four hundred nines exceed the largest double, about 1.8e308. Only X falls to 0; the Y1 on
    // the same line is kept.
    EXPECT_EQ(describe(read(longNumber)), "M1,1 L0,1");
}

namespace {

// Samples every drawn curve and checks it stays on the circle of the given centre and radius (mm).
void expectOnCircle(const QPainterPath& path, QPointF centre, double radius) {
    for (double t = 0; t <= 1.0; t += 0.05) {
        const QPointF p = path.pointAtPercent(t) / kMm;
        // A cubic only approximates a circle, hence the tolerance of 0.01 mm.
        EXPECT_NEAR(std::hypot(p.x() - centre.x(), p.y() - centre.y()), radius, 0.01) << t;
    }
}

}  // namespace

TEST(GCodeReader, ArcsFollowTheirCircle) {
    struct ArcCase {
        const char* name;
        const char* gcode;
        QPointF centre;
        double radius;
        // Tells the short way round from the long one. "G2 by R minor" and "G3 by negative R
        // major" share circle and end points, but one is a quarter, 5 pi, and the other the
        // remaining three quarters, 15 pi.
        double length;  // mm
        QPointF end;
    };
    const double pi = M_PI;
    const ArcCase cases[] = {
        {"G2 quarter by I/J", "G0X0Y0\nG2X10Y10I10J0", {10, 0}, 10, pi * 5, {10, 10}},
        {"G3 quarter by I/J", "G0X0Y0\nG3X10Y10I0J10", {0, 10}, 10, pi * 5, {10, 10}},
        {"G2 by R minor", "G0X0Y0\nG2X10Y10R10", {10, 0}, 10, pi * 5, {10, 10}},
        {"G3 by R minor", "G0X0Y0\nG3X10Y10R10", {0, 10}, 10, pi * 5, {10, 10}},
        {"G2 by negative R major", "G0X0Y0\nG2X10Y10R-10", {0, 10}, 10, pi * 15, {10, 10}},
        {"G3 by negative R major", "G0X0Y0\nG3X10Y10R-10", {10, 0}, 10, pi * 15, {10, 10}},
        {"G2 R going left-down", "G0X10Y10\nG2X0Y0R10", {0, 10}, 10, pi * 5, {0, 0}},
        {"G3 R going right-down", "G0X0Y10\nG3X10Y0R10", {10, 10}, 10, pi * 5, {10, 0}},
        {"full circle", "G0X10Y0\nG2X10Y0I-10J0", {0, 0}, 10, pi * 20, {10, 0}},
        {"full circle within rounding", "G0X10Y0\nG3X10.0000000001Y0I-10J0", {0, 0}, 10, pi * 20, {10, 0}},
        {"full circle without end point", "G0X10Y0\nG2I-10", {0, 0}, 10, pi * 20, {10, 0}},
        {"missing J is zero", "G0X0Y0\nG2X0Y5I0J5\nG0X0Y0\nG2X20Y0I10", {10, 0}, 10, pi * 10, {20, 0}},
        {"zero padded", "G00X0Y0\nG02X10Y10I10J0", {10, 0}, 10, pi * 5, {10, 10}},
        {"inches", "G20\nG0X0Y0\nG2X1Y1I1", {25.4, 0}, 25.4, pi * 12.7, {25.4, 25.4}},
    };
    for (const ArcCase& c : cases) {
        SCOPED_TRACE(c.name);
        const auto path = read(c.gcode);
        // The path is dereferenced below, so a missing one has to end the test here.
        ASSERT_TRUE(path);
        // The last sub-path is the arc.
        QPainterPath last;
        int start = 0;
        // Each move-to overwrites start, so the scan ends on the last one. "missing J is zero"
        // needs this, as it draws two arcs and its expectations describe the second.
        for (int k = 0; k < path->elementCount(); ++k)
            if (path->elementAt(k).isMoveTo()) start = k;
        last.moveTo(path->elementAt(start).x, path->elementAt(start).y);
        for (int k = start + 1; k < path->elementCount(); ++k) {
            const auto e = path->elementAt(k);
            if (e.isCurveTo()) {
                last.cubicTo(e.x, e.y, path->elementAt(k + 1).x, path->elementAt(k + 1).y,
                             path->elementAt(k + 2).x, path->elementAt(k + 2).y);
                // Steps over the second control point and the end point, which would otherwise be
                // added again as lines.
                k += 2;
            } else {
                last.lineTo(e.x, e.y);
            }
        }
        expectOnCircle(last, c.centre, c.radius);
        EXPECT_NEAR(last.length() / kMm, c.length, 0.05);
        const QPointF end = path->currentPosition() / kMm;
        // Far tighter than the curve checks, because the arc has to end on the programmed point
        // itself.
        EXPECT_NEAR(end.x(), c.end.x(), 1e-6);
        EXPECT_NEAR(end.y(), c.end.y(), 1e-6);
    }
}

// In the first case the chord is 20, so a circle through both ends needs a radius of at least 10
// and R5 cannot reach. The end point still becomes the current position, and the next cut starts
// from there.
TEST(GCodeReader, ArcsThatCannotBeDrawnBecomeMoves) {
    runCases({
        {"radius below half the chord", "G0X0Y0\nG2X20Y0R5\nG1X25Y0", "M20,0 L25,0"},
        {"laser off", "M5\nG0X0Y0\nG2X10Y10I10J0", "M10,10"},
        {"zero power", "G0X0Y0\nG2X10Y10I10J0S0", "M10,10"},
        {"zero radius keeps the end point", "G0X0Y0\nG2X10Y0I0J0\nG1X10Y5", "M10,0 L10,5"},
    });
}

// The test is case-sensitive, unlike the reader, and motion words such as G0 are not enough.
TEST(GCodeReader, ContentTestLooksForModeWords) {
    struct ContentCase {
        const char* text;
        bool expected;
    };
    const ContentCase cases[] = {
        {"G90\nG0X1", true}, {"G21", true},   {"x G91 y", true}, {"G20", true},
        {"g90", false},      {"G0X1", false}, {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(VectorStringEx::isGCodeContent(QString::fromUtf8(c.text)), c.expected) << c.text;
}

// Lines of bare G0/G1, X, Y and S words are read by a shorter way than the rest; a blank after
// each letter sends the same text the general way, and both must give the same path to the bit
// (down to the sign of a zero).
TEST(GCodeReader, PlainMoveLinesReadLikeTheirSpacedSpelling) {
    auto spaced = [](std::string_view text) {
        std::string out;
        for (const char c : text) {
            out += c;
            if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) out += ' ';
        }
        return out;
    };
    auto exact = [](const std::optional<QPainterPath>& path) {
        if (!path) return std::string("none");
        std::string out;
        char buffer[96];
        for (int k = 0; k < path->elementCount(); ++k) {
            const QPainterPath::Element e = path->elementAt(k);
            // %a writes a double in hexadecimal without rounding, so different values give
            // different text and a negative zero keeps its sign.
            std::snprintf(buffer, sizeof buffer, "%d:%a,%a ", int(e.type), e.x, e.y);
            out += buffer;
        }
        return out;
    };
    // These cover lines without a G word, mode changes, signs and dots without digits, and numbers
    // with more digits than a double holds, which must round alike both ways.
    const char* const texts[] = {
        "G0X0Y10.1S0\nG1X0.1S300\nG1X0.2S300\nG1X0.3S300\nG1X0.4S0\nG1X0.5S500\nG0X0Y10.2\nG1X9S1\n",
        "M4\nG0X1Y1\nX2\nY3\nG1X4Y5S0\nG1X6S1000\nX7\nX8Y8\nG1S0\nG1X9\n",
        "G91\nG1X5S100\nX5\nY-5\nG90\nG20\nG1X1Y1\nX2\n",
        "M3\nG0X-Y1\nG1X5S100\nG0X-5Y+.5\nG1X-.25Y-0S7\nG0X.Y-\nG1X1S1\n",
        "G0X0Y0\nG2X10Y0I5J0\nX20Y0\nG1X30Y0\n",
        "G0X0.0000000000000001234Y1234567890123456789\nG1X12345678901234567S5\n",
        "G0X1Y1\nG0X1000000000000000000000000000000000000000000000000000000000000000000000000000000"
        "00000000000000000000000000000000000000000000000000000000\nG1X2Y2S9\nG0X3Y3\n",
        "G1X1Y1\r\nG1X2Y1\r\n\r\nS0\nG0X3\n",
    };
    for (const std::string text : texts) EXPECT_EQ(exact(read(text)), exact(read(spaced(text)))) << text;
}

TEST(GCodeReader, LoneSignReadsAsPositiveZero) {
    for (const char* text :
         {"M3\nG0X-Y1\nG1X5S100\n", "M3\nG0 X - Y1\nG1X5S100\n", "M3\nG0X-.Y1\nG1X5S100\n"}) {
        const auto path = read(text);
        ASSERT_TRUE(path && path->elementCount() == 2) << text;
        // Negative zero compares equal to zero, so only the sign bit can show it.
        EXPECT_FALSE(std::signbit(path->elementAt(0).x)) << text;
    }
}
