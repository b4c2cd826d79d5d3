#pragma once

#include <QPainter>
#include <QPicture>
#include <QPointF>
#include <QRectF>
#include <memory>
#include <optional>

#include "canvas/element/element_painter.h"
#include "canvas/element/element_state_stack.h"
#include "canvas/input/gesture_detectors.h"
#include "canvas/input/pointer_dispatch.h"

namespace kx {

class CanvasElementControlManager;
class CanvasViewBox;
struct CanvasStyle;

// A handle by which the user changes the selection on the canvas. A drag restores the snapshot
// taken at its start before every step, so no rounding accumulates, and ends in one undo step.
class BaseControl : public IHandleEventMixin {
public:
    static constexpr int typeDelete = 1;
    static constexpr int typeRotate = 2;
    static constexpr int typeScale = 3;
    static constexpr int typeLock = 4;
    static constexpr int typeTranslate = 5;

    BaseControl(CanvasElementControlManager* controlManager, int controlType);
    ~BaseControl() override;

    CanvasElementControlManager* controlManager;
    int controlType;
    std::optional<QRectF> controlBounds;
    bool isPointerDownIn = false;
    bool isFirstMoveWait = true;
    double controlSize = 24;
    // Half the handle, pulled back towards the element by this much.
    double controlInset = 4;
    std::shared_ptr<const QPicture> controlPicture;
    QPointF downScenePoint;
    std::optional<QPointF> startCenter;
    std::optional<QPointF> startAnchor;
    ElementPtr controlTarget;
    std::shared_ptr<ElementStateStack> startStateStack;
    bool isApplied = false;

    // The SVG asset "assets/svg/<name>" as a recorded picture; a missing one leaves the handle
    // without an icon.
    static std::shared_ptr<const QPicture> loadControlPicture(const QString& name);

    void updatePaintControlBounds(const std::optional<PaintProperty>& property);
    QRectF getLTControlBounds(const PaintProperty& property) const;
    QRectF getRTControlBounds(const PaintProperty& property) const;
    QRectF getRBControlBounds(const PaintProperty& property) const;
    QRectF getLBControlBounds(const PaintProperty& property) const;
    void paintControlWith(QPainter& canvas);
    bool isPointerInBounds(const PointerEvent& event) const;

    void dispatchPointerEvent(const PointerEvent& event) override;
    bool interceptPointerEvent(PointerDispatchMixin& dispatcher, const PointerEvent& event) override;
    bool onPointerEvent(PointerDispatchMixin& dispatcher, const PointerEvent& event) override;
    bool onFirstPointerEvent(PointerDispatchMixin& dispatcher, const PointerEvent& event) override;
    void onSelfFirstPointerDown(const PointerEvent& event);

    void startControlTarget(const ElementPtr& target);
    void applyTargetMatrix(const Matrix4& matrix);
    void applyScaleMatrix(const QPointF& anchor, double sx, double sy);
    void endControlTarget();
    std::optional<QPointF> reverseRotateScenePoint(std::optional<QPointF> scenePoint) const;

    CanvasViewBox& canvasViewBox() const;
    const CanvasStyle& canvasStyle() const;
    QPointF scenePointOf(const PointerEvent& event) const;
    void refresh() const;

private:
    // Puts the target back to its start and changes it: each saved element's `own` part at once
    // where the snapshot can (ElementStateStack::restoreChanged), else `whole` on the target.
    void applyFromStart(const ElementStateStack::RowChange& own, const std::function<void()>& whole);
    QRectF cornerBounds(const PaintProperty& property, const QPointF& corner, double ox, double oy) const;
};

class DeleteControl : public BaseControl {
public:
    explicit DeleteControl(CanvasElementControlManager* manager);
};

class RotateControl : public BaseControl {
public:
    explicit RotateControl(CanvasElementControlManager* manager);
    bool onFirstPointerEvent(PointerDispatchMixin& dispatcher, const PointerEvent& event) override;
};

class ScaleControl : public BaseControl {
public:
    explicit ScaleControl(CanvasElementControlManager* manager);

    QPointF downLocalPoint;
    std::optional<QPointF> anchorLocalPoint;

    bool _isLockRatio() const;
    bool onFirstPointerEvent(PointerDispatchMixin& dispatcher, const PointerEvent& event) override;
};

class LockControl : public BaseControl {
public:
    explicit LockControl(CanvasElementControlManager* manager);

    std::shared_ptr<const QPicture> lockPicture;
    std::shared_ptr<const QPicture> unlockPicture;

    bool isLock() const { return isLock_; }
    void setIsLock(bool value);

private:
    bool isLock_ = true;
};

class TranslateControl : public BaseControl, public DoubleTapDetectorMixin {
public:
    explicit TranslateControl(CanvasElementControlManager* manager);

    bool interceptPointerEvent(PointerDispatchMixin& dispatcher, const PointerEvent& event) override;
    bool onFirstPointerEvent(PointerDispatchMixin& dispatcher, const PointerEvent& event) override;
    bool onDoubleTapDetectorPointerEvent(const PointerEvent& event) override;
};

}  // namespace kx
