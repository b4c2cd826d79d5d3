#pragma once

#include <QPointF>

#include "canvas/core/canvas_delegate.h"
#include "canvas/core/canvas_view_box.h"
#include "foundation/touch/pointer_event.h"

namespace kx::test {

// A laid-out canvas and a way to feed it pointer events in view coordinates.
struct InputCanvas {
    CanvasDelegate canvas;
    quint64 now = 1000;

    InputCanvas() { canvas.layout(QSizeF(600, 400)); }

    // The view point of a scene point.
    QPointF view(double x, double y) { return canvas.canvasViewBox().toViewPoint(QPointF(x, y)); }

    void send(PointerEvent::Kind kind, int pointer, QPointF at,
              PointerEvent::DeviceKind device = PointerEvent::DeviceKind::touch) {
        canvas.handleEvent(PointerEvent::make(kind, pointer, at, now, device));
    }
    void down(int pointer, QPointF at) { send(PointerEvent::Kind::down, pointer, at); }
    void move(int pointer, QPointF at) { send(PointerEvent::Kind::move, pointer, at); }
    void up(int pointer, QPointF at) { send(PointerEvent::Kind::up, pointer, at); }
    // One pointer from a to b in a few steps, released at b.
    void drag(QPointF a, QPointF b, int steps = 4) {
        down(1, a);
        for (int i = 1; i <= steps; ++i) {
            now += 16;
            move(1, a + (b - a) * (double(i) / steps));
        }
        up(1, b);
    }
    void wheel(QPointF at, QPointF delta) {
        PointerEvent e =
            PointerEvent::make(PointerEvent::Kind::scroll, 0, at, now, PointerEvent::DeviceKind::mouse);
        e.scrollDelta = delta;
        canvas.handleEvent(e);
    }
};

}  // namespace kx::test
