/*
 * Checks RGBA buffer lengths and prints progress lines; raster operations call the check before
 * they compute pixel addresses.
 */
#include "image_library/core/pixels.h"

#include <cmath>
#include <cstdio>
#include <string>

#include "image_library/core/failure.h"

namespace tq {

void checkPixelBuffer(std::span<const uint8_t> pixels, uint32_t width, uint32_t height,
                      std::string_view operation) {
    const uint64_t pixelCount = static_cast<uint64_t>(width) * height;
    // Dividing the byte count avoids multiplying pixelCount by 4, which could wrap. For 2 x 2
    // pixels, 15 bytes give 3, one too few.
    if (pixelCount <= pixels.size() / 4) return;
    std::string text(operation);
    text += ": pixel buffer of ";
    text += std::to_string(pixels.size());
    text += " bytes is shorter than ";
    text += std::to_string(width);
    text += " x ";
    text += std::to_string(height);
    text += " x 4 bytes";
    throw Failure(text);
}

void printLine(std::string_view text) {
    std::string line(text);
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fflush(stdout);
}

}  // namespace tq
