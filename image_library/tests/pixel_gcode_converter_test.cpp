/*
 * Pins the G-code made from RGBA pixels, line by line. Small pictures drawn as text go through
 * writePixelGcode into a memory sink, or through imagePixel2GCode into a file when the reply, the
 * file or a failure is being tested. The tests start with the header, go on to burn and travel
 * lines in row and column order and to power changes, and end with failures and number formatting.
 * Expected texts are exact, so a change in the order, rounding or merging of lines shows up here.
 */
#include "image_library/core/pixel_gcode_converter.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>

#include "image_library/core/failure.h"
#include "image_library/tests/pixels_test_util.h"

namespace {

// Returns the text in memory, which lets most tests do without a file.
std::string convert(const std::vector<uint8_t>& pixels, tq::PixelGcodeParams params) {
    tq::GcodeSink sink;
    tq::writePixelGcode(pixels, params, sink);
    return sink.buffer();
}

tq::PixelGcodeParams params(uint32_t width, uint32_t height, int32_t speed = 600) {
    tq::PixelGcodeParams p;
    p.width = width;
    p.height = height;
    p.power = 1000;
    p.speed = speed;
    p.resolution = 10.0f;
    p.heightMm = 100.0f;
    return p;
}

const char* kHeader = "G0X0Y0F600\n";

}  // namespace

TEST(PixelGcodeConverter, WorkedExampleWritesFiveLines) {
    const auto dir = testFolder("pixel_gcode_worked");
    const auto file = dir / "out.nc";
    // Removes an earlier result, so the text read below must come from this call.
    std::filesystem::remove(file);
    const uint32_t reply =
        tq::imagePixel2GCode(pictureFromRows({"###"}), params(3, 1, 200600), file.string());
    EXPECT_EQ(reply, 32u);
    // Three equal pixels become one segment: the travel goes to the first, and only the last one's
    // position, X0.20, is written after the start; X0.10 is left out.
    EXPECT_EQ(readFile(file), "M10010 E1\nG0X0Y0F600\nG0X0.00Y100.00S0\nG1X0.00S1000\nX0.20S1000\n");
}

TEST(PixelGcodeConverter, HeaderFollowsSpeedCodeAndHeight) {
    struct Case {
        const char* name;
        int32_t speed;
        float heightMm;
        std::string header;
    };
    // The feed rate is what remains of the speed code: 200001 gives F1 after taking off 200000,
    // while 200000 itself gives F100000 and 100000 goes through unchanged.
    const Case cases[] = {
        {"200000 exactly is the second mode", 200000, 100.0f, "M10010 E2\nG0X0Y0F100000\n"},
        {"200001 is the first mode", 200001, 100.0f, "M10010 E1\nG0X0Y0F1\n"},
        {"100000 has no mode line", 100000, 100.0f, "G0X0Y0F100000\n"},
        {"taller than 100 mm has no start line", 600, 100.5f, "F600\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto p = params(1, 1, c.speed);
        p.heightMm = c.heightMm;
        // A transparent pixel keeps burn lines out; what follows the header is not compared.
        const std::string out = convert(pictureFromRows({"."}), p);
        EXPECT_EQ(out.substr(0, c.header.size()), c.header) << out;
    }
}

TEST(PixelGcodeConverter, BurnLinesForRowAndColumnOrder) {
    struct Case {
        const char* name;
        std::vector<uint8_t> pixels;
        tq::PixelGcodeParams p;
        std::string body;
    };
    // Moves the picture by whole pixels: left 2 and top 5 put the pixel at X0.20 and at 100 - 0.5
    // = Y99.50.
    auto at = [](int32_t left, int32_t top, tq::PixelGcodeParams p) {
        p.left = left;
        p.top = top;
        return p;
    };
    auto roller = [](tq::PixelGcodeParams p) {
        p.roller = true;
        return p;
    };
    // The 2 x 3 picture appears twice, with and without the roller, to show the same two pixels
    // burned downwards in column order and upwards in row order. In the last case only the third
    // byte differs from black, and the power is 1000 x (255 - 128) / 255 = 498.
    const Case cases[] = {
        {"lone pixel at row 0 burns toward row 1", pictureFromRows({"#"}), params(1, 1),
         "G0X0.00Y100.00S0\nG1Y99.90S1000\n"},
        {"lone pixel elsewhere ends one row up", pictureFromRows({"#"}), at(2, 5, params(1, 1)),
         "G0X0.20Y99.50S0\nG1Y99.60S1000\n"},
        {"nothing burned leaves the closing line", pictureFromRows({"..", "w."}), params(2, 2), "Y99.90S0\n"},
        {"a gap makes a travel", pictureFromRows({"##.#"}), params(4, 1),
         "G0X0.00Y100.00S0\nG1X0.00S1000\nX0.10S1000\nG0X0.30S0\nG1Y99.90S1000\n"},
        {"row order starts at the bottom row and snakes", pictureFromRows({"##", "##"}), params(2, 2),
         "G0X0.00Y99.90S0\nG1X0.00S1000\nX0.10S1000\nG0Y100.00S0\nG1X0.10S1000\nX0.00S1000\n"},
        {"white opaque breaks a row", pictureFromRows({"#w#"}), params(3, 1),
         "G0X0.00Y100.00S0\nG1Y99.90S1000\nG0X0.20Y100.00S0\nG1Y99.90S1000\n"},
        {"column order runs down even columns", pictureFromRows({"#.", "#.", ".."}), params(2, 3),
         "G0X0.00Y100.00S0\nG1Y100.00S1000\nY99.90S1000\n"},
        {"roller forbids the column order", pictureFromRows({"#.", "#.", ".."}), roller(params(2, 3)),
         "G0X0.00Y99.90S0\nG1Y99.90S1000\nY100.00S1000\n"},
        {"grey burns at its share of the power",
         {0, 0, 128, 255},
         params(1, 1),
         "G0X0.00Y100.00S0\nG1Y99.90S498\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string out = convert(c.pixels, c.p);
        // Drops the header, which is one line at the default speed. Without a newline npos + 1
        // wraps to 0, and the whole text is compared and fails.
        const size_t headerEnd = out.find('\n') + 1;
        EXPECT_EQ(out.substr(headerEnd), c.body) << out;
    }
}

// Mended behaviour of the line writer.
TEST(PixelGcodeConverter, HeadReturnsToTheRowAfterALonePixel) {
    // The lone pixel's burn leaves the head at Y99.90; each travel must come back to Y100.00.
    const std::string out = convert(pictureFromRows({"#.#.#"}), params(5, 1));
    // Each X moves on by two pixels, 0.20, because a transparent one lies between the burned ones.
    EXPECT_EQ(out, std::string(kHeader) +
                       "G0X0.00Y100.00S0\n"
                       "G1Y99.90S1000\nG0X0.20Y100.00S0\n"
                       "G1Y99.90S1000\nG0X0.40Y100.00S0\n"
                       "G1Y99.90S1000\n");
}

TEST(PixelGcodeConverter, PowerChangesAreWrittenBeforeTheSegmentGoesOn) {
    struct Case {
        const char* name;
        std::vector<uint8_t> pixels;
        tq::PixelGcodeParams p;
        std::string body;
    };
    // The column case has its rows at Y100.00, 99.90, 99.80 and 99.70. The white pixel is a burn
    // move with S0 rather than a travel, so the segment goes on through it and the power returns
    // to 1000 for the last pixel.
    const Case cases[] = {
        // Column order hands the white pixel on with power 0; it must not burn at 1000.
        {"black black white black down a column", pictureFromRows({"#", "#", "w", "#"}), params(1, 4),
         "G0X0.00Y100.00S0\nG1Y100.00S1000\nY99.90S1000\nY99.80S0\nY99.70S1000\n"},
        {"first pixel after a travel followed by white", pictureFromRows({"#", "w", "."}), params(1, 3),
         "G0X0.00Y100.00S0\nG1Y100.00S1000\nY99.90S0\n"},
        {"half power between full power keeps its power",
         {0, 0, 0, 255, 0, 0, 128, 255, 0, 0, 0, 255},
         params(3, 1),
         "G0X0.00Y100.00S0\nG1X0.00S1000\nX0.10S498\nX0.20S1000\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string out = convert(c.pixels, c.p);
        EXPECT_EQ(out.substr(out.find('\n') + 1), c.body) << out;
    }
}

TEST(PixelGcodeConverter, FailuresLeaveNoHalfWrittenSuccess) {
    const auto dir = testFolder("pixel_gcode_failures");

    try {
        // The folder "missing" is not created, so opening the file fails; the message is checked
        // by its prefix because more text follows.
        tq::imagePixel2GCode(pictureFromRows({"#"}), params(1, 1), (dir / "missing" / "out.nc").string());
        ADD_FAILURE() << "no failure";
    } catch (const tq::Failure& e) {
        EXPECT_EQ(std::string(e.what()).rfind("Output file can't be created!! ", 0), 0u) << e.what();
    }

    // A short buffer fails before the file is touched.
    const auto untouched = dir / "short.nc";
    std::filesystem::remove(untouched);
    // 1 x 2 pixels need 8 bytes and get 7. An existing file would have shown that it was opened
    // before the size check.
    EXPECT_THROW(tq::imagePixel2GCode(std::vector<uint8_t>(7, 0), params(1, 2), untouched.string()),
                 tq::Failure);
    EXPECT_FALSE(std::filesystem::exists(untouched));

    // Arguments that would put "inf" or "nan" into the G-code fail before the file is touched.
    for (float resolution :
         {0.0f, -10.0f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
        SCOPED_TRACE(resolution);
        // Fresh parameters for each value, so the resolution is the one thing wrong with them.
        auto p = params(1, 1);
        p.resolution = resolution;
        EXPECT_THROW(tq::imagePixel2GCode(pictureFromRows({"#"}), p, untouched.string()), tq::Failure);
        EXPECT_FALSE(std::filesystem::exists(untouched));
    }
    auto noHeight = params(1, 1);
    noHeight.heightMm = std::numeric_limits<float>::quiet_NaN();
    EXPECT_THROW(tq::imagePixel2GCode(pictureFromRows({"#"}), noHeight, untouched.string()), tq::Failure);
    EXPECT_FALSE(std::filesystem::exists(untouched));

    // A write that fails is a failure, not a reply of 32.
    if (std::filesystem::exists("/dev/full")) {
        // On Linux /dev/full opens normally and refuses every write for lack of space. Buffered
        // output may report that only when flushed, so the converter has to notice an error after
        // opening has succeeded.
        try {
            tq::imagePixel2GCode(pictureFromRows({"#.#.#.#.#."}), params(10, 1), "/dev/full");
            ADD_FAILURE() << "no failure";
        } catch (const tq::Failure& e) {
            EXPECT_EQ(std::string(e.what()).rfind("Output file can't be written!! ", 0), 0u) << e.what();
        }
    }
}

TEST(PixelGcodeConverter, NumbersKeepTwoDecimalsWhateverTheLocale) {
    struct Case {
        float value;
        const char* text;
    };
    const Case cases[] = {
        {0.2f, "0.20"}, {100.0f, "100.00"}, {-0.5f, "-0.50"}, {99.9f, "99.90"}, {1234.567f, "1234.57"}};
    for (const Case& c : cases) {
        // appendFixed2 adds to the end of the string, so each value needs an empty one.
        std::string out;
        // Rounds to the nearest hundredth, as 1234.567 to 1234.57, and pads with zeros, as 0.2 to
        // 0.20.
        tq::appendFixed2(out, c.value);
        EXPECT_EQ(out, c.text);
    }
}
