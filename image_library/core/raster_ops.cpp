/*
 * Computes dithered, edge-only, relief, trimmed and region-cleared results from RGBA pictures.
 * bitmapDither copies its input and hands the copy to bitmapDitherInPlace; the others call
 * checkPixelBuffer first, since the loops after it index the pixels directly. The caller's pixels
 * are only read, results go into a new vector, and nothing is kept between calls.
 */
#include "image_library/core/raster_ops.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <deque>
#include <limits>
#include <string>

#include "image_library/core/failure.h"
#include "image_library/core/pixels.h"

namespace tq {

namespace {

size_t pixelIndex(uint32_t x, uint32_t y, uint32_t width) {
    // Widening y first keeps the product out of 32-bit arithmetic, which would wrap on large
    // pictures. With width 10, pixel (2, 1) starts at byte 48.
    return (static_cast<size_t>(y) * width + x) * 4;
}

std::vector<float> greyPlane(std::span<const uint8_t> pixels, size_t pixelCount) {
    std::vector<float> grey(pixelCount);
    for (size_t i = 0; i < pixelCount; ++i) grey[i] = greyOf(pixels.data() + i * 4);
    return grey;
}

// Converting a float outside the int32 range is undefined, so the limits are tested first. The
// upper test uses 2147483648.0f because the largest int32 has no exact float.
int32_t saturatingInt(float value) {
    if (std::isnan(value)) return 0;
    if (value >= 2147483648.0f) return std::numeric_limits<int32_t>::max();
    if (value <= -2147483648.0f) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(value);
}

}  // namespace

std::vector<uint8_t> bitmapDither(std::span<const uint8_t> pixels, uint32_t width, uint32_t height,
                                  float contrast, float brightness, bool invert, int32_t alphaMin,
                                  float contrastBase) {
    const uint64_t pixelCount = static_cast<uint64_t>(width) * height;
    // Surplus bytes after the picture are dropped. A buffer too short for the picture is copied
    // whole, so the copy stays within its end.
    const size_t keep = pixelCount <= pixels.size() / 4 ? static_cast<size_t>(pixelCount * 4) : pixels.size();
    std::vector<uint8_t> out(pixels.begin(), pixels.begin() + static_cast<std::ptrdiff_t>(keep));
    bitmapDitherInPlace(out, width, height, contrast, brightness, invert, alphaMin, contrastBase);
    return out;
}

// Grey is computed once for the whole picture, because a pixel may be read up to 25 times as a
// neighbour. The 5 x 5 window around each candidate is then searched until one grey differs
// enough. Only the low bytes of level and alphaMin count, so a level of 256 acts as 0.
std::vector<uint8_t> bitmapPrint(std::span<const uint8_t> pixels, uint32_t width, uint32_t height,
                                 int32_t level, int32_t alphaMin, float edgeBase) {
    checkPixelBuffer(pixels, width, height, "bitmapPrint");
    const uint8_t minAlpha = lowByte(alphaMin);
    const float levelF = static_cast<float>(lowByte(level));
    // Level 100 with an edgeBase of 30 gives 32, the smallest grey difference that makes an edge.
    const float threshold = levelF / 50.0f + edgeBase;
    const size_t pixelCount = static_cast<size_t>(width) * height;
    const std::vector<float> grey = greyPlane(pixels, pixelCount);
    std::vector<uint8_t> out(pixelCount * 4, 0);

    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            const size_t i = static_cast<size_t>(y) * width + x;
            const uint8_t alpha = pixels[i * 4 + 3];
            const float g = grey[i];
            // Pixels skipped here or for lack of an edge keep the zeros that out was filled with,
            // which makes them transparent.
            if (alpha < minAlpha || g > levelF) continue;
            const bool darkCore = g <= edgeBase;
            bool edge = false;
            for (int64_t ny = int64_t(y) - 2; ny <= int64_t(y) + 2 && !edge; ++ny) {
                if (ny < 0 || ny >= height) continue;
                for (int64_t nx = int64_t(x) - 2; nx <= int64_t(x) + 2; ++nx) {
                    if (nx < 0 || nx >= width) continue;
                    const size_t n = static_cast<size_t>(ny) * width + static_cast<size_t>(nx);
                    // For a centre at or below edgeBase, a fully transparent neighbour counts as
                    // white whatever colour it stores. A centre of grey 10 then differs by 245, so
                    // dark shapes can have an edge against transparency.
                    const float d = (darkCore && pixels[n * 4 + 3] == 0) ? 255.0f : grey[n];
                    if (std::fabs(d - g) >= threshold) {
                        edge = true;
                        break;
                    }
                }
            }
            if (!edge) continue;
            uint8_t* px = out.data() + i * 4;
            px[0] = px[1] = px[2] = toByte(g);
            px[3] = alpha;
        }
    }
    return out;
}

std::vector<uint8_t> bitmapRelief(std::span<const uint8_t> pixels, uint32_t width, uint32_t height,
                                  int32_t strength, float threshold, bool invert) {
    checkPixelBuffer(pixels, width, height, "bitmapRelief");
    const int32_t base = saturatingInt(threshold);
    const int e = toByte(threshold);
    // The band stays inside 0..255: wrapping would turn a threshold near 0 into a band near 255.
    const int lo = std::max(e - 20, 0);
    const int hi = std::min(e + 20, 255);
    // Strength sets how many of the 25 grid positions are sampled, row by row from the top left: 0
    // takes only (-4, -2), 7 takes the first row and three of the second, and a low byte of 24 or
    // more takes them all.
    const int sampleCount = std::min(25, lowByte(strength) + 1);
    static constexpr int kDy[5] = {-2, -1, 0, 1, 2};
    static constexpr int kDx[5] = {-4, -2, 0, 2, 4};

    std::vector<uint8_t> out(static_cast<size_t>(width) * height * 4);
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            const uint8_t* centre = pixels.data() + pixelIndex(x, y, width);
            int kept[3] = {0, 0, 0};
            for (int s = 0; s < sampleCount; ++s) {
                const int64_t sx = int64_t(x) + kDx[s % 5];
                const int64_t sy = int64_t(y) + kDy[s / 5];
                if (sx < 0 || sy < 0 || sx >= width || sy >= height) continue;
                const uint8_t* sample = pixels.data() + pixelIndex(uint32_t(sx), uint32_t(sy), width);
                for (int c = 0; c < 3; ++c) {
                    const int d = int(centre[c]) - int(sample[c]);
                    // A signed value is compared with a magnitude, so sample order matters: after
                    // 10 and -30 the kept value is -30, and a following 5 replaces it.
                    if (kept[c] < std::abs(d))
                        kept[c] = d;  // the signed kept value, as the filter always did
                }
            }
            uint8_t shifted[4];
            for (int c = 0; c < 3; ++c) {
                // Unsigned addition wraps where a signed one could overflow with base at an int32
                // limit. The mask keeps the low byte: 100 + 200 gives 44.
                shifted[c] = static_cast<uint8_t>(
                    (static_cast<uint32_t>(base) + static_cast<uint32_t>(kept[c])) & 0xFFu);
            }
            shifted[3] = centre[3];
            int v = toByte(greyOf(shifted));
            if (invert) v ^= 0xFF;
            // The band is applied after inversion, so invert does not move it. A threshold of 128
            // gives 108..148. The fixed limits 20 and 235 then override a band near either end:
            // 250 yields 230..235.
            v = v > hi ? hi : std::max(v, lo);
            v = std::min(v, 235);
            if (v < 21) v = 20;
            uint8_t* px = out.data() + pixelIndex(x, y, width);
            px[0] = px[1] = px[2] = static_cast<uint8_t>(v);
            px[3] = centre[3];
        }
    }
    return out;
}

std::vector<uint8_t> bitmapTrimEdge(std::span<const uint8_t> pixels, uint32_t width, uint32_t height) {
    checkPixelBuffer(pixels, width, height, "bitmapTrimEdge");
    auto empty = [&](uint32_t x, uint32_t y) {
        const uint8_t* px = pixels.data() + pixelIndex(x, y, width);
        // All four bytes must be zero, so a transparent pixel that still holds colour counts as
        // drawn.
        return (px[0] | px[1] | px[2] | px[3]) == 0;
    };
    auto rowEmpty = [&](uint32_t y) {
        for (uint32_t x = 0; x < width; ++x)
            if (!empty(x, y)) return false;
        return true;
    };
    auto columnEmpty = [&](uint32_t x, uint32_t top, uint32_t bottom) {
        for (uint32_t y = top; y <= bottom; ++y)
            if (!empty(x, y)) return false;
        return true;
    };

    uint32_t top = 0;
    while (top < height && rowEmpty(top)) ++top;
    // A width or height of 0 ends here too. Past this point row top holds a drawn pixel, which is
    // what stops the unbounded searches below.
    if (top == height) return std::vector<uint8_t>(8, 0);  // nothing drawn: a 0 x 0 box
    uint32_t bottom = height - 1;
    while (rowEmpty(bottom)) --bottom;
    // Rows outside top..bottom are empty, so the column searches need only look inside them.
    uint32_t left = 0;
    while (columnEmpty(left, top, bottom)) ++left;
    uint32_t right = width - 1;
    while (columnEmpty(right, top, bottom)) --right;

    // Both edges belong to the box, so columns 3 to 7 give a width of 5.
    const uint32_t boxWidth = right - left + 1;
    const uint32_t boxHeight = bottom - top + 1;
    std::vector<uint8_t> out;
    out.reserve(8 + static_cast<size_t>(boxWidth) * boxHeight * 4);
    // Shifting out the bytes fixes their order on any machine: 300 is written as 0, 0, 1, 44.
    for (uint32_t v : {boxWidth, boxHeight}) {
        out.push_back(static_cast<uint8_t>(v >> 24));
        out.push_back(static_cast<uint8_t>(v >> 16));
        out.push_back(static_cast<uint8_t>(v >> 8));
        out.push_back(static_cast<uint8_t>(v));
    }
    for (uint32_t y = top; y <= bottom; ++y) {
        const uint8_t* row = pixels.data() + pixelIndex(left, y, width);
        out.insert(out.end(), row, row + static_cast<size_t>(boxWidth) * 4);
    }
    return out;
}

std::vector<uint8_t> bitmapMagicWand(std::span<const uint8_t> pixels, uint32_t width, uint32_t height,
                                     int32_t seed, int32_t tolerance) {
    checkPixelBuffer(pixels, width, height, "bitmapMagicWand");
    // A seed of 655380 is 10 * 65536 + 20, the point (10, 20). The shift keeps the sign, so x can
    // be negative and is tested before its cast to unsigned.
    const int32_t seedX = seed >> 16;
    const int32_t seedY = seed & 0xFFFF;
    if (seedX < 0 || static_cast<uint32_t>(seedX) >= width || static_cast<uint32_t>(seedY) >= height) {
        throw Failure("bitmapMagicWand: seed point " + std::to_string(seedX) + "," + std::to_string(seedY) +
                      " lies outside the " + std::to_string(width) + " x " + std::to_string(height) +
                      " picture");
    }
    std::vector<uint8_t> out(pixels.begin(), pixels.begin() + static_cast<size_t>(width) * height * 4);
    auto clear = [&](uint32_t x, uint32_t y) {
        std::fill_n(out.data() + pixelIndex(x, y, width), 4, uint8_t(0));
    };

    // The seed's grey must be read before clear() zeroes it in out.
    const float seedGrey = greyOf(out.data() + pixelIndex(seedX, seedY, width));
    const float limit = static_cast<float>(tolerance);
    clear(seedX, seedY);
    std::deque<std::pair<uint32_t, uint32_t>> queue{{uint32_t(seedX), uint32_t(seedY)}};
    while (!queue.empty()) {
        const auto [px, py] = queue.front();
        queue.pop_front();
        for (int64_t ny = int64_t(py) - 1; ny <= int64_t(py) + 1; ++ny) {
            if (ny < 0 || ny >= height) continue;
            for (int64_t nx = int64_t(px) - 1; nx <= int64_t(px) + 1; ++nx) {
                if (nx < 0 || nx >= width) continue;
                const float g = greyOf(out.data() + pixelIndex(uint32_t(nx), uint32_t(ny), width));
                // A grey of 0 marks pixels already cleared; without this test a dark seed would
                // queue them again without end. Pixels that were black from the start are passed
                // over too. Comparing with the seed, not the previous pixel, stops a slow gradient
                // from drifting beyond the tolerance.
                if (g == 0.0f || !(std::fabs(g - seedGrey) <= limit)) continue;
                // Clearing on entry to the queue, not on removal, keeps a pixel from being queued
                // twice by different neighbours.
                clear(uint32_t(nx), uint32_t(ny));
                queue.emplace_back(uint32_t(nx), uint32_t(ny));
            }
        }
    }
    return out;
}

}  // namespace tq
