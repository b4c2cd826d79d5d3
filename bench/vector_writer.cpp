// kx-bench-deps: kx_canvas
// The G-code writer on outlines of growing size: the time per curve segment should stay flat
// (the fitted complexity reads O(N)).
#include <benchmark/benchmark.h>

#include <QPainterPath>
#include <cmath>
#include <vector>

#include "canvas/vector/gcode_write_handle.h"
#include "canvas/vector/vector_path_ex.h"

namespace {

// A wavy outline of `segments` cubic segments, each about 6 logical pixels (1 mm) long.
QPainterPath curvePath(int segments) {
    QPainterPath path;
    path.moveTo(0, 0);
    for (int k = 0; k < segments; ++k) {
        const double x = (k % 100) * 6.0;
        const double y = (k / 100) * 8.0;
        const double bend = (k % 2 ? 2.0 : -2.0);
        path.cubicTo(x + 2, y + bend, x + 4, y - bend, x + 6, y);
    }
    return path;
}

void BM_GCodeWriterCurves(benchmark::State& state) {
    const std::vector<QPainterPath> paths{curvePath(int(state.range(0)))};
    for (auto _ : state) {
        kx::GCodeWriteHandle handle;
        auto text = kx::VectorListPathEx::toGCodeString(paths, handle, QString(), 1000, 1200);
        benchmark::DoNotOptimize(text);
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_GCodeWriterCurves)
    ->RangeMultiplier(10)
    ->Range(100, 10000)
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
