/*
 * Checks bitmapOutline by comparing its path text exactly, and thickenShape by comparing sets of
 * pixels. Pictures are built from text rows as RGBA bytes, opaque black for the shape and
 * transparent for the ground, and go in with an offset, a base and a size. The later tests cover
 * the outer-only switch, the span that grows or shrinks the shape, the line printed to standard
 * output, and inputs that must end in tq::Failure.
 */
#include "image_library/core/outline_tracer.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "image_library/core/failure.h"
#include "image_library/tests/pixels_test_util.h"

namespace {

size_t countOf(const std::string& text, char c) {
    return static_cast<size_t>(std::count(text.begin(), text.end(), c));
}

// A 12 x 12 black square with a 4 x 4 hole at 5..8. That leaves a ring four pixels thick inside a
// transparent border of one pixel, so a span of 1 has room to grow and a span of -1 has something
// to remove.
std::vector<uint8_t> squareWithHole() {
    std::vector<std::string> rows(14, std::string(14, '.'));
    for (int y = 1; y <= 12; ++y)
        for (int x = 1; x <= 12; ++x) rows[y][x] = (x >= 5 && x <= 8 && y >= 5 && y <= 8) ? '.' : '#';
    std::vector<uint8_t> px;
    for (const auto& row : rows) {
        // pictureFromRows takes an initializer list, which cannot be made from a vector at run
        // time, so the rows are converted one by one. Pixels lie row after row, so appending the
        // parts gives the whole picture.
        const auto part = pictureFromRows({row});
        px.insert(px.end(), part.begin(), part.end());
    }
    return px;
}

}  // namespace

TEST(BitmapOutline, TracesTheWorkedShapes) {
    struct Case {
        const char* name;
        std::vector<uint8_t> pixels;
        uint32_t width, height;
        // x is written as (column + xOffset) / 10 and y as (yBase - row) / 10. Pixel (3,2) with
        // offset -100 and base 0 starts at (3 - 100) / 10 = -9.7 and (0 - 2) / 10 = -0.2.
        int32_t xOffset, yBase;
        std::string expected;
    };
    const Case cases[] = {
        {"nothing opaque", pictureFromRows({"....", "...."}), 4, 2, 0, 1000, ""},
        {"single pixel", pictureFromRows({".....", ".....", "...#."}), 5, 3, 0, 1000, "M0.3,99.8L0.4,99.8"},
        {"horizontal line", pictureFromRows({"........", "........", "..####.."}), 8, 3, 0, 1000,
         "M0.2,99.8L0.5,99.8"},
        {"3 x 3 square: down, along, up, not closed",
         pictureFromRows({".....", ".###.", ".###.", ".###.", "....."}), 5, 5, 0, 1000,
         "M0.1,99.9L0.1,99.7L0.3,99.7L0.3,99.9"},
        {"6 x 4 rectangle ends its top edge at (3,1)",
         pictureFromRows({"........", ".######.", ".######.", ".######.", ".######.", "........"}), 8, 6, 0,
         1000, "M0.1,99.9L0.1,99.6L0.6,99.6L0.6,99.9L0.3,99.9"},
        {"offsets, negative numbers", pictureFromRows({".....", ".....", "...#."}), 5, 3, -100, 0,
         "M-9.7,-0.2L-9.6,-0.2"},
        {"picture edge counts as edge", pictureFromRows({"##", "##"}), 2, 2, 0, 1000,
         "M0.0,100.0L0.1,100.0L0.1,99.9L0.0,99.9"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(tq::bitmapOutline(c.pixels, c.xOffset, c.yBase, c.width, c.height, 0, false), c.expected);
    }
}

TEST(BitmapOutline, OuterOnlyDropsPolylinesInsideEarlierOnes) {
    const auto holed = squareWithHole();
    const std::string both = tq::bitmapOutline(holed, 0, 1000, 14, 14, 0, false);
    const std::string outer = tq::bitmapOutline(holed, 0, 1000, 14, 14, 0, true);
    // One 'M' opens each polyline: the ring has one around its outside and one around its hole.
    EXPECT_EQ(countOf(both, 'M'), 2u) << both;
    EXPECT_EQ(countOf(outer, 'M'), 1u) << outer;
    // The outside is traced first, so dropping the hole must leave an exact prefix of the full
    // text.
    EXPECT_EQ(both.substr(0, outer.size()), outer);

    const auto twoSquares =
        pictureFromRows({".........", ".###.###.", ".###.###.", ".###.###.", "........."});
    // Neither square lies inside the other, so the outer-only switch must keep both.
    const std::string side = tq::bitmapOutline(twoSquares, 0, 1000, 9, 5, 0, true);
    EXPECT_EQ(countOf(side, 'M'), 2u) << side;
}

TEST(BitmapOutline, SpanGrowsOrShrinksTheShapeBeforeTracing) {
    const auto holed = squareWithHole();
    // A pixel counts as set when one of its four bytes is non-zero, so opaque black is set through
    // its alpha.
    auto pixelSet = [](const std::vector<uint8_t>& rgba) {
        std::vector<bool> set;
        for (size_t i = 0; i < rgba.size(); i += 4)
            set.push_back(rgba[i] | rgba[i + 1] | rgba[i + 2] | rgba[i + 3]);
        return set;
    };
    const auto given = pixelSet(holed);
    struct Case {
        const char* name;
        int32_t span;
    };
    for (const Case& c : {Case{"positive", 1}, Case{"negative", -1}}) {
        SCOPED_TRACE(c.name);
        tq::OutlineTracer tracer;
        const auto shape = pixelSet(tq::thickenShape(holed, 14, 14, c.span, tracer));
        size_t changed = 0;
        for (size_t i = 0; i < given.size(); ++i) {
            // Growing may not lose a given pixel and shrinking may not add one; each check is an
            // implication, so changes in the permitted direction pass.
            if (c.span > 0) {
                EXPECT_TRUE(!given[i] || shape[i]) << "pixel " << i << " removed";
            } else {
                EXPECT_TRUE(given[i] || !shape[i]) << "pixel " << i << " added";
            }
            changed += given[i] != shape[i];
        }
        // Without this a thickenShape that returned its input would pass both checks above.
        EXPECT_GT(changed, 0u);
    }
}

TEST(BitmapOutline, ReportsTheSpanOnlyWhenThickening) {
    const auto px = pictureFromRows({".....", ".###.", ".###.", ".###.", "....."});
    testing::internal::CaptureStdout();
    const std::string plain = tq::bitmapOutline(px, 0, 1000, 5, 5, 0, false);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    testing::internal::CaptureStdout();
    const std::string grown = tq::bitmapOutline(px, 0, 1000, 5, 5, 2, false);
    const std::string printed = testing::internal::GetCapturedStdout();
    // rfind with position 0 can match only at the start, so this tests the prefix and lets further
    // output follow.
    EXPECT_EQ(printed.rfind("image_outline 001 outlineSpan:2\n", 0), 0u) << printed;
    EXPECT_NE(plain, grown);
}

TEST(BitmapOutline, FailsOnShortBufferAndHugeDrawing) {
    // 2 x 2 pixels need 16 bytes, one more than given.
    EXPECT_THROW(tq::bitmapOutline(std::vector<uint8_t>(15, 255), 0, 1000, 2, 2, 0, false), tq::Failure);
    // Too big for a cairo image surface: failed, not drawn on a dead surface.
    std::vector<uint8_t> wide(40000u * 4, 255);
    // The buffer has exactly the size 40000 x 1 asks for, so the failure has to come from the
    // drawing, which the non-zero span brings in.
    EXPECT_THROW(tq::bitmapOutline(wide, 0, 1000, 40000, 1, 3, false), tq::Failure);
}
