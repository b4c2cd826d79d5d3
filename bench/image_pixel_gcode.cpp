// kx-bench-deps: tq_image_core
// The converter's output rate against a plain write of the same number of bytes to the same folder,
// side by side. The input is a dithered picture, which is what raster jobs mostly hand it.
#include <cmath>
#include <cstdio>

#include "bench/peer_programs.h"
#include "image_library/core/pixel_gcode_converter.h"
#include "image_library/core/raster_ops.h"

namespace {

struct Size {
    uint32_t width, height;
};
constexpr Size kSizes[] = {{2000, 2000}, {4000, 3000}};

const std::vector<uint8_t>& dithered(int index) {
    static std::vector<uint8_t> cache[2];
    std::vector<uint8_t>& px = cache[index];
    if (px.empty()) {
        const Size s = kSizes[index];
        std::vector<uint8_t> photo(static_cast<size_t>(s.width) * s.height * 4);
        for (uint32_t y = 0; y < s.height; ++y) {
            for (uint32_t x = 0; x < s.width; ++x) {
                const double v = 127.5 + 120.0 * std::sin(x * 0.011) * std::cos(y * 0.017);
                uint8_t* p = photo.data() + (static_cast<size_t>(y) * s.width + x) * 4;
                p[0] = p[1] = p[2] = static_cast<uint8_t>(std::lround(v));
                p[3] = 255;
            }
        }
        px = tq::bitmapDither(photo, s.width, s.height, 0.0f, 0.0f, false, 8, 1.0f);
    }
    return px;
}

tq::PixelGcodeParams params(Size s) {
    tq::PixelGcodeParams p;
    p.width = s.width;
    p.height = s.height;
    p.power = 1000;
    p.speed = 200600;
    p.resolution = 10.0f;
    p.heightMm = 400.0f;
    return p;
}

std::map<int, uintmax_t> g_outputBytes;

void BM_PixelGcode(benchmark::State& state) {
    const int index = static_cast<int>(state.range(0));
    const Size s = kSizes[index];
    const auto& px = dithered(index);
    const auto out = kxbench::benchDir() / "pixel_gcode_ours.nc";
    for (auto _ : state) {
        if (tq::imagePixel2GCode(px, params(s), out.string()) != 32) state.SkipWithError("conversion failed");
    }
    const uintmax_t bytes = std::filesystem::file_size(out);
    g_outputBytes[index] = bytes;
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
    state.SetLabel(std::to_string(s.width) + "x" + std::to_string(s.height) + " " +
                   std::to_string(bytes >> 20) + " MiB");
}

// The same number of bytes written in 64 KiB blocks through stdio, as fast as a file gets written.
void BM_PlainWrite(benchmark::State& state) {
    const int index = static_cast<int>(state.range(0));
    if (!g_outputBytes.count(index)) {
        state.SkipWithError("run with BM_PixelGcode first");
        return;
    }
    const uintmax_t bytes = g_outputBytes[index];
    const auto out = kxbench::benchDir() / "pixel_gcode_plain.nc";
    const std::vector<char> block(1 << 16, 'G');
    for (auto _ : state) {
        std::FILE* f = std::fopen(out.c_str(), "wb");
        uintmax_t left = bytes;
        while (left > 0) {
            const size_t n = static_cast<size_t>(std::min<uintmax_t>(left, block.size()));
            std::fwrite(block.data(), 1, n, f);
            left -= n;
        }
        std::fclose(f);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}

BENCHMARK(BM_PixelGcode)->DenseRange(0, 1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_PlainWrite)->DenseRange(0, 1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
    // Here the ratio is plain write time / converter time: the converter's share of the plain rate.
    return kxbench::runWithRatios(
        argc, argv,
        {{"BM_PixelGcode/0/iterations:3/real_time", "BM_PlainWrite/0/iterations:3/real_time",
          "G-code 2000x2000: converter rate / plain write rate (target >= 0.50)"},
         {"BM_PixelGcode/1/iterations:3/real_time", "BM_PlainWrite/1/iterations:3/real_time",
          "G-code 4000x3000: converter rate / plain write rate (target >= 0.50)"}});
}
