// kx-bench-deps: kx_canvas
// Reading a raster job: the G-code reader against a plain split of the same text into lines, the least
// any line-based reader has to do. Run with --benchmark_counters_tabular=true; the ratio of the two
// bytes_per_second is the reader's cost over a bare scan.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <string_view>

#include "canvas/vector/gcode_parser.h"

namespace {

// About 50 MB of engraver raster output as image converters write it: one G1 a pixel at 0.1 mm, the
// power following the picture's grey (here a shaded disc with rings and a square hole on a white
// ground) and S0 over white, a G0 back to the start of every row.
const std::string& rasterGCode() {
    static const std::string text = [] {
        std::string out = "G90\nG21\nM4\n";
        out.reserve(52u << 20);
        char line[64];
        constexpr int columns = 600;
        for (int row = 0; out.size() < (50u << 20); ++row) {
            std::snprintf(line, sizeof line, "G0X0Y%.1f\n", row * 0.1);
            out += line;
            const double y = (row % 600) - 300.0;
            for (int col = 1; col <= columns; ++col) {
                const double x = col - 300.0;
                const double r = std::sqrt(x * x + y * y);
                int power = 0;
                if (r < 280 && !(std::fabs(x) < 60 && std::fabs(y) < 60))
                    power = 1 + int(500 + 400 * std::sin(r / 9.0)) / 10 * 10;
                std::snprintf(line, sizeof line, "G1X%.1fS%d\n", col * 0.1, power);
                out += line;
            }
        }
        out += "M5\n";
        return out;
    }();
    return text;
}

void BM_GCodeReaderRaster(benchmark::State& state) {
    const std::string& text = rasterGCode();
    for (auto _ : state) {
        auto path = kx::GCodeStringEx::toPathFromGCode(std::string_view(text));
        benchmark::DoNotOptimize(path);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_GCodeReaderRaster)->Unit(benchmark::kMillisecond);

void BM_PlainLineSplit(benchmark::State& state) {
    const std::string& text = rasterGCode();
    for (auto _ : state) {
        std::string_view rest(text);
        size_t lines = 0;
        size_t bytes = 0;
        while (!rest.empty()) {
            const size_t end = rest.find('\n');
            const std::string_view line = rest.substr(0, end);
            bytes += line.size();
            ++lines;
            rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
        }
        benchmark::DoNotOptimize(lines);
        benchmark::DoNotOptimize(bytes);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_PlainLineSplit)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
