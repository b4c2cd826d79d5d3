// kx-bench-deps: tq_image_core
// Our dither against ImageMagick's Floyd-Steinberg monochrome on the same raw RGBA input, side by
// side: ours as the library runs it (pixels in memory, a new buffer out) and ours with the same file
// reading and writing that ImageMagick does; ImageMagick's time also holds its process start.
#include <fcntl.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "bench/peer_programs.h"
#include "image_library/core/raster_ops.h"

namespace {

struct Size {
    uint32_t width, height;
};
constexpr Size kSizes[] = {{2000, 2000}, {4000, 3000}};

// A photograph-like picture: smooth gradients with ripples, opaque.
std::vector<uint8_t> photo(uint32_t width, uint32_t height) {
    std::vector<uint8_t> px(static_cast<size_t>(width) * height * 4);
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            const double v =
                127.5 + 80.0 * std::sin(x * 0.013) * std::cos(y * 0.021) + 40.0 * std::sin((x + y) * 0.002);
            const uint8_t g = static_cast<uint8_t>(std::lround(std::clamp(v, 0.0, 255.0)));
            uint8_t* p = px.data() + (static_cast<size_t>(y) * width + x) * 4;
            p[0] = g;
            p[1] = static_cast<uint8_t>(g / 2 + 60);
            p[2] = static_cast<uint8_t>(255 - g / 3);
            p[3] = 255;
        }
    }
    return px;
}

std::filesystem::path inputFile(Size s) {
    const auto path = kxbench::benchDir() /
                      ("dither_" + std::to_string(s.width) + "x" + std::to_string(s.height) + ".rgba");
    if (!std::filesystem::exists(path) ||
        std::filesystem::file_size(path) != static_cast<uintmax_t>(s.width) * s.height * 4) {
        const auto px = photo(s.width, s.height);
        kxbench::writeFile(path, px.data(), px.size());
    }
    return path;
}

// As a call runs in the library: the host copies the pixels into the record it hands over, and the
// dither works in that buffer.
void BM_DitherOurs(benchmark::State& state) {
    const Size s = kSizes[state.range(0)];
    const auto px = kxbench::readFile(inputFile(s));
    std::vector<uint8_t> record(px.size());
    for (auto _ : state) {
        std::memcpy(record.data(), px.data(), px.size());
        const auto result = tq::bitmapDitherInPlace(record, s.width, s.height, 0.0f, 0.0f, false, 8, 1.0f);
        benchmark::DoNotOptimize(result.data());
    }
    state.SetLabel(std::to_string(s.width) + "x" + std::to_string(s.height));
    state.SetItemsProcessed(state.iterations() * s.width * s.height);
}

// The same with the file reading and writing that ImageMagick does.
void BM_DitherOursWithFiles(benchmark::State& state) {
    const Size s = kSizes[state.range(0)];
    const auto in = inputFile(s);
    const auto out = kxbench::benchDir() / "dither_ours.rgba";
    std::vector<uint8_t> record(static_cast<size_t>(s.width) * s.height * 4);
    for (auto _ : state) {
        std::ifstream file(in, std::ios::binary);
        file.read(reinterpret_cast<char*>(record.data()), static_cast<std::streamsize>(record.size()));
        const auto result = tq::bitmapDitherInPlace(record, s.width, s.height, 0.0f, 0.0f, false, 8, 1.0f);
        kxbench::writeFile(out, result.data(), result.size());
    }
    state.SetLabel(std::to_string(s.width) + "x" + std::to_string(s.height));
    state.SetItemsProcessed(state.iterations() * s.width * s.height);
}

void BM_DitherImageMagick(benchmark::State& state) {
    const Size s = kSizes[state.range(0)];
    const std::string convert =
        kxbench::findProgram({"/usr/bin/convert-im6.q16", "/usr/bin/convert"}, "convert");
    if (convert.empty()) {
        state.SkipWithError("ImageMagick is not installed (make bench installs it)");
        return;
    }
    const auto in = inputFile(s);
    const auto out = kxbench::benchDir() / "dither_imagemagick.rgba";
    const std::string size = std::to_string(s.width) + "x" + std::to_string(s.height);
    for (auto _ : state) {
        const int rc =
            kxbench::runProgram({convert, "-size", size, "-depth", "8", "rgba:" + in.string(), "-dither",
                                 "FloydSteinberg", "-monochrome", "rgba:" + out.string()});
        if (rc != 0) {
            state.SkipWithError("convert failed");
            return;
        }
    }
    state.SetLabel(size);
    state.SetItemsProcessed(state.iterations() * s.width * s.height);
}

BENCHMARK(BM_DitherOurs)->DenseRange(0, 1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);
BENCHMARK(BM_DitherOursWithFiles)
    ->DenseRange(0, 1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(5);
BENCHMARK(BM_DitherImageMagick)
    ->DenseRange(0, 1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
    return kxbench::runWithRatios(
        argc, argv,
        {{"BM_DitherOurs/0/iterations:10/real_time", "BM_DitherImageMagick/0/iterations:3/real_time",
          "dither 2000x2000: ImageMagick / ours in memory (target >= 20)"},
         {"BM_DitherOurs/1/iterations:10/real_time", "BM_DitherImageMagick/1/iterations:3/real_time",
          "dither 4000x3000: ImageMagick / ours in memory (target >= 20)"},
         {"BM_DitherOursWithFiles/0/iterations:5/real_time", "BM_DitherImageMagick/0/iterations:3/real_time",
          "dither 2000x2000: ImageMagick / ours with file I/O"},
         {"BM_DitherOursWithFiles/1/iterations:5/real_time", "BM_DitherImageMagick/1/iterations:3/real_time",
          "dither 4000x3000: ImageMagick / ours with file I/O"}});
}
