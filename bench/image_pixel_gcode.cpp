// kx-bench-deps: tq_image_core
// The converter's output rate against a plain write of the same number of bytes, side by side: both
// write a fresh file in the same private folder (the old files are deleted before each run, so
// neither side pays for truncating the other run's pages), the sides alternate, and the medians are
// compared. The input is a dithered picture, which is what raster jobs mostly hand the converter.
// Every file the converter writes must match, in size and hash, the text of the one-step writer.
#include <cmath>
#include <cstdio>

#include "bench/peer_programs.h"
#include "image_library/core/pixel_gcode_converter.h"
#include "image_library/core/raster_ops.h"

namespace {

struct Size {
    uint32_t width, height;
    const char* name;
};
constexpr Size kSizes[] = {{2000, 2000, "4MP"}, {4000, 3000, "12MP"}};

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

struct Case {
    std::vector<uint8_t> pixels;
    uint64_t goldenSize = 0;
    uint64_t goldenHash = 0;
};

// Counts and hashes the text as it comes, so the golden needs no memory of its own.
class HashSink : public tq::GcodeSink {
public:
    void written() override {
        if (buffer_.size() < (1u << 16)) return;
        take();
    }
    void take() {
        hash = kxbench::hashBytes(buffer_.data(), buffer_.size(), hash);
        size += buffer_.size();
        buffer_.clear();
    }
    uint64_t hash = 14695981039346656037ull;
    uint64_t size = 0;
};

const Case& testCase(int index) {
    static Case cases[2];
    Case& c = cases[index];
    if (c.pixels.empty()) {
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
        c.pixels = tq::bitmapDither(photo, s.width, s.height, 0.0f, 0.0f, false, 8, 1.0f);
        HashSink sink;
        tq::writePixelGcode(c.pixels, params(s), sink);
        sink.take();
        c.goldenSize = sink.size;
        c.goldenHash = sink.hash;
    }
    return c;
}

void BM_PixelGcodeVsPlainWrite(benchmark::State& state) {
    const int index = static_cast<int>(state.range(0));
    const Size s = kSizes[index];
    const Case& c = testCase(index);
    const auto oursFile = kxbench::benchDir() / "pixel_gcode_ours.nc";
    const auto plainFile = kxbench::benchDir() / "pixel_gcode_plain.nc";
    auto removeBoth = [&] {
        std::filesystem::remove(oursFile);
        std::filesystem::remove(plainFile);
    };
    kxbench::Side ours{[&] {
                           if (tq::imagePixel2GCode(c.pixels, params(s), oursFile.string()) != 32)
                               throw std::runtime_error("conversion failed");
                       },
                       [&] {
                           const auto bytes = kxbench::readFile(oursFile);
                           if (bytes.size() != c.goldenSize ||
                               kxbench::hashBytes(bytes.data(), bytes.size()) != c.goldenHash)
                               throw std::runtime_error("the converter's file differs from the golden text");
                       },
                       removeBoth};
    // The same number of bytes written in 64 KiB blocks through stdio, as fast as a file gets written.
    const std::vector<char> block(1 << 16, 'G');
    kxbench::Side plain{[&] {
                            std::FILE* f = std::fopen(plainFile.c_str(), "wb");
                            if (!f) throw std::runtime_error("cannot create the plain file");
                            uint64_t left = c.goldenSize;
                            while (left > 0) {
                                const size_t n = static_cast<size_t>(std::min<uint64_t>(left, block.size()));
                                std::fwrite(block.data(), 1, n, f);
                                left -= n;
                            }
                            if (std::fclose(f) != 0) throw std::runtime_error("plain write failed");
                        },
                        [&] {
                            if (std::filesystem::file_size(plainFile) != c.goldenSize)
                                throw std::runtime_error("plain file has the wrong size");
                        },
                        removeBoth};
    const auto m = kxbench::compare(state, 9, ours, plain);
    // Rates of the same bytes: the converter's share of the plain write's rate.
    if (m.ours > 0)
        kxbench::reportRatio(std::string("pixel-gcode-") + s.name + "-converter/plain-write", m.peer / m.ours,
                             ">= 0.5");
    state.SetBytesProcessed(static_cast<int64_t>(c.goldenSize));
    state.SetLabel(std::to_string(s.width) + "x" + std::to_string(s.height) + " " +
                   std::to_string(c.goldenSize >> 20) + " MiB");
}

BENCHMARK(BM_PixelGcodeVsPlainWrite)
    ->DenseRange(0, 1)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    return kxbench::runWithRatios(argc, argv);
}
