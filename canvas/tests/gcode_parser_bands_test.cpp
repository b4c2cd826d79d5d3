#include <gtest/gtest.h>

#include <QPainterPath>
#include <bit>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "canvas/vector/gcode_parser.h"

using namespace kx;

namespace {

// Where the two paths first differ, to the bit, or empty when they are the same.
std::string firstDifference(const std::optional<QPainterPath>& a, const std::optional<QPainterPath>& b) {
    if (a.has_value() != b.has_value()) return "one path is missing";
    if (!a) return {};
    if (a->elementCount() != b->elementCount())
        return "element counts " + std::to_string(a->elementCount()) + " and " + std::to_string(b->elementCount());
    for (int k = 0; k < a->elementCount(); ++k) {
        const auto e = a->elementAt(k);
        const auto f = b->elementAt(k);
        if (e.type != f.type || std::bit_cast<std::uint64_t>(e.x) != std::bit_cast<std::uint64_t>(f.x) ||
            std::bit_cast<std::uint64_t>(e.y) != std::bit_cast<std::uint64_t>(f.y))
            return "element " + std::to_string(k);
    }
    return {};
}

// Raster rows as the pixel converter writes them: a G0 to the row's start, then one G1 a pixel
// whose power follows a pattern, white (S0) in places, including at a row's start and end.
std::string raster(int rows, int columns, const char* rowStart) {
    std::string out = "G90\nG21\nM4\n";
    char line[64];
    for (int row = 0; row < rows; ++row) {
        std::snprintf(line, sizeof line, rowStart, row * 0.1);
        out += line;
        for (int col = 1; col <= columns; ++col) {
            const int power = (col * 7 + row * 3) % 11 < 4 ? 0 : 100 + (col / 5 % 3) * 250;
            std::snprintf(line, sizeof line, "G1X%.1fS%d\n", col * 0.1, power);
            out += line;
        }
    }
    return out + "M5\n";
}

// An outline job: small closed contours at three decimals, each started by a G0 and cut by G1 lines
// that turn at every point, the power on a contour's first cut; every few contours an arc, and a
// contour that goes on from the last without a move.
std::string outlines(int contours) {
    std::string out = "G90\nG21\nM4\n";
    char line[80];
    for (int c = 0; c < contours; ++c) {
        const double cx = 3 + (c % 7) * 2.5;
        const double cy = 3 + (c / 7) * 2.5;
        const int points = 5 + c % 9;
        for (int k = 0; k <= points; ++k) {
            const double a = 6.283185307179586 * (k % points) / points;
            const double r = 0.8 + 0.3 * std::sin(3 * a + c);
            const char* format = k == 0   ? (c % 5 == 4 ? "G1X%.3fY%.3f\n" : "G0X%.3fY%.3f\n")
                                 : k == 1 ? "G1X%.3fY%.3fS%d\n"
                                          : "G1X%.3fY%.3f\n";
            std::snprintf(line, sizeof line, format, cx + r * std::cos(a), cy + r * std::sin(a),
                          300 + c % 4 * 100);
            out += line;
        }
        if (c % 6 == 5) {
            std::snprintf(line, sizeof line, "G2X%.3fY%.3fI0.4J0\nG1X%.3fY%.3f\n", cx + 0.8, cy, cx, cy);
            out += line;
        }
    }
    return out + "M5\n";
}

// Words of every kind the reader knows, and some it does not, in random order.
std::string randomGCode(unsigned seed) {
    std::mt19937 rng(seed);
    const std::vector<std::string> pieces = {
        "G0", "G1", "G2", "G3", "G92", "G90", "G91", "G20", "G21", "M3", "M4", "M5", "S0", "S500", "S0.5",
        "X", "Y", "I", "J", "R", "F1000", ";note", "(a comment)", " ", "\r\n", "\n", "\n", "\n", "-", ".",
    };
    std::string out;
    for (int k = 0; k < 400; ++k) {
        const std::string& piece = pieces[rng() % pieces.size()];
        out += piece;
        if (piece.size() == 1 && std::isalpha(static_cast<unsigned char>(piece[0])))
            out += std::to_string(int(rng() % 400) - 100) + (rng() % 2 ? ".5" : "");
    }
    return out;
}

}  // namespace

// Read in bands or on one thread, a text gives the same path to the bit, whatever the band size:
// bands that settle and are taken from a helper, and bands whose guess fails and are read again.
TEST(GCodeReaderBands, GiveThePathOfAReadingOnOneThread) {
    struct Case {
        std::string name;
        std::string gcode;
    };
    std::vector<Case> cases = {
        {"raster", raster(30, 40, "G0X0Y%.1f\n")},
        {"raster rows started by Y alone", raster(30, 40, "G0Y%.1f\n")},
        {"raster with CRLF and comments", [] {
             std::string text = raster(20, 30, "G0X0Y%.1f ; row\n");
             std::string crlf;
             for (char c : text) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
             return crlf;
         }()},
        {"relative moves", "G91\n" + raster(10, 20, "G0X-2Y%.1f\n")},
        {"inches from the middle on", raster(10, 20, "G0X0Y%.1f\n") + "G20\n" + raster(10, 20, "G0X0Y%.1f\n")},
        {"laser off then on again", raster(8, 20, "G0X0Y%.1f\n") + "M5\n" + raster(8, 20, "G0X0Y%.1f\n") +
                                        "M3\n" + raster(8, 20, "G0X0Y%.1f\n")},
        {"M2 in the middle", raster(10, 20, "G0X0Y%.1f\n") + "M2\n" + raster(10, 20, "G0X5Y%.1f\n")},
        {"arcs and set positions", [] {
             std::string text = "M3\n";
             for (int k = 0; k < 60; ++k) {
                 text += "G0X" + std::to_string(k) + "Y0\nG2X" + std::to_string(k + 2) + "Y0I1J0S500\n";
                 text += "G3X" + std::to_string(k) + "Y0R1\nG92X0Y0\nG1X1Y1\n";
             }
             return text;
         }()},
        {"outlines", outlines(60)},
        {"outlines with CRLF", [] {
             std::string crlf;
             for (char c : outlines(25)) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
             return crlf;
         }()},
        {"nothing drawn", "G0X1Y1\nG0X2Y2\nG0X3Y3\nG0X4Y4\nG0X5Y5\n"},
        {"no line feed at the end", raster(5, 10, "G0X0Y%.1f\n") + "G1X9Y9S900"},
    };
    for (unsigned seed = 1; seed <= 30; ++seed) cases.push_back({"random " + std::to_string(seed), randomGCode(seed)});

    for (const Case& c : cases) {
        const auto one = GCodeParser().parse(c.gcode);
        for (const size_t band : {1, 9, 64, 700}) {
            for (const unsigned threads : {1u, 2u, 4u}) {
                const auto banded = GCodeParser().parseInBands(c.gcode, band, threads);
                EXPECT_EQ(firstDifference(one, banded), "")
                    << c.name << ", bands of " << band << " bytes on " << threads << " threads";
            }
        }
    }
}
