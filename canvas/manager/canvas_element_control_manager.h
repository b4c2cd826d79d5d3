#pragma once

#include <QPainter>
#include <memory>
#include <optional>

#include "canvas/control/control_limit.h"
#include "canvas/element/element_painter.h"
#include "canvas/input/pointer_dispatch.h"
#include "foundation/undo/undo_type.h"

namespace kx {

class BaseControl;
class CanvasElementManager;
class DeleteControl;
class ElementSelectComponent;
class ElementStateStack;
class LockControl;
class RotateControl;
class ScaleControl;
class TranslateControl;

// The selection's side of the canvas: the second pointer dispatcher (selection and element
// controls), the painting of the selection and its handles, and the geometry commands that act
// on the selection, each one undo step.
class CanvasElementControlManager : public PointerDispatchMixin {
public:
    enum class PaintInfoType { none, size, location, rotate };
    enum class ControlState { start, end };

    explicit CanvasElementControlManager(CanvasElementManager* elementManager);
    ~CanvasElementControlManager() override;

    CanvasElementManager* elementManager() const { return elementManager_; }
    std::shared_ptr<ElementSelectComponent> elementSelectComponent();
    ControlLimit& controlLimit() { return controlLimit_; }
    DeleteControl& deleteControl() { return *deleteControl_; }
    RotateControl& rotateControl() { return *rotateControl_; }
    ScaleControl& scaleControl() { return *scaleControl_; }
    LockControl& lockControl() { return *lockControl_; }
    TranslateControl& translateControl() { return *translateControl_; }
    BaseControl* currentControl() const { return currentControl_; }
    std::optional<ControlState> controlState() const { return controlState_; }
    PaintInfoType paintInfoType() const { return paintInfoType_; }

    void handleEvent(const PointerEvent& event);
    // Drops a stale gesture whose release never came.
    void cancelPointers();

    bool isSelectedElement();
    int selectedElementCount();
    std::optional<QRectF> selectBounds();
    bool isSelectedGroupElements();
    bool isSelectedGroupPainter();
    bool isPointerDownElement() const;

    void paint(QPainter& canvas, const PaintMeta& paintMeta);
    void updateControlBounds();
    void onSelfSelectElementChanged();
    void updatePaintInfoType(PaintInfoType type);
    void resetPaintInfoType() { updatePaintInfoType(PaintInfoType::size); }
    void onSelfControlStateChanged(BaseControl* control, const ElementPtr& target, ControlState state);
    // Fits the selection to a changed list: selected elements no longer in it are dropped, and a
    // redo that grows the list clears the selection.
    void onSelfElementListChanged(const ElementList& before, const ElementList& after, UndoType type);
    void onCanvasElementDeleted(const ElementList& elements);
    // Elements looked at so far while fitting the selection to changed lists: each selected one and
    // each listed one count once a change, so a large selection in a large list stays affordable.
    quint64 listFitVisits() const { return listFitVisits_; }

    void removeSelectedElement();
    void translateElement(const ElementPtr& target, double dx = 0, double dy = 0);
    void translateElementCenter(const ElementPtr& target);
    void rotateElement(const ElementPtr& element, double angle);
    void scaleElement(const ElementPtr& target, bool lockRatio, double sx, double sy);
    void flipElementWithScale(const ElementPtr& target, bool flipX, bool flipY);
    void updateElementLockState();
    // The step from the state saved before a gesture to the target as it is now.
    void addUndoStateSince(const std::shared_ptr<ElementStateStack>& before, const ElementPtr& target);

    QString paintInfoText();

private:
    void paintControlInfo(QPainter& canvas);
    void recordStep(const ElementPtr& target, const std::function<void()>& change);
    void refresh();

    CanvasElementManager* elementManager_;
    PaintInfoType paintInfoType_ = PaintInfoType::none;
    ControlLimit controlLimit_;
    std::shared_ptr<ElementSelectComponent> elementSelectComponent_;
    std::unique_ptr<DeleteControl> deleteControl_;
    std::unique_ptr<RotateControl> rotateControl_;
    std::unique_ptr<ScaleControl> scaleControl_;
    std::unique_ptr<LockControl> lockControl_;
    std::unique_ptr<TranslateControl> translateControl_;
    BaseControl* currentControl_ = nullptr;
    std::optional<ControlState> controlState_;
    quint64 listFitVisits_ = 0;
};

}  // namespace kx
