// kx-bench-deps: kx_canvas
// Reading a raster job: the G-code reader against a plain split of the same text into lines, the least
// any line-based reader has to do. A text this long is read in bands on up to half the cores (at
// least two), as the program reads it; the split runs on one thread. The reader's threads are
// reported beside the ratio.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "bench/peer_programs.h"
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

size_t splitLines(const std::string& text) {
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
    benchmark::DoNotOptimize(bytes);
    return lines;
}

// The path of the raster text, counted once by a plain reading of its words: a G0 or a G1 at power
// 0 moves (a move right after a move replaces it), and a run of burning G1 along a row is one line,
// since a cut that carries on in the same direction extends the one before.
size_t expectedElements(const std::string& text) {
    size_t elements = 0;
    enum { kNone, kMove, kLine } last = kNone;
    std::string_view rest(text);
    while (!rest.empty()) {
        const size_t end = rest.find('\n');
        const std::string_view line = rest.substr(0, end);
        rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
        const bool g0 = line.starts_with("G0");
        const bool g1 = line.starts_with("G1");
        if (!g0 && !g1) continue;
        const bool burns = g1 && line.substr(line.find('S') + 1) != "0";
        if (!burns && last != kMove) {
            ++elements;
            last = kMove;
        } else if (burns && last != kLine) {
            ++elements;
            last = kLine;
        }
    }
    return elements;
}

// The reader against the plain split, sides alternating, each reading checked: the split must see
// every line and the reader's path must hold the expected elements.
void BM_GCodeReaderVsLineSplit(benchmark::State& state) {
    const std::string& text = rasterGCode();
    const size_t lines = static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
    const size_t elements = expectedElements(text);
    std::optional<QPainterPath> path;
    size_t split = 0;
    kxbench::Side reader{[&] { path = kx::GCodeStringEx::toPathFromGCode(std::string_view(text)); },
                         [&] {
                             if (!path || size_t(path->elementCount()) != elements)
                                 throw std::runtime_error("reader's path holds " +
                                                          std::to_string(path ? path->elementCount() : -1) +
                                                          " elements, expected " + std::to_string(elements));
                         },
                         [&] { path.reset(); }};
    kxbench::Side plain{[&] { split = splitLines(text); },
                        [&] {
                            if (split != lines) throw std::runtime_error("the split missed lines");
                        }};
    const auto m = kxbench::compare(state, 9, reader, plain);
    if (m.ours > 0) kxbench::reportRatio("gcode-reader/line-split", m.peer / m.ours, ">= 0.3");
    state.SetBytesProcessed(int64_t(text.size()));
    state.counters["reader_MB_per_s"] = m.ours > 0 ? double(text.size()) / m.ours / 1e6 : 0;
    state.counters["reader_threads"] = kx::GCodeParser::bandThreads();
}
BENCHMARK(BM_GCodeReaderVsLineSplit)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    return kxbench::runWithRatios(argc, argv);
}
