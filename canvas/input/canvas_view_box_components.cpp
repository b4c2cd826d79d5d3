/*
 * Turns pointer, wheel and trackpad events into changes of the delegate's view box: one component
 * pans, one zooms, and one lets a two-pointer swipe glide on. Wheel events are split between pan
 * and zoom by the Ctrl state, and trackpad updates by whether they carry a scale, so such an event
 * never does both. Two-pointer moves reach both, and each applies a threshold of its own. A fling
 * outlasts the event that began it, so its controller is kept until the next press, the next fling
 * or destruction.
 */
#include "canvas/input/canvas_view_box_components.h"

#include <cmath>

#include "canvas/core/canvas_delegate.h"
#include "canvas/core/canvas_view_box.h"
#include "foundation/log/l.h"

namespace kx {

namespace {

// The larger movement of the first and last pointer along one axis, when both moved at least
// the threshold the same way.
std::optional<double> panStep(double f, double l, double threshold) {
    // With a threshold of 2, movements 5 and 8 give 8, and -5 and -8 give -8. 5 and -8 give none,
    // since pointers moving apart are no pan, and 1 and 8 give none because one pointer has hardly
    // moved.
    if (std::abs(f) < threshold || std::abs(l) < threshold) return std::nullopt;
    if (f > 0 && l > 0) return std::max(f, l);
    if (f < 0 && l < 0) return std::min(f, l);
    return std::nullopt;
}

}  // namespace

bool CanvasTranslateComponent::handleMultiPointerDetectorPointerEvent(const PointerEvent& event) {
    using Kind = PointerEvent::Kind;
    auto& viewBox = canvasDelegate->canvasViewBox();
    const int count = pointerCount();
    if (event.kind == Kind::move && (count == 2 || (canvasDelegate->isDragMode && count >= 1))) {
        const auto deltas = getPointerDeltaList(pointerMoveMap, pointerDownMap);
        if (deltas.empty()) return false;
        // In drag mode one pointer is enough: front and back are then the same delta, and panStep
        // returns it once it reaches the threshold.
        const QPointF f = deltas.front();
        const QPointF l = deltas.back();
        // The x axis is tried first and settles the matter: when both pointers have passed the
        // threshold along x, y is not looked at, even if they moved in opposite directions. A pan
        // therefore follows one axis at a time.
        if (std::abs(f.x()) >= translateThreshold && std::abs(l.x()) >= translateThreshold) {
            const auto d = panStep(f.x(), l.x(), translateThreshold);
            if (!d) return false;
            _translateBy(*d, 0);
            return true;
        }
        if (const auto d = panStep(f.y(), l.y(), translateThreshold)) {
            _translateBy(0, *d);
            return true;
        }
        return false;
    }
    if (event.kind == Kind::scroll && !canvasDelegate->isCtrlPressed) {
        // Qt's deltas point the way the content should go: up-wheel moves it down.
        const QPointF move = event.scrollDelta * (wheelStep / 120.0);
        if (move.isNull()) return false;
        // Dividing by the scale keeps the visible distance the same at any zoom: at scale 2 a step
        // of 40 is passed on as 20.
        translateBy(move.x() / viewBox.scaleX(), move.y() / viewBox.scaleY());
        return false;
    }
    if (event.kind == Kind::panZoomStart) {
        lastPanOffset = QPointF();
        return false;
    }
    if (event.kind == Kind::panZoomUpdate) {
        // An update with another scale is a zoom, which CanvasScaleComponent handles under the
        // opposite test.
        if (event.scale != 1.0) return false;
        const double step = (lastPanOffset.y() != 0 && event.pan.y() - lastPanOffset.y() > 0) ? 5 : -5;
        translateBy(0, step / viewBox.scaleY());
        lastPanOffset = event.pan;
        return false;
    }
    return false;
}

void CanvasTranslateComponent::translateBy(double dx, double dy) {
    canvasDelegate->canvasViewBox().translateBy(dx, dy);
}

void CanvasTranslateComponent::_translateBy(double dx, double dy) {
    // Marks pans made by pointers only; wheel and trackpad pans call translateBy directly and
    // leave the flag as it is.
    isCanvasEventHandled = true;
    auto& viewBox = canvasDelegate->canvasViewBox();
    translateBy(dx / viewBox.scaleX(), dy / viewBox.scaleY());
}

void CanvasScaleComponent::dispatchPointerEvent(const PointerEvent& event) {
    addDoubleTapDetectorPointerEvent(event);
    BaseCanvasViewBoxEventComponent::dispatchPointerEvent(event);
}

bool CanvasScaleComponent::handleMultiPointerDetectorPointerEvent(const PointerEvent& event) {
    using Kind = PointerEvent::Kind;
    auto& viewBox = canvasDelegate->canvasViewBox();
    if (event.kind == Kind::move && pointerCount() == 2) {
        const auto before = getPointerPositionList(pointerDownMap);
        const auto now = getPointerPositionList(pointerMoveMap);
        if (before.size() < 2 || now.size() < 2) return false;
        const QPointF b = before.back() - before.front();
        const QPointF n = now.back() - now.front();
        const double d0 = std::hypot(b.x(), b.y());
        const double d1 = std::hypot(n.x(), n.y());
        // Fingers that went down on one spot give no ratio to scale by.
        if (d0 <= 0 || std::abs(d1 - d0) < pinchThreshold) return false;
        isCanvasEventHandled = true;
        // The zoom is centred between the fingers where they are now. Fingers 100 apart at first
        // and 150 apart now give a factor of 1.5 on both axes.
        const QPointF mid = (now.front() + now.back()) / 2;
        scaleBy(viewBox.toScenePoint(mid), d1 / d0, d1 / d0, false);
        return true;
    }
    if (event.kind == Kind::scroll && canvasDelegate->isCtrlPressed) {
        const double dy = event.scrollDelta.y();
        if (dy == 0) return false;
        // Set before the step is worked out, so it is raised even when the scale is already at its
        // limit and nothing changes.
        canvasDelegate->isScaleChangedByEvent = true;
        stepScale(event, dy > 0, wheelScaleIn, wheelScaleOut);
        return false;
    }
    if (event.kind == Kind::panZoomUpdate && event.scale != 1.0) {
        canvasDelegate->isScaleChangedByEvent = true;
        stepScale(event, event.scale > 1, trackpadScaleIn, trackpadScaleOut);
        return false;
    }
    resetPointerMap(pointerDownMap, pointerMoveMap);
    return false;
}

void CanvasScaleComponent::stepScale(const PointerEvent& event, bool zoomIn, double in, double out) {
    auto& viewBox = canvasDelegate->canvasViewBox();
    const auto factor = [&](double scale) {
        // The last step is shortened to land on the limit. With a maximum of 4 and a step of 1.25,
        // scale 3.2 becomes 4, while scale 3.6 gets 4 / 3.6, about 1.11. A scale already above the
        // maximum gets 1, not a factor that would shrink it.
        if (zoomIn) return scale * in > maxStepScale ? std::max(1.0, maxStepScale / scale) : in;
        // At or below the floor a zoom-out step stays put rather than turning into a zoom-in.
        return scale * out < minStepScale ? std::min(1.0, minStepScale / scale) : out;
    };
    const double fx = factor(viewBox.scaleX());
    const double fy = factor(viewBox.scaleY());
    // With both axes at their limit there is nothing to scale, so no animated change is requested.
    if (fx == 1.0 && fy == 1.0) return;
    scaleBy(viewBox.toScenePoint(event.localPosition), fx, fy, true);
}

void CanvasScaleComponent::scaleBy(const QPointF& scenePivot, double sx, double sy, bool anim) {
    canvasDelegate->canvasViewBox().scaleBy(anim, scenePivot, sx, sy);
}

CanvasFlingComponent::~CanvasFlingComponent() {
    // The running fling moves the view box through the delegate, so it is stopped along with the
    // component that holds its controller.
    stopFling();
}

void CanvasFlingComponent::stopFling() {
    if (flingController) flingController->stop();
    flingController = nullptr;
}

bool CanvasFlingComponent::handleMultiPointerDetectorPointerEvent(const PointerEvent& event) {
    // A new press halts the gliding view at once, before the detector sees the event.
    if (event.kind == PointerEvent::Kind::down) stopFling();
    addFlingDetectorPointerEvent(event);
    return false;
}

bool CanvasFlingComponent::handleFlingDetectorPointerEvent(const PointerEvent& up, const QPointF& velocity) {
    if (pointerCount() != 2 || up.kind != PointerEvent::Kind::up) return false;
    auto* delegate = canvasDelegate;
    const auto& viewBox = delegate->canvasViewBox();
    const bool alongX = std::abs(velocity.x()) > flingVelocityThreshold;
    // The x axis wins when both are fast enough: with a threshold of 500, a velocity of (600, 900)
    // flings along x.
    const bool alongY = !alongX && std::abs(velocity.y()) > flingVelocityThreshold;
    if (!alongX && !alongY) return false;
    L::d(QStringLiteral("fling:(") + QString::number(velocity.x()) + QStringLiteral(", ") +
         QString::number(velocity.y()) + QLatin1Char(')'));
    isCanvasEventHandled = true;
    // Two flings at once would fight over the translation.
    stopFling();
    if (alongX) {
        flingController = startFling(
            [delegate](double x) {
                auto& box = delegate->canvasViewBox();
                // The other axis is read anew at each step, so a change made to it during the
                // fling is not overwritten with an old value.
                box.translateTo(x, box.translateY());
            },
            delegate, viewBox.translateX(), velocity.x());
    } else {
        flingController = startFling(
            [delegate](double y) {
                auto& box = delegate->canvasViewBox();
                box.translateTo(box.translateX(), y);
            },
            delegate, viewBox.translateY(), velocity.y());
    }
    return false;
}

}  // namespace kx
