// kx-bench-deps: tq_image_core
// Outline tracing against potrace on the same bitmap, side by side. potrace reads a PBM file and
// writes SVG; ours traces the RGBA pixels in memory into path text (span 0, every polyline kept).
#include <cmath>
#include <cstdio>

#include "bench/peer_programs.h"
#include "image_library/core/outline_tracer.h"

namespace {

struct Size {
    uint32_t width, height;
};
constexpr Size kSizes[] = {{2000, 2000}, {4000, 3000}};

// Shapes like rendered text and clip art: rings and discs of many sizes on a grid.
bool inside(uint32_t x, uint32_t y) {
    const uint32_t cell = 97;
    const double cx = (x / cell) * cell + cell / 2.0;
    const double cy = (y / cell) * cell + cell / 2.0;
    const double r = 12.0 + ((x / cell) * 7 + (y / cell) * 13) % 30;
    const double d = std::hypot(x - cx, y - cy);
    return d < r && ((x / cell + y / cell) % 3 == 0 || d > r * 0.55);
}

const std::vector<uint8_t>& picture(int index) {
    static std::vector<uint8_t> cache[2];
    std::vector<uint8_t>& px = cache[index];
    if (px.empty()) {
        const Size s = kSizes[index];
        px.assign(static_cast<size_t>(s.width) * s.height * 4, 0);
        for (uint32_t y = 0; y < s.height; ++y)
            for (uint32_t x = 0; x < s.width; ++x)
                if (inside(x, y)) px[(static_cast<size_t>(y) * s.width + x) * 4 + 3] = 255;
    }
    return px;
}

std::filesystem::path pbmFile(int index) {
    const Size s = kSizes[index];
    const auto path = kxbench::benchDir() /
                      ("outline_" + std::to_string(s.width) + "x" + std::to_string(s.height) + ".pbm");
    if (std::filesystem::exists(path)) return path;
    std::string data = "P4\n" + std::to_string(s.width) + " " + std::to_string(s.height) + "\n";
    const size_t rowBytes = (s.width + 7) / 8;
    for (uint32_t y = 0; y < s.height; ++y) {
        std::string row(rowBytes, '\0');
        for (uint32_t x = 0; x < s.width; ++x)
            if (inside(x, y)) row[x / 8] = static_cast<char>(row[x / 8] | (0x80 >> (x % 8)));
        data += row;
    }
    kxbench::writeFile(path, data.data(), data.size());
    return path;
}

void BM_OutlineOurs(benchmark::State& state) {
    const int index = static_cast<int>(state.range(0));
    const Size s = kSizes[index];
    const auto& px = picture(index);
    size_t length = 0;
    for (auto _ : state) {
        const std::string text = tq::bitmapOutline(px, 0, 1000, s.width, s.height, 0, false);
        length = text.size();
        benchmark::DoNotOptimize(text.data());
    }
    state.SetLabel(std::to_string(s.width) + "x" + std::to_string(s.height) + " path " +
                   std::to_string(length >> 10) + " KiB");
    state.SetItemsProcessed(state.iterations() * s.width * s.height);
}

void BM_OutlinePotrace(benchmark::State& state) {
    const int index = static_cast<int>(state.range(0));
    const Size s = kSizes[index];
    const std::string potrace = kxbench::findProgram({"/usr/bin/potrace"}, "potrace");
    if (potrace.empty()) {
        state.SkipWithError("potrace is not installed (make bench installs it)");
        return;
    }
    const auto in = pbmFile(index);
    const auto out = kxbench::benchDir() / "outline_potrace.svg";
    for (auto _ : state) {
        if (kxbench::runProgram({potrace, "-b", "svg", "-o", out.string(), in.string()}) != 0) {
            state.SkipWithError("potrace failed");
            return;
        }
    }
    state.SetLabel(std::to_string(s.width) + "x" + std::to_string(s.height));
    state.SetItemsProcessed(state.iterations() * s.width * s.height);
}

BENCHMARK(BM_OutlineOurs)->DenseRange(0, 1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_OutlinePotrace)->DenseRange(0, 1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
    return kxbench::runWithRatios(
        argc, argv,
        {{"BM_OutlineOurs/0/iterations:5/real_time", "BM_OutlinePotrace/0/iterations:3/real_time",
          "outline 2000x2000: potrace time / ours"},
         {"BM_OutlineOurs/1/iterations:5/real_time", "BM_OutlinePotrace/1/iterations:3/real_time",
          "outline 4000x3000: potrace time / ours"}});
}
