// kx-bench-deps: kx_foundation
// Sampling a 10,000-segment outline as the G-code writer does (every 0.025 px), and the same
// number of samples taken with QPainterPath's own percent-based lookups as the plain baseline.
#include <benchmark/benchmark.h>

#include <QPainterPath>

#include "foundation/geometry/path_ex.h"
#include "foundation/geometry/path_measure.h"

namespace {

// Half lines, half cubic curves, in one contour.
QPainterPath makePath(int segments) {
    QPainterPath path(QPointF(0, 0));
    for (int i = 0; i < segments; ++i) {
        const double x = i * 2.0;
        if (i % 2 == 0)
            path.lineTo(x + 2, (i % 4 == 0) ? 1.5 : -1.5);
        else
            path.cubicTo(x + 0.5, 3, x + 1.5, -3, x + 2, 0);
    }
    return path;
}

const QPainterPath& tenThousand() {
    static const QPainterPath path = makePath(10000);
    return path;
}

void BM_MeasureContours(benchmark::State& state) {
    for (auto _ : state) {
        kx::PathMeasure measure(tenThousand());
        benchmark::DoNotOptimize(measure.contours().front().length());
    }
}
BENCHMARK(BM_MeasureContours)->Unit(benchmark::kMillisecond);

void BM_WalkAtDefaultStep(benchmark::State& state) {
    std::int64_t samples = 0;
    for (auto _ : state) {
        double sum = 0;
        kx::PathEx::eachPathMetrics(tenThousand(), [&](int, double, int, const QPointF& p, double a, bool) {
            sum += p.x() + a;
            ++samples;
        });
        benchmark::DoNotOptimize(sum);
    }
    state.counters["samples/s"] = benchmark::Counter(double(samples), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_WalkAtDefaultStep)->Unit(benchmark::kMillisecond);

// The same fixed number of samples both ways, so the two times compare directly.
void BM_WalkSamples(benchmark::State& state) {
    const int n = int(state.range(0));
    const double length = kx::PathMeasure(tenThousand()).contours().front().length();
    for (auto _ : state) {
        double sum = 0;
        kx::PathEx::eachPathMetrics(
            tenThousand(), [&](int, double, int, const QPointF& p, double a, bool) { sum += p.x() + a; },
            length / n);
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_WalkSamples)->Arg(100)->Unit(benchmark::kMillisecond);

void BM_QtPercentSamples(benchmark::State& state) {
    const int n = int(state.range(0));
    const QPainterPath& path = tenThousand();
    const double length = path.length();
    for (auto _ : state) {
        double sum = 0;
        for (int i = 0; i <= n; ++i) {
            const double t = path.percentAtLength(length * i / n);
            sum += path.pointAtPercent(t).x() + path.angleAtPercent(t);
        }
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_QtPercentSamples)->Arg(100)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
