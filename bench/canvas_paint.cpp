// kx-bench-deps: kx_canvas
// Painting 10,000 path elements through the canvas against QPainter drawing the same scene paths
// raw with the same pen, transform and clip. Both sides draw into their own image of the same
// size; the two pictures are compared before anything is timed. The sides alternate and their
// medians are compared: the canvas's time over the raw painter's.
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <cmath>
#include <cstdio>
#include <memory>
#include <random>
#include <vector>

#include "canvas/core/canvas_delegate.h"
#include "canvas/core/canvas_view_box.h"
#include "canvas/element/path_element_painter.h"
#include "canvas/manager/canvas_element_manager.h"
#include "foundation/units/display_metrics.h"
#include "peer_programs.h"

namespace {

constexpr int elementCount = 10000;
const QSize viewSize(1600, 1200);

struct Scene {
    std::unique_ptr<kx::CanvasDelegate> delegate;
    std::vector<QPainterPath> scenePaths;
    QPen pen;

    Scene() {
        delegate = std::make_unique<kx::CanvasDelegate>();
        delegate->layout(viewSize);
        std::mt19937 random(7);
        std::uniform_real_distribution<double> x(0, 1500), y(0, 1100), size(8, 40), turn(0, 6.28);
        kx::ElementList elements;
        for (int i = 0; i < elementCount; ++i) {
            const double w = size(random), h = size(random);
            QPainterPath local;
            local.moveTo(0, h / 2);
            local.cubicTo(w / 3, -h / 4, 2 * w / 3, h + h / 4, w, h / 2);
            local.lineTo(w / 2, h);
            local.closeSubpath();
            auto element = std::make_shared<kx::PathElementPainter>();
            element->path = local;
            kx::PaintProperty p;
            p.initWith(QRectF(x(random), y(random), w, h));
            p.angle = turn(random);
            element->setPaintProperty(p);
            scenePaths.push_back(*element->elementOutputPath());
            elements.push_back(element);
        }
        auto& manager = delegate->canvasElementManager();
        manager.resetElementList(elements);
        const kx::Paint& paint = elements.front()->paint;
        pen = paint.pen();
    }

    kx::PaintMeta meta() const {
        kx::PaintMeta m;
        m.host = static_cast<QObject*>(delegate.get());
        m.originMatrix = delegate->canvasViewBox().originMatrix();
        m.canvasMatrix = delegate->canvasViewBox().canvasMatrix();
        return m;
    }

    void paintOurs(QImage& image) const {
        image.fill(Qt::white);
        QPainter painter(&image);
        delegate->canvasElementManager().paintElements(painter, meta());
    }

    void paintRaw(QImage& image) const {
        image.fill(Qt::white);
        QPainter painter(&image);
        painter.setClipRect(delegate->canvasViewBox().canvasBounds());
        const auto m = meta();
        painter.setTransform((*m.canvasMatrix).toTransform() * (*m.originMatrix).toTransform());
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        for (const QPainterPath& path : scenePaths) painter.drawPath(path);
    }
};

// Made by main after the application object and gone before it.
Scene* current = nullptr;

Scene& scene() {
    return *current;
}

QImage freshImage() {
    return QImage(viewSize, QImage::Format_ARGB32_Premultiplied);
}

// The two sides must draw the same picture, or the timing compares different work.
bool sameOutput() {
    QImage ours = freshImage(), raw = freshImage();
    scene().paintOurs(ours);
    scene().paintRaw(raw);
    long differing = 0, inked = 0;
    for (int y = 0; y < ours.height(); ++y) {
        for (int x = 0; x < ours.width(); ++x) {
            const int a = qGray(ours.pixel(x, y)), b = qGray(raw.pixel(x, y));
            differing += std::abs(a - b) > 64;
            inked += b < 128;
        }
    }
    std::fprintf(stderr, "inked pixels %ld, differing %ld\n", inked, differing);
    return inked > 10000 && differing * 100 < inked;
}

// Both sides paint the same scene into their own image, alternating, after one untimed paint each.
void BM_CanvasPaintVsRawQPainter(benchmark::State& state) {
    QImage ours = freshImage();
    QImage raw = freshImage();
    scene().paintOurs(ours);
    scene().paintRaw(raw);
    const kxbench::Side canvas{[&] {
        scene().paintOurs(ours);
        benchmark::DoNotOptimize(ours.constBits());
    }};
    const kxbench::Side peer{[&] {
        scene().paintRaw(raw);
        benchmark::DoNotOptimize(raw.constBits());
    }};
    const kxbench::Medians m = kxbench::compare(state, 21, canvas, peer);
    if (m.ours > 0 && m.peer > 0) kxbench::reportRatio("canvas-paint", m.ours / m.peer, "<= 1.5");
}

BENCHMARK(BM_CanvasPaintVsRawQPainter)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    kx::DisplayMetrics::setDevicePixelRatioSource([] { return 1.0; });
    Scene s;
    current = &s;
    if (!sameOutput()) {
        std::fprintf(stderr, "the canvas and the raw painter drew different pictures\n");
        return 1;
    }
    return kxbench::runWithRatios(argc, argv);
}
