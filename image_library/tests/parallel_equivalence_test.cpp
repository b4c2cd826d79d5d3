// Large pictures are dithered and converted on several threads; these compare the results with one
// plain sequential pass, over shapes that hit the seams (groups of rows, blocks of columns, bands of
// lines, rows narrower than the lag between them).
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "image_library/core/pixel_gcode_converter.h"
#include "image_library/core/pixels.h"
#include "image_library/core/raster_ops.h"
#include "image_library/tests/pixels_test_util.h"
#include "image_library/tests/plain_dither.h"

namespace {

// A seeded mix of grey levels and alpha, with runs of plain black, white and transparent pixels so
// that errors of 0 and long segments both occur.
std::vector<uint8_t> mixedPicture(uint32_t width, uint32_t height, uint32_t seed) {
    // Widening before the product keeps it from wrapping at 32 bits.
    std::vector<uint8_t> px(static_cast<size_t>(width) * height * 4);
    uint32_t state = seed;
    auto next = [&state] {
        // A linear congruential step that relies on unsigned wrap-around, so a seed gives the same
        // picture on every run. The low bits of such a generator repeat quickly, hence the shift.
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    };
    for (size_t i = 0; i < px.size() / 4; ++i) {
        uint8_t* p = px.data() + i * 4;
        // Stretches of 37 pixels share a base, and the random 0..2 varies the kind within them.
        // Pixels 111 to 147 have base 3 and so get kinds 3, 4 or 0.
        const uint32_t kind = (i / 37 + next() % 3) % 5;
        if (kind == 0) {
            p[0] = p[1] = p[2] = 0;
            p[3] = 255;
        } else if (kind == 1) {
            p[0] = p[1] = p[2] = 255;
            p[3] = 255;
        } else {
            p[0] = static_cast<uint8_t>(next());
            p[1] = static_cast<uint8_t>(next());
            p[2] = static_cast<uint8_t>(next());
            // Kind 2 has random alpha, so some of its pixels fall below the alpha minimum; kinds 3
            // and 4 are opaque colours.
            p[3] = static_cast<uint8_t>(kind == 2 ? next() : 255);
        }
    }
    return px;
}

// Takes the picture by value because the reference dithers in place; the caller's input stays
// intact for the library's run.
std::vector<uint8_t> plainDither(std::vector<uint8_t> px, uint32_t width, uint32_t height, float contrast,
                                 float brightness, bool invert, uint8_t alphaMin) {
    std::vector<float> errors;
    tq::reference::plainDither(px, width, height, contrast, brightness, invert, alphaMin, errors);
    return px;
}

struct Shape {
    const char* name;
    uint32_t width;
    uint32_t height;
};

// Up to 1024 x 600 the work runs on one thread, above it on several.
constexpr Shape kShapes[] = {
    {"single pixel", 1, 1},
    {"one column", 1, 9},
    {"narrower than the lag", 3, 11},
    {"short last group", 7, 6},
    {"crosses a column block", 131, 9},
    {"threads, wide", 1024, 600},
    {"threads, tall and narrow", 5, 120000},
    {"threads, odd sizes", 777, 1031},
};

TEST(ParallelDither, MatchesOnePlainPassBitForBit) {
    struct Setting {
        float contrast;
        float brightness;
        bool invert;
        int32_t alphaMin;
    };
    // The second setting's alpha minimum does not fit a byte: 300 counts as 300 - 256 = 44.
    const Setting settings[] = {{0.0f, 0.0f, false, 8}, {0.7f, -0.1f, true, 300}};
    uint32_t seed = 1;
    for (const Shape& shape : kShapes) {
        for (const Setting& s : settings) {
            // The seed moves on with each run, so adding a shape or setting in the middle changes
            // the pictures of those after it.
            const auto input = mixedPicture(shape.width, shape.height, seed++);
            // The reference takes a byte, while bitmapDither gets the full integer and reduces it
            // itself.
            const auto expected = plainDither(input, shape.width, shape.height, s.contrast, s.brightness,
                                              s.invert, tq::lowByte(s.alphaMin));
            const auto actual = tq::bitmapDither(input, shape.width, shape.height, s.contrast, s.brightness,
                                                 s.invert, s.alphaMin, 1.0f);
            // Errors are whole eighths of at most 127 / 8, which float adds exactly, so the order
            // in which they arrive does not alter a sum. A difference in the diffusion therefore
            // means that an error was lost, doubled or added after its pixel had been read.
            EXPECT_TRUE(actual == expected) << shape.name << " invert " << s.invert;
        }
    }
}

TEST(ParallelPixelGcode, FileMatchesTheOneStepWriter) {
    struct Case {
        const char* name;
        uint32_t width;
        uint32_t height;
        bool roller;
        int kind;  // 0 dithered mix, 1 all black (no travel anywhere), 2 lone pixels on a sparse grid
    };
    const Case cases[] = {
        {"row order, dithered", 1100, 700, false, 0}, {"column order, dithered", 700, 1100, false, 0},
        {"roller forces rows", 700, 1100, true, 0},   {"one long segment", 1200, 600, false, 1},
        {"lone pixels", 1200, 600, false, 2},         {"small picture", 40, 30, false, 0},
    };
    // The process id keeps two runs at the same time from writing the same out.nc.
    const auto dir =
        std::filesystem::temp_directory_path() / ("tq_parallel_gcode_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    for (const Case& c : cases) {
        std::vector<uint8_t> px;
        if (c.kind == 0) {
            // Dithering first leaves greys of 0 and 255 only, which breaks the rows into many
            // short burns and travels.
            px = tq::bitmapDither(mixedPicture(c.width, c.height, 7), c.width, c.height, 0.0f, 0.0f, false, 8,
                                  1.0f);
        } else {
            px.assign(static_cast<size_t>(c.width) * c.height * 4, 0);
            for (size_t i = 0; i < px.size() / 4; ++i) {
                const size_t x = i % c.width;
                const size_t y = i / c.width;
                // Kind 2 burns columns 0, 3, 6... of even rows, so no burned pixel touches
                // another: 400 x 300 = 120000 lone pixels at 1200 x 600.
                const bool burned = c.kind == 1 || (x % 3 == 0 && y % 2 == 0);
                // Colour bytes stay 0, so setting alpha alone makes opaque black.
                if (burned) px[i * 4 + 3] = 255;
            }
        }
        tq::PixelGcodeParams p;
        // Offsets of different sign and size make a swapped or dropped one show in the
        // coordinates.
        p.left = 3;
        p.top = -2;
        p.width = c.width;
        p.height = c.height;
        p.power = 1000;
        p.speed = 200600;
        p.roller = c.roller;
        p.resolution = 10.0f;
        p.heightMm = 100.0f;
        tq::GcodeSink sink;
        // writePixelGcode fills a sink in memory with the text that the file written below from
        // the same pixels and parameters must repeat.
        tq::writePixelGcode(px, p, sink);
        const auto file = dir / "out.nc";
        // ASSERT stops the test here, since a file from a failed call is not worth comparing.
        ASSERT_EQ(tq::imagePixel2GCode(px, p, file.string()), 32u) << c.name;
        const std::string written = readFile(file);
        EXPECT_EQ(written.size(), sink.buffer().size()) << c.name;
        // Compared as a bool so that a mismatch does not print both texts, which are long at these
        // sizes; the size check above gives a first hint.
        EXPECT_TRUE(written == sink.buffer()) << c.name;
    }
    std::filesystem::remove_all(dir);
}

}  // namespace
