// kx-bench-deps: kx_canvas
// One frame of dragging a selection of 1,000 elements: a pointer move reaching the translate
// handle, which restores the snapshot of the drag's start and moves every selected element by the
// whole distance. There is no peer doing the same work, so this is a plain timing; the moved
// positions are checked before anything is timed.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

#include "canvas/core/canvas_delegate.h"
#include "canvas/core/canvas_view_box.h"
#include "canvas/element/path_element_painter.h"
#include "canvas/manager/canvas_element_control_manager.h"
#include "canvas/manager/canvas_element_manager.h"
#include "foundation/startup/global_application.h"
#include "foundation/touch/pointer_event.h"
#include "foundation/units/display_metrics.h"

namespace {

constexpr int elementCount = 1000;

struct Drag {
    std::unique_ptr<kx::CanvasDelegate> canvas = std::make_unique<kx::CanvasDelegate>();
    kx::ElementPtr first;
    QPointF from;
    quint64 now = 1;

    Drag() {
        canvas->layout(QSizeF(1600, 1200));
        kx::ElementList elements;
        for (int i = 0; i < elementCount; ++i) {
            auto element = std::make_shared<kx::PathElementPainter>();
            kx::PaintProperty property;
            property.initWith(QRectF(20 + (i % 40) * 30, 20 + (i / 40) * 30, 20, 20));
            element->setPaintProperty(property);
            QPainterPath path;
            path.addRect(QRectF(0, 0, 20, 20));
            element->path = path;
            elements.push_back(element);
        }
        first = elements.front();
        auto& manager = canvas->canvasElementManager();
        manager.resetElementList(elements);
        manager.selectAllElement();
        from = canvas->canvasViewBox().toViewPoint(QPointF(30, 30));
        send(kx::PointerEvent::Kind::down, from);
        send(kx::PointerEvent::Kind::move, from + QPointF(10, 0));  // past the start threshold
    }
    void send(kx::PointerEvent::Kind kind, QPointF at) {
        canvas->handleEvent(kx::PointerEvent::make(kind, 0, at, now++, kx::PointerEvent::DeviceKind::mouse));
    }
};

// Made by main after the application object and gone before it: a delegate torn down in the
// exit handlers would reach for a dead application.
Drag* current = nullptr;

Drag& drag() {
    return *current;
}

bool movesEveryElement() {
    auto& d = drag();
    d.send(kx::PointerEvent::Kind::move, d.from + QPointF(40, 30));
    const auto scene = d.canvas->canvasViewBox().toScenePoint(d.from + QPointF(40, 30)) -
                       d.canvas->canvasViewBox().toScenePoint(d.from);
    const auto& elements = d.canvas->canvasElementManager().elements();
    const auto& last = elements.back()->paintProperty();
    const bool ok = d.first->paintProperty()->left == 20 + scene.x() &&
                    last->top == 20 + 24 * 30 + scene.y() &&
                    d.canvas->canvasElementManager().selectedElementCount() == elementCount;
    std::fprintf(stderr, "moved by %g,%g: %s\n", scene.x(), scene.y(), ok ? "every element" : "WRONG");
    return ok;
}

void BM_DragFrame1000Selected(benchmark::State& state) {
    auto& d = drag();
    int i = 0;
    for (auto _ : state) {
        // Alternate targets so every frame really moves the selection.
        d.send(kx::PointerEvent::Kind::move, d.from + QPointF(20 + (i++ & 1) * 7, 15));
        // What the frame left for the event loop (deferred deletes, repaint requests) is part of it.
        QCoreApplication::sendPostedEvents();
    }
}
BENCHMARK(BM_DragFrame1000Selected)->Unit(benchmark::kMicrosecond)->UseRealTime()->Repetitions(5);

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    kx::GlobalApplication app(argc, argv);
    kx::DisplayMetrics::setDevicePixelRatioSource([] { return 1.0; });
    Drag d;
    current = &d;
    if (!movesEveryElement()) return 1;
    QCoreApplication::sendPostedEvents();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
