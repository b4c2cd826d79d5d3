// kx-bench-deps: kx_image_tools
// The grey, seal and black-and-white filters on a 4 MP picture: the rows spread over the filter's
// workers against the same per-pixel programs in one plain loop on one thread. Both sides get the
// same picture in memory and answer a new picture; their outputs are compared before any time is
// taken. Each round runs both sides, alternating which goes first, and the medians are compared.
#include <benchmark/benchmark.h>

#include <QImage>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "image_tools/filter/filter_programs.h"

namespace {

using kx::FilterPrograms::Program;

constexpr int kWidth = 2448;
constexpr int kHeight = 1632;  // 4 MP, a common camera size

// A photograph-like picture: smooth gradients with ripples and a transparent corner.
const QImage& photo() {
    static const QImage image = [] {
        QImage img(kWidth, kHeight, QImage::Format_RGBA8888);
        for (int y = 0; y < kHeight; ++y) {
            uchar* row = img.scanLine(y);
            for (int x = 0; x < kWidth; ++x) {
                const double v = 127.5 + 80.0 * std::sin(x * 0.013) * std::cos(y * 0.021) +
                                 40.0 * std::sin((x + y) * 0.002);
                const auto g = uchar(std::lround(std::clamp(v, 0.0, 255.0)));
                row[x * 4] = g;
                row[x * 4 + 1] = uchar(g / 2 + 60);
                row[x * 4 + 2] = uchar(255 - g / 3);
                row[x * 4 + 3] = x < 200 && y < 200 ? 0 : 255;
            }
        }
        return img;
    }();
    return image;
}

kx::FilterPrograms::Uniforms uniformsFor(Program program) {
    if (program == Program::gray) return kx::FilterPrograms::grayUniforms(kWidth, kHeight, false, 0.2, 0.05);
    return kx::FilterPrograms::thresholdUniforms(kWidth, kHeight, false, 128);
}

const char* nameOf(Program program) {
    switch (program) {
        case Program::gray:
            return "gray";
        case Program::seal:
            return "seal";
        case Program::bw:
            return "bw";
    }
    return "";
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

std::map<std::string, double> gRatios;

// One iteration = one round of both sides; the reported time is ours.
void BM_FilterRowsParallelVsPlainLoop(benchmark::State& state) {
    const auto program = static_cast<Program>(state.range(0));
    const auto u = uniformsFor(program);
    const QImage& input = photo();
    if (kx::FilterPrograms::runParallel(program, u, input) !=
        kx::FilterPrograms::runSingleThreaded(program, u, input)) {
        state.SkipWithError("the two sides disagree");
        return;
    }
    std::vector<double> ours;
    std::vector<double> plain;
    bool oursFirst = true;
    using Clock = std::chrono::steady_clock;
    for (auto _ : state) {
        for (int side = 0; side < 2; ++side) {
            const bool runOurs = (side == 0) == oursFirst;
            const auto start = Clock::now();
            QImage out = runOurs ? kx::FilterPrograms::runParallel(program, u, input)
                                 : kx::FilterPrograms::runSingleThreaded(program, u, input);
            benchmark::DoNotOptimize(out.constBits());
            const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
            (runOurs ? ours : plain).push_back(seconds);
        }
        oursFirst = !oursFirst;
        state.SetIterationTime(ours.back());
    }
    state.counters["ours_ms"] = median(ours) * 1e3;
    state.counters["plain_ms"] = median(plain) * 1e3;
    state.SetLabel(std::string(nameOf(program)) + " " + std::to_string(kWidth) + "x" +
                   std::to_string(kHeight));
    gRatios[std::string("filter_") + nameOf(program) + "_4mp"] = median(plain) / median(ours);
}

BENCHMARK(BM_FilterRowsParallelVsPlainLoop)
    ->DenseRange(0, 2)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(15);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Parallel rows against one thread: the target assumes a few free cores of a shared machine.
    for (const auto& [name, value] : gRatios)
        std::printf("ratio %s %.2f (target >= 3)\n", name.c_str(), value);
    return 0;
}
