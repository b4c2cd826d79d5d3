/*
 * Tests the raster operations on pictures small enough to work out by hand: dithering, edge
 * extraction, relief, trimming and the magic wand. Each call gets RGBA bytes with a width and
 * height, and the answer is compared byte by byte or through one channel picked out by the
 * helpers. Trimming differs from the others in that its answer starts with eight bytes of size.
 * The closing tests cover arguments that every operation must refuse and the in-place form of the
 * dither, which has to agree with the copying one.
 */
#include "image_library/core/raster_ops.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>

#include "image_library/core/failure.h"
#include "image_library/tests/pixels_test_util.h"

namespace {

// One channel is enough for a dithered picture, since the dither writes the same value to red,
// green and blue.
std::vector<uint8_t> channel0(const std::vector<uint8_t>& rgba) {
    std::vector<uint8_t> out;
    for (size_t i = 0; i < rgba.size(); i += 4) out.push_back(rgba[i]);
    return out;
}

// Used where only kept or cleared matters; a cleared pixel has alpha 0.
std::vector<uint8_t> alphas(const std::vector<uint8_t>& rgba) {
    std::vector<uint8_t> out;
    for (size_t i = 3; i < rgba.size(); i += 4) out.push_back(rgba[i]);
    return out;
}

}  // namespace

// The error of a pixel reaches (x+1,y), (x+2,y), (x-1,y+1), (x,y+1), (x+1,y+1) and (x,y+2): grey 110
// turns black until enough error has piled up on one pixel to turn it white.
TEST(BitmapDither, AtkinsonErrorReachesItsSixNeighbours) {
    struct Case {
        const char* name;
        uint32_t width, height;
        std::vector<uint8_t> expected;
    };
    const Case cases[] = {
        {"along the row", 3, 1, {0, 0, 255}},
        {"down the column", 1, 3, {0, 0, 255}},
        {"back one pixel on the next row", 2, 2, {0, 0, 255, 0}},
    };
    // Along the row the first pixel turns black and passes on about 110 / 8 = 13.75. The second
    // reaches about 123, also black, and passes on about 15.4. The third gets both, about 139, and
    // turns white. In the 2 x 2 case that white pixel starts the second row and passes on about
    // (139 - 255) / 8 = -14.5, which holds its right neighbour at about 125, so black.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto in = uniformPicture(c.width, c.height, {110, 110, 110, 255});
        const auto out = tq::bitmapDither(in, c.width, c.height, 0.0f, 0.0f, false, 8, 1.0f);
        EXPECT_EQ(channel0(out), c.expected);
    }
}

TEST(BitmapDither, Grey100SpreadsAnEighthOfItsError) {
    // 100 + 12.5 from the left neighbour and 12.5 + 14 on the third pixel never reach 128.
    const auto in = uniformPicture(3, 1, {100, 100, 100, 255});
    const auto out = tq::bitmapDither(in, 3, 1, 0.0f, 0.0f, false, 8, 1.0f);
    // The third pixel comes closest, at 100 + 12.5 + 14 = 126.5.
    EXPECT_EQ(channel0(out), (std::vector<uint8_t>{0, 0, 0}));
    // A white pixel without error stays white and passes nothing on.
    const auto white =
        tq::bitmapDither(uniformPicture(2, 1, {255, 255, 255, 255}), 2, 1, 0.0f, 0.0f, false, 8, 1.0f);
    // Compares whole pixels, so alpha must come through as well.
    EXPECT_EQ(white, uniformPicture(2, 1, {255, 255, 255, 255}));
}

TEST(BitmapDither, GreyPassAppliesBrightnessInvertAndAlphaMinimum) {
    struct Case {
        const char* name;
        std::vector<uint8_t> pixel;
        float brightness;
        bool invert;
        std::vector<uint8_t> expected;
    };
    // A single pixel has no neighbour to receive an error from, which isolates the grey pass.
    // Brightness is a share of 255, so 1.0 lifts black to 255. The last two cases lie on either
    // side of the limit: 7 is cleared with its colour, 8 stays.
    const Case cases[] = {
        {"brightness 1 turns opaque pixels white", {0, 0, 0, 255}, 1.0f, false, {255, 255, 255, 255}},
        {"invert turns black white", {0, 0, 0, 200}, 0.0f, true, {255, 255, 255, 200}},
        {"alpha below the minimum becomes transparent black", {255, 255, 255, 7}, 0.0f, false, {0, 0, 0, 0}},
        {"alpha at the minimum is kept", {255, 255, 255, 8}, 0.0f, false, {255, 255, 255, 8}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(tq::bitmapDither(c.pixel, 1, 1, 0.0f, c.brightness, c.invert, 8, 1.0f), c.expected);
    }
}

TEST(BitmapDither, OnlyTheLowByteOfTheAlphaMinimumCounts) {
    // 0x108 reads as 8.
    EXPECT_EQ(tq::bitmapDither(std::vector<uint8_t>{255, 255, 255, 7}, 1, 1, 0.0f, 0.0f, false, 0x108, 1.0f),
              (std::vector<uint8_t>{0, 0, 0, 0}));
}

TEST(BitmapPrint, EdgePixelsKeepTheirSinglePrecisionGrey) {
    // Grey 7 and 107 come out of the weighted sum just below the whole number, so they keep 6 and 106.
    struct Case {
        const char* name;
        uint8_t grey;
        uint8_t expected;
    };
    const Case cases[] = {{"grey 7", 7, 6}, {"grey 107", 107, 106}, {"grey 100", 100, 100}, {"black", 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The transparent second pixel makes the first one an edge; without it the picture would
        // be uniform and come out cleared, and there would be no grey to look at.
        const std::vector<uint8_t> in{c.grey, c.grey, c.grey, 255, 0, 0, 0, 0};
        const auto out = tq::bitmapPrint(in, 2, 1, 128, 128, 16.0f);
        EXPECT_EQ(out, (std::vector<uint8_t>{c.expected, c.expected, c.expected, 255, 0, 0, 0, 0}));
    }
}

TEST(BitmapPrint, BlackSquareKeepsItsRimAndClearsItsInside) {
    const auto in = pictureFromRows({
        ".........",
        ".#######.",
        ".#######.",
        ".#######.",
        ".#######.",
        ".#######.",
        ".#######.",
        ".#######.",
        ".........",
    });
    const auto out = tq::bitmapPrint(in, 9, 9, 128, 128, 16.0f);
    // Black pixels at most two steps from the transparent ground stay, those three or more away
    // are cleared: 7 - 2 x 2 = 3 leaves a 3 x 3 hole.
    const std::vector<uint8_t> expectedAlpha = alphas(pictureFromRows({
        ".........",
        ".#######.",
        ".#######.",
        ".##...##.",
        ".##...##.",
        ".##...##.",
        ".#######.",
        ".#######.",
        ".........",
    }));
    // Alpha alone is compared, since this test is about which pixels remain and not about their
    // grey.
    EXPECT_EQ(alphas(out), expectedAlpha);
}

TEST(BitmapPrint, UniformOrBrightPicturesBecomeTransparent) {
    const auto uniform = tq::bitmapPrint(uniformPicture(5, 5, {90, 90, 90, 255}), 5, 5, 128, 128, 16.0f);
    // The outermost pixels are cleared too, so the border of the picture does not count as an edge
    // here. The colour bytes must be 0 as well as the alpha.
    EXPECT_EQ(uniform, std::vector<uint8_t>(uniform.size(), 0));

    // Each black pixel touches a white one and so stays, while the white ones are too bright to be
    // kept.
    const auto checker = pictureFromRows({"#w#w#", "w#w#w", "#w#w#"});
    const auto out = tq::bitmapPrint(checker, 5, 3, 128, 128, 16.0f);
    for (size_t i = 0; i < out.size(); i += 4) {
        const uint8_t expectedAlpha = checker[i] == 255 ? 0 : 255;  // every black pixel here is an edge
        EXPECT_EQ(out[i + 3], expectedAlpha) << "pixel " << i / 4;
    }
}

TEST(BitmapRelief, BandFollowsThresholdAndSaturatesAtTheEnds) {
    struct Case {
        const char* name;
        uint8_t grey;
        float threshold;
        bool invert;
        uint8_t expected;
    };
    // A uniform picture has no grey differences, so the result depends on the threshold and not on
    // the pixels: grey 0 comes out as 20 with threshold 0 and as 235 with threshold 250. Inverting
    // takes the value from 255, so 128 becomes 127.
    const Case cases[] = {
        {"uniform at 128 stays 128", 128, 128.0f, false, 128},
        {"invert mirrors inside the band", 128, 128.0f, true, 127},
        // Wrapping bounds would make 0 white (lo 236) and 250 dark (hi 14).
        {"threshold 0 gives the dark end", 0, 0.0f, false, 20},
        {"threshold 250 gives the light end", 0, 250.0f, false, 235},
        {"NaN threshold counts as 0", 0, std::numeric_limits<float>::quiet_NaN(), false, 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto out = tq::bitmapRelief(uniformPicture(3, 3, {c.grey, c.grey, c.grey, 255}), 3, 3, 1,
                                          c.threshold, c.invert);
        EXPECT_EQ(out, uniformPicture(3, 3, {c.expected, c.expected, c.expected, 255}));
    }
}

TEST(BitmapRelief, StrengthLimitsTheSamplesRead) {
    // Only (x-4, y-2) is sampled with strength 0 (and 256, whose low byte is 0); strength 1 adds (x-2, y-2).
    auto in = uniformPicture(5, 3, {100, 100, 100, 255});
    // Pixel 0 is 40 darker than the rest, so a pixel that samples it sees 100 - 60 = +40.
    in[0] = in[1] = in[2] = 60;
    struct Case {
        const char* name;
        int32_t strength;
        std::vector<uint32_t> raised;  // pixel indices at 148 (128 + 40, capped by the band)
    };
    // Indices are y * 5 + x. Pixel 14 is (4,2), whose first sample is (0,0); 128 + 40 = 168 is
    // capped at 148. Strength 1 adds the sample two columns to the left and two rows up, which is
    // (0,0) for pixel 12 at (2,2).
    const Case cases[] = {
        {"strength 0", 0, {14}},
        {"strength 256", 256, {14}},
        {"strength 1", 1, {12, 14}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto out = tq::bitmapRelief(in, 5, 3, c.strength, 128.0f, false);
        for (uint32_t i = 0; i < 15; ++i) {
            const bool raised = std::find(c.raised.begin(), c.raised.end(), i) != c.raised.end();
            // The other pixels also show that a sample outside the picture is not moved to the
            // nearest edge pixel: pixel 1 would then read (0,0) and rise to 148 too.
            EXPECT_EQ(out[i * 4], raised ? 148 : 128) << "pixel " << i;
        }
    }
}

TEST(BitmapRelief, KeepsTheSignedDifferenceAndStaysInsideTheBand) {
    // The centre (4,2) darker than its first sample (0,0) keeps -40: 128 - 40 = 88, raised to lo 108.
    // Since the signed value is compared, any later sample with a difference of 0 or more replaces
    // it; the centre itself is the 13th sample.
    auto in = uniformPicture(5, 3, {100, 100, 100, 255});
    // Now pixel 0 is the brighter one, which turns the difference into 100 - 140 = -40.
    in[0] = in[1] = in[2] = 140;
    struct Case {
        const char* name;
        int32_t strength;
        uint8_t expected;
    };
    // Strength n reads n + 1 samples, so 12 is the smallest value that reaches the centre, where
    // the difference is 0.
    const Case cases[] = {{"first sample only", 0, 108}, {"up to the centre", 12, 128}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto out = tq::bitmapRelief(in, 5, 3, c.strength, 128.0f, false);
        EXPECT_EQ(out[14 * 4], c.expected);
    }
    // Hard contrast, the largest strength used here and invert together push values towards both
    // limits. 20 and 235 add up to 255, so inverting swaps the two limits and the same range holds
    // either way.
    const auto strong =
        tq::bitmapRelief(pictureFromRows({"#w#w#w", "w#w#w#", "#w#w#w"}), 6, 3, 24, 200.0f, true);
    for (size_t i = 0; i < strong.size(); i += 4) {
        EXPECT_GE(strong[i], 20);
        EXPECT_LE(strong[i], 235);
        EXPECT_EQ(strong[i + 3], 255);
    }
}

TEST(BitmapTrimEdge, CutsTheEmptyBorder) {
    struct Case {
        const char* name;
        std::vector<uint8_t> pixels;
        uint32_t width, height;
        std::vector<uint8_t> expected;
    };
    const auto lone = pictureFromRows({"....", "....", ".#..", "...."});
    const auto full = pictureFromRows({"#.", ".#"});
    // The answer starts with width and height as four bytes each, highest byte first, followed by
    // the pixels of the box. A single drawn pixel gives 1, 1 and its own four bytes.
    std::vector<uint8_t> loneExpected{0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 255};
    std::vector<uint8_t> fullExpected{0, 0, 0, 2, 0, 0, 0, 2};
    // Nothing can be cut when drawn pixels touch every side, so the input follows the size
    // unchanged.
    fullExpected.insert(fullExpected.end(), full.begin(), full.end());
    // Two drawn pixels at (1,1) and (3,2) span three columns and two rows. The empty pixels
    // between them belong to the box and must be copied as well.
    std::vector<uint8_t> boxExpected{0, 0, 0, 3, 0, 0, 0, 2};
    const auto boxPixels = pictureFromRows({"#..", "..w"});
    boxExpected.insert(boxExpected.end(), boxPixels.begin(), boxPixels.end());
    const Case cases[] = {
        {"one pixel", lone, 4, 4, loneExpected},
        {"no border", full, 2, 2, fullExpected},
        {"box with an empty pixel inside", pictureFromRows({".....", ".#...", "...w.", "....."}), 5, 4,
         boxExpected},
        {"nothing drawn answers 0 x 0", pictureFromRows({"...", "..."}), 3, 2, std::vector<uint8_t>(8, 0)},
        {"empty picture", {}, 0, 0, std::vector<uint8_t>(8, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(tq::bitmapTrimEdge(c.pixels, c.width, c.height), c.expected);
    }
}

TEST(BitmapMagicWand, ClearsTheConnectedRegionOfSimilarGrey) {
    struct Case {
        const char* name;
        // The seed carries x in its upper 16 bits and y in its lower 16, so (4 << 16) | 0 is the
        // last pixel of the first row.
        int32_t seed;
        int32_t tolerance;
        std::vector<std::string> expectedRows;  // '.' cleared
    };
    // A wall of black keeps the top-left blob apart; diagonal neighbours count.
    const std::initializer_list<std::string> rows = {"44#44", "4##44", "##444", "#6445"};
    // The digits stand for greys 100, 125 and 150. From a seed of 100, tolerance 30 takes the 5,
    // which is 25 away, and leaves the 6, which is 50 away. Tolerance 255 would cover black too,
    // yet black stays, and that is why the top-left blob is not reached through the wall.
    const Case cases[] = {
        {"tolerance 0 takes only the seed's grey", (0 << 16) | 0, 0, {"..#44", ".##44", "##444", "#6445"}},
        {"tolerance 30 takes the near grey, not the far one",
         (4 << 16) | 0,
         30,
         {"44#..", "4##..", "##...", "#6..."}},
        {"black is never taken", (3 << 16) | 0, 255, {"44#..", "4##..", "##...", "#...."}},
    };
    const auto in = pictureFromRows(rows);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto out = tq::bitmapMagicWand(in, 5, 4, c.seed, c.tolerance);
        // Starting from a copy of the input also checks that pixels outside the region keep all
        // their bytes.
        std::vector<uint8_t> expected = in;
        for (size_t y = 0; y < 4; ++y) {
            for (size_t x = 0; x < 5; ++x) {
                // A cleared pixel has its colour set to 0 along with its alpha, hence four bytes
                // from (y * 5 + x) * 4.
                if (c.expectedRows[y][x] == '.') std::fill_n(expected.begin() + (y * 5 + x) * 4, 4, 0);
            }
        }
        EXPECT_EQ(out, expected);
    }
}

TEST(RasterOps, RejectShortBuffersAndSeedsOutsideThePicture) {
    // One byte short of 4 x 4 pixels, the smallest shortage that must be noticed.
    const std::vector<uint8_t> shortBuffer(4 * 4 * 4 - 1, 255);
    EXPECT_THROW(tq::bitmapDither(shortBuffer, 4, 4, 0, 0, false, 8, 1), tq::Failure);
    EXPECT_THROW(tq::bitmapPrint(shortBuffer, 4, 4, 128, 128, 16), tq::Failure);
    EXPECT_THROW(tq::bitmapRelief(shortBuffer, 4, 4, 1, 128, false), tq::Failure);
    EXPECT_THROW(tq::bitmapTrimEdge(shortBuffer, 4, 4), tq::Failure);
    EXPECT_THROW(tq::bitmapMagicWand(shortBuffer, 4, 4, 0, 0), tq::Failure);
    // The pixel count times four would overflow 64 bits.
    EXPECT_THROW(tq::bitmapTrimEdge(shortBuffer, 0xFFFFFFFFu, 0xFFFFFFFFu), tq::Failure);

    const auto in = uniformPicture(4, 4, {9, 9, 9, 255});
    // In a 4 x 4 picture the valid positions are 0..3. The first two seeds step just past the
    // right and the bottom side; the other two have both halves far outside.
    for (int32_t seed : {(4 << 16) | 0, (0 << 16) | 4, -1, (0x7FFF << 16) | 0xFFFF}) {
        SCOPED_TRACE(seed);
        try {
            tq::bitmapMagicWand(in, 4, 4, seed, 0);
            ADD_FAILURE() << "no failure";
        } catch (const tq::Failure& e) {
            // Looks for the word in the message, so a failure for another reason, such as the
            // buffer size, does not pass for the seed check.
            EXPECT_NE(std::string(e.what()).find("outside"), std::string::npos) << e.what();
        }
    }
}

TEST(BitmapDither, InPlaceMatchesTheCopyAndAnswersOnlyThePicture) {
    std::vector<uint8_t> in;
    // Steps of 37 modulo 256 spread the values, and unequal channels bring the grey weighting into
    // play. Every fourth pixel has alpha 3, below the minimum of 8, so clearing is covered too.
    for (int i = 0; i < 7 * 5; ++i) {
        const auto v = static_cast<uint8_t>(i * 37 % 256);
        in.insert(in.end(), {v, static_cast<uint8_t>(255 - v), static_cast<uint8_t>(v / 2),
                             static_cast<uint8_t>(i % 4 == 0 ? 3 : 255)});
    }
    // Runs on the untouched input first; the in-place call then works on a copy of its own.
    const auto copied = tq::bitmapDither(in, 7, 5, 0.5f, 0.1f, true, 8, 1.0f);
    std::vector<uint8_t> record = in;
    record.insert(record.end(), {1, 2, 3, 4});  // a record longer than the picture
    const auto view = tq::bitmapDitherInPlace(record, 7, 5, 0.5f, 0.1f, true, 8, 1.0f);
    // The same address shows that the result lies in the caller's buffer, so the view is valid
    // only as long as record is neither resized nor destroyed.
    EXPECT_EQ(view.data(), record.data());
    // Comparing whole vectors also checks the length: the view must end after 7 x 5 x 4 = 140
    // bytes and leave out the four extra ones.
    EXPECT_EQ(std::vector<uint8_t>(view.begin(), view.end()), copied);
}
