// kx-bench-deps: tq_image_core
// Outline tracing against potrace on the same bitmap, side by side, sides alternating. Like with like
// as far as potrace allows: it runs with corners only (-a 0) and without curve optimisation (-n), so
// it too outputs polygons; what still differs is said on the ratio line: potrace is a process that
// reads a PBM file and writes SVG, ours traces the RGBA pixels in memory into path text.
#include <algorithm>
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

void BM_OutlineVsPotrace(benchmark::State& state) {
    const int index = static_cast<int>(state.range(0));
    const Size s = kSizes[index];
    const std::string potrace = kxbench::findProgram({"/usr/bin/potrace"}, "potrace");
    if (potrace.empty()) {
        state.SkipWithError("potrace is not installed (make bench installs it)");
        return;
    }
    const auto& px = picture(index);
    const auto in = pbmFile(index);
    const auto out = kxbench::benchDir() / "outline_potrace.svg";
    // Ours is checked against its own first tracing and must hold one sub-path per shape at least.
    const std::string golden = tq::bitmapOutline(px, 0, 1000, s.width, s.height, 0, false);
    const size_t shapes = static_cast<size_t>(std::count(golden.begin(), golden.end(), 'M'));
    std::string text;
    kxbench::Side ours{[&] { text = tq::bitmapOutline(px, 0, 1000, s.width, s.height, 0, false); },
                       [&] {
                           if (text.size() != golden.size() ||
                               kxbench::hashBytes(text.data(), text.size()) !=
                                   kxbench::hashBytes(golden.data(), golden.size()) ||
                               shapes < (s.width / 97) * (s.height / 97))
                               throw std::runtime_error("our outline changed between runs");
                       }};
    kxbench::Side peer{[&] {
                           if (kxbench::runProgram({potrace, "-b", "svg", "-a", "0", "-n", "-o", out.string(),
                                                    in.string()}) != 0)
                               throw std::runtime_error("potrace failed");
                       },
                       [&] {
                           const auto bytes = kxbench::readFile(out);
                           const std::string svg(bytes.begin(), bytes.end());
                           if (svg.find("<path") == std::string::npos)
                               throw std::runtime_error("potrace wrote no path");
                       },
                       [&] { std::filesystem::remove(out); }};
    const auto m = kxbench::compare(state, 5, ours, peer);
    if (m.ours > 0)
        kxbench::reportRatio(
            "outline-" + std::to_string(s.width) + "x" + std::to_string(s.height) + "-potrace/ours",
            m.peer / m.ours, "none",
            "potrace: polygons (-a 0 -n), own process, PBM file in, SVG file out; ours: "
            "polylines, in memory");
    state.SetLabel(std::to_string(s.width) + "x" + std::to_string(s.height) + " path " +
                   std::to_string(golden.size() >> 10) + " KiB");
}

BENCHMARK(BM_OutlineVsPotrace)
    ->DenseRange(0, 1)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    return kxbench::runWithRatios(argc, argv);
}
