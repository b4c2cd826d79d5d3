#pragma once

#include <cstdint>
#include <span>
#include <vector>

// Raster operations on 8-bit RGBA pictures (row-major, 4 bytes a pixel). Each answers a new buffer
// and throws tq::Failure on arguments that do not fit the pixels.
namespace tq {

// Contrast, brightness and invert into grey, then Atkinson error diffusion to black and white.
std::vector<uint8_t> bitmapDither(std::span<const uint8_t> pixels, uint32_t width, uint32_t height,
                                  float contrast, float brightness, bool invert, int32_t alphaMin,
                                  float contrastBase);

// Keeps the grey of dark pixels on an edge; everything else becomes transparent.
std::vector<uint8_t> bitmapPrint(std::span<const uint8_t> pixels, uint32_t width, uint32_t height,
                                 int32_t level, int32_t alphaMin, float edgeBase);

// The same dither in the given buffer, which the library owns once a call has handed it over:
// a large picture then needs no second buffer. Answers the first width x height x 4 bytes.
std::span<uint8_t> bitmapDitherInPlace(std::span<uint8_t> pixels, uint32_t width, uint32_t height,
                                       float contrast, float brightness, bool invert, int32_t alphaMin,
                                       float contrastBase);

// Pushes each channel by its strongest difference to sampled neighbours, then flattens to a grey band.
std::vector<uint8_t> bitmapRelief(std::span<const uint8_t> pixels, uint32_t width, uint32_t height,
                                  int32_t strength, float threshold, bool invert);

// Cuts the empty border: an 8-byte big-endian width and height header, then the kept pixels.
// A picture without any non-empty pixel answers a 0 x 0 header.
std::vector<uint8_t> bitmapTrimEdge(std::span<const uint8_t> pixels, uint32_t width, uint32_t height);

// Clears the connected region of similar grey around the seed (x << 16 | y).
std::vector<uint8_t> bitmapMagicWand(std::span<const uint8_t> pixels, uint32_t width, uint32_t height,
                                     int32_t seed, int32_t tolerance);

}  // namespace tq
