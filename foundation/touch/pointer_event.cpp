/*
 * Translates Qt's mouse, touch, wheel, native gesture, enter and leave events into PointerEvent,
 * the one form the gesture detectors take. pointerEventsFromQt picks a branch by the event's type,
 * mostly starts from baseOf for the device and time, then fills in the kind, the positions and
 * whatever that branch adds. A touch event can yield several results, the others at most one.
 * Nothing is kept between calls, so the phase of a drag is worked out from the buttons or point
 * states of the event alone.
 */
#include "foundation/touch/pointer_event.h"

#include <QEnterEvent>
#include <QInputDevice>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPointingDevice>
#include <QTouchEvent>
#include <QWheelEvent>

namespace kx {

namespace {

// A null device or an unlisted type gives unknown. The mouse and native gesture branches replace
// that with mouse and trackpad; the touch, wheel and enter branches pass it on.
PointerEvent::DeviceKind deviceKindOf(const QInputDevice* device) {
    if (!device) return PointerEvent::DeviceKind::unknown;
    switch (device->type()) {
        case QInputDevice::DeviceType::Mouse:
            return PointerEvent::DeviceKind::mouse;
        case QInputDevice::DeviceType::TouchScreen:
            return PointerEvent::DeviceKind::touch;
        case QInputDevice::DeviceType::TouchPad:
            return PointerEvent::DeviceKind::trackpad;
        case QInputDevice::DeviceType::Stylus:
        case QInputDevice::DeviceType::Airbrush:
        case QInputDevice::DeviceType::Puck:
            return PointerEvent::DeviceKind::stylus;
        default:
            return PointerEvent::DeviceKind::unknown;
    }
}

PointerEvent baseOf(const QPointerEvent* e) {
    PointerEvent p;
    p.deviceKind = deviceKindOf(e->device());
    p.device = e->device() ? e->device()->systemId() : 0;
    p.timeStamp = e->timestamp();
    return p;
}

}  // namespace

QString toString(PointerEvent::Kind kind) {
    // The enum value is the index, so the order must match PointerEvent::Kind. A kind appended
    // there without a name here would read past the end.
    static const char* names[] = {"down", "move",   "up",           "cancel",        "hover",     "enter",
                                  "exit", "scroll", "panZoomStart", "panZoomUpdate", "panZoomEnd"};
    return QString::fromLatin1(names[int(kind)]);
}

std::vector<PointerEvent> pointerEventsFromQt(const QEvent* event) {
    std::vector<PointerEvent> out;
    // The type is what makes the static casts below valid, so a case label may only join a branch
    // whose class Qt uses for that type.
    switch (event->type()) {
        case QEvent::MouseButtonPress:
        // Qt sends this in place of the second press, so it has to give a down too, or the second
        // release would come without one.
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseMove: {
            const auto* e = static_cast<const QMouseEvent*>(event);
            // Without this test one tap would count twice, once as pointer 0 and once under its
            // touch number.
            if (e->device() && e->device()->type() == QInputDevice::DeviceType::TouchScreen) break;
            PointerEvent p = baseOf(e);
            if (p.deviceKind == PointerEvent::DeviceKind::unknown)
                p.deviceKind = PointerEvent::DeviceKind::mouse;
            p.pointer = 0;
            p.buttons = e->buttons();
            p.localPosition = e->position();
            p.position = e->globalPosition();
            // On a release buttons() no longer holds the released button: with left and right
            // held, letting go of right leaves left and gives a move, and letting go of left then
            // gives the up. On a press it already holds the new button, which is masked out below:
            // left alone leaves nothing and gives a down, while right added to a held left leaves
            // left and gives a move.
            if (event->type() == QEvent::MouseButtonRelease) {
                // Another button still down keeps the gesture going.
                p.kind = e->buttons() == Qt::NoButton ? PointerEvent::Kind::up : PointerEvent::Kind::move;
            } else if (event->type() == QEvent::MouseMove) {
                p.kind = e->buttons() == Qt::NoButton ? PointerEvent::Kind::hover : PointerEvent::Kind::move;
            } else {
                // A second button pressed during a drag is not a new pointer.
                p.kind = (e->buttons() & ~e->button()) == Qt::NoButton ? PointerEvent::Kind::down
                                                                       : PointerEvent::Kind::move;
            }
            out.push_back(p);
            break;
        }
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::TouchCancel: {
            const auto* e = static_cast<const QTouchEvent*>(event);
            for (const QEventPoint& point : e->points()) {
                PointerEvent p = baseOf(e);
                // The shift keeps touch id 0 apart from pointer 0 of the mouse: ids 0 and 1 become
                // pointers 1 and 2.
                p.pointer = point.id() + 1;
                p.localPosition = point.position();
                p.position = point.globalPosition();
                // Tested before the point's own state, so that a cancel ends each point of the
                // event, even one that stood still.
                if (event->type() == QEvent::TouchCancel) {
                    p.kind = PointerEvent::Kind::cancel;
                } else if (point.state() == QEventPoint::Pressed) {
                    p.kind = PointerEvent::Kind::down;
                } else if (point.state() == QEventPoint::Released) {
                    p.kind = PointerEvent::Kind::up;
                } else if (point.state() == QEventPoint::Updated) {
                    p.kind = PointerEvent::Kind::move;
                } else {
                    continue;  // a point that stood still
                }
                out.push_back(p);
            }
            break;
        }
        case QEvent::Wheel: {
            const auto* e = static_cast<const QWheelEvent*>(event);
            PointerEvent p = baseOf(e);
            p.kind = PointerEvent::Kind::scroll;
            p.localPosition = e->position();
            p.position = e->globalPosition();
            // A pixel delta of (0, 0) counts as none. One notch of a common wheel then gives an
            // angle delta of 120, which is 15 degrees.
            p.scrollDelta = !e->pixelDelta().isNull() ? QPointF(e->pixelDelta()) : QPointF(e->angleDelta());
            out.push_back(p);
            break;
        }
        case QEvent::NativeGesture: {
            const auto* e = static_cast<const QNativeGestureEvent*>(event);
            PointerEvent p = baseOf(e);
            if (p.deviceKind == PointerEvent::DeviceKind::unknown)
                p.deviceKind = PointerEvent::DeviceKind::trackpad;
            p.localPosition = e->position();
            p.position = e->globalPosition();
            switch (e->gestureType()) {
                case Qt::BeginNativeGesture:
                    p.kind = PointerEvent::Kind::panZoomStart;
                    break;
                case Qt::EndNativeGesture:
                    p.kind = PointerEvent::Kind::panZoomEnd;
                    break;
                case Qt::ZoomNativeGesture:
                    p.kind = PointerEvent::Kind::panZoomUpdate;
                    // Qt gives the step as a relative change, so 1 is added to make it a factor:
                    // 0.05 becomes 1.05, and -0.05 becomes 0.95.
                    p.scale = 1.0 + e->value();
                    break;
                case Qt::PanNativeGesture:
                    p.kind = PointerEvent::Kind::panZoomUpdate;
                    // The scale stays 1 here, just as a zoom step leaves the pan at zero, so a
                    // handler can apply both fields to either update.
                    p.pan = e->delta();
                    break;
                default:
                    // Other gestures, such as a rotation, yield nothing; the list is still empty
                    // at this point.
                    return out;
            }
            out.push_back(p);
            break;
        }
        case QEvent::Enter: {
            const auto* e = static_cast<const QEnterEvent*>(event);
            PointerEvent p = baseOf(e);
            p.kind = PointerEvent::Kind::enter;
            p.localPosition = e->position();
            p.position = e->globalPosition();
            out.push_back(p);
            break;
        }
        case QEvent::Leave: {
            // A leave comes as a plain QEvent without position, device or time, so baseOf cannot
            // be used and those fields keep their defaults.
            PointerEvent p;
            p.kind = PointerEvent::Kind::exit;
            out.push_back(p);
            break;
        }
        default:
            break;
    }
    return out;
}

}  // namespace kx
