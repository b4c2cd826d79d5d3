// kx-bench-deps: tq_image_core
// Our dither of a 4 MP picture against ImageMagick's Floyd-Steinberg monochrome as a user runs it
// (a process reading and writing raw RGBA files, with its own threads), and against the plain
// single-threaded loop of the same diffusion that the library's tests hold as their reference, which
// also gives the golden result every run of ours must match to the bit.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "bench/peer_programs.h"
#include "image_library/core/pixels.h"
#include "image_library/core/raster_ops.h"
#include "image_library/tests/plain_dither.h"

namespace {

struct Size {
    uint32_t width, height;
    const char* name;
};
// A benchmark's argument is an index into this table, and testCase keeps one cached case per
// entry, so a new size needs a larger cache there and a wider argument range below. The names must
// differ, since they keep the input files and ratio lines apart.
constexpr Size kSizes[] = {{2000, 2000, "4MP"}, {4000, 3000, "12MP"}};

// A photograph-like picture: smooth gradients with ripples, opaque.
std::vector<uint8_t> photo(Size s) {
    std::vector<uint8_t> px(static_cast<size_t>(s.width) * s.height * 4);
    for (uint32_t y = 0; y < s.height; ++y) {
        for (uint32_t x = 0; x < s.width; ++x) {
            // The waves add at most 120 either way, so v stays between 7.5 and 247.5. At x = 0, y
            // = 0 it is 127.5, which rounds to g = 128 and gives the pixel 128, 124, 213, 255.
            const double v =
                127.5 + 80.0 * std::sin(x * 0.013) * std::cos(y * 0.021) + 40.0 * std::sin((x + y) * 0.002);
            const uint8_t g = static_cast<uint8_t>(std::lround(std::clamp(v, 0.0, 255.0)));
            uint8_t* p = px.data() + (static_cast<size_t>(y) * s.width + x) * 4;
            p[0] = g;
            p[1] = static_cast<uint8_t>(g / 2 + 60);
            p[2] = static_cast<uint8_t>(255 - g / 3);
            p[3] = 255;
        }
    }
    return px;
}

struct Case {
    Size size;
    std::vector<uint8_t> input;
    std::vector<uint8_t> golden;
    std::filesystem::path inputFile;
};

// Builds a case on first use and keeps it for the whole process, so the picture and its golden are
// made once per size and the returned reference stays valid. An empty input marks a case not built
// yet.
const Case& testCase(int index) {
    static Case cases[2];
    Case& c = cases[index];
    if (c.input.empty()) {
        c.size = kSizes[index];
        c.input = photo(c.size);
        c.golden = c.input;
        std::vector<float> errors;
        // The settings must equal those in oursSide, or checkSame would reject every run of ours.
        tq::reference::plainDither(c.golden, c.size.width, c.size.height, 0.0f, 0.0f, false, 8, errors);
        c.inputFile = kxbench::benchDir() / (std::string("dither_") + c.size.name + ".rgba");
        kxbench::writeFile(c.inputFile, c.input.data(), c.input.size());
    }
    return c;
}

// Throws on a mismatch instead of returning a result; the sizes are compared first, so the hashes
// are only taken over equal lengths.
void checkSame(const std::vector<uint8_t>& out, const std::vector<uint8_t>& golden, const char* what) {
    if (out.size() != golden.size() ||
        kxbench::hashBytes(out.data(), out.size()) != kxbench::hashBytes(golden.data(), golden.size()))
        throw std::runtime_error(std::string(what) + ": output differs from the plain loop's");
}

// As a call runs in the library: the host copies the pixels into the record it hands over, and the
// dither works in that buffer.
kxbench::Side oursSide(const Case& c, std::vector<uint8_t>& record) {
    // Both functions hold references, so the case and the record must outlive the returned Side.
    // The dither overwrites the record, so each run copies the input in again; without that, a
    // second run would dither its own output. After the first run the resize changes nothing.
    return {[&c, &record] {
                record.resize(c.input.size());
                std::memcpy(record.data(), c.input.data(), c.input.size());
                tq::bitmapDitherInPlace(record, c.size.width, c.size.height, 0.0f, 0.0f, false, 8, 1.0f);
            },
            [&c, &record] { checkSame(record, c.golden, "ours"); }};
}

void BM_DitherVsImageMagick(benchmark::State& state) {
    const Case& c = testCase(static_cast<int>(state.range(0)));
    const std::string convert =
        kxbench::findProgram({"/usr/bin/convert-im6.q16", "/usr/bin/convert"}, "convert");
    if (convert.empty()) {
        state.SkipWithError("ImageMagick is not installed (make bench installs it)");
        return;
    }
    const auto out = kxbench::benchDir() / "dither_imagemagick.rgba";
    const std::string size = std::to_string(c.size.width) + "x" + std::to_string(c.size.height);
    std::vector<uint8_t> record;
    // The raw file has no header, so convert learns the dimensions and sample depth from its
    // arguments, for example 2000x2000 and 8.
    kxbench::Side peer{[&] {
                           if (kxbench::runProgram(
                                   {convert, "-size", size, "-depth", "8", "rgba:" + c.inputFile.string(),
                                    "-dither", "FloydSteinberg", "-monochrome", "rgba:" + out.string()}) != 0)
                               throw std::runtime_error("convert failed");
                       },
                       [&] {
                           const auto bytes = kxbench::readFile(out);
                           // Raw RGBA in and out have equal length: 2000 x 2000 x 4 = 16,000,000
                           // bytes for the 4MP picture.
                           if (bytes.size() != c.input.size())
                               throw std::runtime_error("convert wrote the wrong size");
                           // Convert's picture is not held against the golden; this only tests
                           // that red is 0 or 255 and that blue equals it.
                           for (size_t i = 0; i < bytes.size(); i += 4)
                               if ((bytes[i] != 0 && bytes[i] != 255) || bytes[i] != bytes[i + 2])
                                   throw std::runtime_error("convert's output is not black and white");
                       },
                       [&] { std::filesystem::remove(out); }};
    const auto m = kxbench::compare(state, 7, oursSide(c, record), peer);
    // The guard avoids dividing by zero. The ratio is the peer's time over ours, so 600 ms against
    // 20 ms gives 30 and just meets the target.
    if (m.ours > 0)
        kxbench::reportRatio(std::string("dither-") + c.size.name + "-imagemagick/ours", m.peer / m.ours,
                             ">= 30", "ImageMagick's time holds its process start and file I/O");
    state.SetLabel(size);
}

void BM_DitherVsPlainLoop(benchmark::State& state) {
    const Case& c = testCase(static_cast<int>(state.range(0)));
    std::vector<uint8_t> record;
    std::vector<uint8_t> plain;
    std::vector<float> errors;
    kxbench::Side peer{[&] {
                           // The copy belongs to the run because the loop works in place, and it
                           // matches the copy ours makes.
                           plain = c.input;
                           tq::reference::plainDither(plain, c.size.width, c.size.height, 0.0f, 0.0f, false,
                                                      8, errors);
                       },
                       [&] { checkSame(plain, c.golden, "plain loop"); }};
    const auto m = kxbench::compare(state, 9, oursSide(c, record), peer);
    if (m.ours > 0)
        kxbench::reportRatio(std::string("dither-") + c.size.name + "-plain-loop/ours", m.peer / m.ours,
                             "none",
                             "a single-threaded loop of the same diffusion, for judging the figure above");
    state.SetLabel(std::to_string(c.size.width) + "x" + std::to_string(c.size.height));
}

// Only the 4MP picture runs against ImageMagick, while the plain loop gets both sizes. Manual time
// makes the library report the time handed to it rather than its own clock's, and one iteration
// stops it from choosing a count itself.
BENCHMARK(BM_DitherVsImageMagick)->Arg(0)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DitherVsPlainLoop)
    ->DenseRange(0, 1)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

// The BENCHMARK lines register themselves before main starts, so nothing is listed here.
int main(int argc, char** argv) {
    return kxbench::runWithRatios(argc, argv);
}
