#pragma once

#include <QImage>
#include <array>

namespace kx::FilterPrograms {

// The per-pixel programs of the grey, seal and black-and-white filters. They take their parameters
// as a table of floats by index, the way a fragment shader takes its uniforms, so the callers stay
// the same whichever processor runs them. Pictures are RGBA8888 with straight alpha.
enum class Program { gray, seal, bw };

using Uniforms = std::array<float, 10>;

// 0 width, 1 height, 2 invert (1.0 / 0.0), 3 contrast, 4 brightness, 5 bits per channel (8.0).
Uniforms grayUniforms(int width, int height, bool invert, double contrast, double brightness);
// 0 width, 1 height, 2 invert (1.0 / 0.0), 3 threshold, 4 neighbours of a pixel (8.0).
Uniforms thresholdUniforms(int width, int height, bool invert, double threshold);

// Writes rows [rowBegin, rowEnd) of out from in; both RGBA8888 of the same size. Rows are
// independent of each other's output, so any split of the rows gives the same picture.
void runRows(Program program, const Uniforms& u, const QImage& in, QImage& out, int rowBegin, int rowEnd);

// The whole picture, its rows spread over the filter's worker pool.
QImage runParallel(Program program, const Uniforms& u, const QImage& input);
// The whole picture in one plain loop on the calling thread.
QImage runSingleThreaded(Program program, const Uniforms& u, const QImage& input);

}  // namespace kx::FilterPrograms
