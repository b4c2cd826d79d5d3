#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace tq {

// Grey level of an RGBA pixel, in single precision and in this order of operations: results are
// compared byte for byte with pictures made earlier, so 7,7,7 must stay 6.9999995 (a byte of 6).
// (Inline for speed; the core is built with -ffp-contract=off and passes it on to every user.)
inline float greyOf(const uint8_t* pixel) {
    float grey = 0.3f * static_cast<float>(pixel[2]);
    grey = grey + 0.59f * static_cast<float>(pixel[1]);
    grey = grey + 0.11f * static_cast<float>(pixel[0]);
    return grey;
}

// Float to byte: clamp to 0..255, truncate toward zero; NaN gives 0.
inline uint8_t toByte(float value) {
    if (!(value > 0.0f)) return 0;
    if (value >= 255.0f) return 255;
    return static_cast<uint8_t>(value);
}

// The low 8 bits of an integer argument, read as an unsigned byte.
inline uint8_t lowByte(int32_t value) {
    return static_cast<uint8_t>(static_cast<uint32_t>(value) & 0xFFu);
}

// Throws Failure when the buffer holds fewer than width x height x 4 bytes (computed without overflow).
void checkPixelBuffer(std::span<const uint8_t> pixels, uint32_t width, uint32_t height,
                      std::string_view operation);

// Writes one progress line (text plus line feed) to standard output in one call, so lines of
// concurrent operations do not interleave.
void printLine(std::string_view text);

}  // namespace tq
