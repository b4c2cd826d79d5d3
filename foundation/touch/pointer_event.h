#pragma once

#include <QEvent>
#include <QPointF>
#include <QString>
#include <QtGlobal>
#include <vector>

class QWidget;

namespace kx {

// One pointer event as the gesture detectors see it, whatever Qt event it came from.
struct PointerEvent {
    enum class Kind {
        down,
        move,
        up,
        cancel,
        hover,
        enter,
        exit,
        scroll,
        panZoomStart,
        panZoomUpdate,
        panZoomEnd
    };
    enum class DeviceKind { mouse, touch, stylus, trackpad, unknown };

    Kind kind = Kind::move;
    // Mouse and trackpad events use pointer 0; touch points are numbered from 1 by their id.
    int pointer = 0;
    DeviceKind deviceKind = DeviceKind::mouse;
    // Identifies the input device; 0 when Qt does not say.
    qint64 device = 0;
    // Milliseconds, from the Qt event.
    quint64 timeStamp = 0;
    QPointF localPosition;
    QPointF position;
    // Mouse events that Qt made from touch points.
    bool synthesized = false;
    Qt::MouseButtons buttons;
    // Wheel: the pixel delta when the device gives one, else the angle delta in eighths of a degree.
    QPointF scrollDelta;
    // Pan-zoom updates: the zoom factor of this step (1 for none) and the pan of this step.
    double scale = 1.0;
    QPointF pan;

    static PointerEvent make(Kind kind, int pointer, QPointF local, quint64 timeStamp = 0,
                             DeviceKind deviceKind = DeviceKind::touch) {
        PointerEvent e;
        e.kind = kind;
        e.pointer = pointer;
        e.localPosition = local;
        e.position = local;
        e.timeStamp = timeStamp;
        e.deviceKind = deviceKind;
        return e;
    }
};

QString toString(PointerEvent::Kind kind);

// Turns one Qt event into the pointer events it carries (touch events carry one per changed
// point). Mouse events synthesised from touch give nothing: the touch event already came.
// Events that are not pointer events give an empty list.
std::vector<PointerEvent> pointerEventsFromQt(const QEvent* event);

}  // namespace kx
