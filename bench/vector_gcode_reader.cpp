// kx-bench-deps: kx_canvas
// Reading a raster job and a drawn (outline) job: the G-code reader against a plain split of the same
// text into lines, the least any line-based reader has to do. A text this long is read in bands on up
// to half the cores (at least two), as the program reads it; the split runs on one thread. The
// reader's threads are reported beside the ratio.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <numbers>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "bench/large_drawings.h"
#include "bench/peer_programs.h"
#include "canvas/vector/gcode_parser.h"

namespace {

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

// The split as a side of a comparison, checked to have seen every line of the text.
kxbench::Side splitSide(const std::string& text) {
    const size_t lines = static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
    return {[&text, lines] {
        if (splitLines(text) != lines) throw std::runtime_error("the split missed lines");
    }};
}

void checkElements(const std::optional<QPainterPath>& path, size_t expected) {
    if (!path || size_t(path->elementCount()) != expected)
        throw std::runtime_error("reader's path holds " + std::to_string(path ? path->elementCount() : -1) +
                                 " elements, expected " + std::to_string(expected));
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
    const std::string& text = kxbench::rasterGCode();
    const size_t elements = expectedElements(text);
    std::optional<QPainterPath> path;
    kxbench::Side reader{[&] { path = kx::GCodeStringEx::toPathFromGCode(std::string_view(text)); },
                         [&] { checkElements(path, elements); }, [&] { path.reset(); }};
    const kxbench::Side plain = splitSide(text);
    const auto m = kxbench::compare(state, 9, reader, plain);
    if (m.ours > 0) kxbench::reportRatio("gcode-reader/line-split", m.peer / m.ours, ">= 0.3");
    state.SetBytesProcessed(int64_t(text.size()));
    state.counters["reader_MB_per_s"] = m.ours > 0 ? double(text.size()) / m.ours / 1e6 : 0;
    state.counters["reader_threads"] = kx::GCodeParser::bandThreads();
}
BENCHMARK(BM_GCodeReaderVsLineSplit)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// About 50 MB of an outline job as a text or a traced drawing gives: many small closed contours
// (glyph-sized, 0.6 to 3 mm across, 10 to 60 cuts each) over a 400 mm bed, each started by a G0 and
// cut with G1 at three decimals, the power given on a contour's first cut. No cut carries on in the
// direction of the one before, so every cut is an element of its own.
struct DrawnJob {
    std::string text;
    size_t elements = 0;
    int64_t lastX = 0;  // the last point, in thousandths of a millimetre
    int64_t lastY = 0;
};

const DrawnJob& drawnGCode() {
    static const DrawnJob job = [] {
        DrawnJob out;
        out.text = "G90\nG21\nM4\n";
        out.text.reserve(52u << 20);
        std::mt19937 rng(39);
        std::uniform_real_distribution<double> unit(0, 1);
        char line[64];
        std::vector<std::pair<int64_t, int64_t>> contour;
        // A turn between two cuts well away from straight, so that no rounding makes them one line.
        auto turns = [](std::pair<int64_t, int64_t> a, std::pair<int64_t, int64_t> b,
                        std::pair<int64_t, int64_t> c) {
            const int64_t ux = b.first - a.first, uy = b.second - a.second;
            const int64_t vx = c.first - b.first, vy = c.second - b.second;
            const double cross = double(ux) * double(vy) - double(uy) * double(vx);
            const double lengths = std::hypot(double(ux), double(uy)) * std::hypot(double(vx), double(vy));
            return std::fabs(cross) > 0.02 * lengths;
        };
        for (int shape = 0; out.text.size() < (50u << 20); ++shape) {
            const double cx = 5 + (shape * 7 % 3900) * 0.1;
            const double cy = 5 + (shape / 557 % 3900) * 0.1;
            const double radius = 0.3 + 1.2 * unit(rng);
            const int cuts = 10 + int(rng() % 51);
            const double phase = unit(rng) * 2 * std::numbers::pi;
            const double wobble = 0.1 + 0.2 * unit(rng);
            contour.clear();
            for (int k = 0; k < cuts; ++k) {
                const double a = 2 * std::numbers::pi * k / cuts;
                const double r = radius * (1 + wobble * std::sin(3 * a + phase));
                const std::pair<int64_t, int64_t> p{std::llround((cx + r * std::cos(a)) * 1000),
                                                    std::llround((cy + r * std::sin(a)) * 1000)};
                if (contour.size() >= 2 && !turns(contour[contour.size() - 2], contour.back(), p)) continue;
                contour.push_back(p);
            }
            // Closed: the last cut ends on the first point; the turns into and out of it must hold too.
            while (contour.size() >= 4 && !(turns(contour[contour.size() - 2], contour.back(), contour[0]) &&
                                            turns(contour.back(), contour[0], contour[1])))
                contour.pop_back();
            if (contour.size() < 4) continue;
            auto put = [&](const char* format, const std::pair<int64_t, int64_t>& p, int power = 0) {
                std::snprintf(line, sizeof line, format, double(p.first) / 1000, double(p.second) / 1000,
                              power);
                out.text += line;
            };
            put("G0X%.3fY%.3f\n", contour[0]);
            put("G1X%.3fY%.3fS%d\n", contour[1], 200 + int(rng() % 80) * 10);
            for (size_t k = 2; k < contour.size(); ++k) put("G1X%.3fY%.3f\n", contour[k]);
            put("G1X%.3fY%.3f\n", contour[0]);
            out.elements += 1 + contour.size();  // the move, then one line a cut
            out.lastX = contour[0].first;
            out.lastY = contour[0].second;
        }
        out.text += "M5\n";
        return out;
    }();
    return job;
}

// The reader against the plain split on the drawn job, as above, reported as the reader's time over
// the split's.
void BM_DrawnGCodeReaderVsLineSplit(benchmark::State& state) {
    const DrawnJob& job = drawnGCode();
    const std::string& text = job.text;
    const double lastX = double(job.lastX) / 1000 * kx::VectorUnits::dpFromMm(1);
    const double lastY = double(job.lastY) / 1000 * kx::VectorUnits::dpFromMm(1);
    std::optional<QPainterPath> path;
    kxbench::Side reader{
        [&] { path = kx::GCodeStringEx::toPathFromGCode(std::string_view(text)); },
        [&] {
            checkElements(path, job.elements);
            const auto last = path->elementAt(path->elementCount() - 1);
            if (!last.isLineTo() || std::fabs(last.x - lastX) > 1e-9 || std::fabs(last.y - lastY) > 1e-9)
                throw std::runtime_error("reader's path ends elsewhere");
        },
        [&] { path.reset(); }};
    const kxbench::Side plain = splitSide(text);
    const auto m = kxbench::compare(state, 9, reader, plain);
    if (m.peer > 0) kxbench::reportRatio("gcode-reader-drawn/line-split", m.ours / m.peer, "<= 5");
    // Beside it, the least that any reader handing back this path pays: writing, for the first time,
    // the pages its elements fill, against the same split. Where the system is slow to hand out
    // memory (a loaded virtual machine), this and not the reading sets how near the split it can come.
    kxbench::Side firstWrite{[&] {
        const size_t bytes = job.elements * sizeof(QPainterPath::Element);
        char* pages = static_cast<char*>(std::malloc(bytes));
        if (!pages) throw std::bad_alloc();
        for (size_t k = 0; k < bytes; k += 4096) pages[k] = 1;
        benchmark::DoNotOptimize(pages);
        std::free(pages);
    }};
    if (m.peer > 0) {
        const auto least = kxbench::alternate(9, firstWrite, plain);
        state.counters["first_write_of_path_ms"] = least.ours * 1e3;
        state.counters["first_write_over_split"] = least.ours / least.peer;
    }
    state.SetBytesProcessed(int64_t(text.size()));
    state.counters["reader_MB_per_s"] = m.ours > 0 ? double(text.size()) / m.ours / 1e6 : 0;
    state.counters["reader_threads"] = kx::GCodeParser::bandThreads();
    state.counters["elements"] = double(job.elements);
}
BENCHMARK(BM_DrawnGCodeReaderVsLineSplit)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    return kxbench::runWithRatios(argc, argv);
}
