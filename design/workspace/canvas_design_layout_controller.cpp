/*
 * Holds the open or closed state of the design page's panels and turns work done in the
 * image-filter panel into undo steps. Setters store a value and signal only on a real change, and
 * the views redraw from those signals. Opening the filter panel captures the selected element's
 * state, noteImageFilterElement adds further elements while it is open, and closing records one
 * step from the captured states to the current ones. The outline filter also keeps a stored mark
 * and a preview list, which closing clears after adding the outline to the canvas. The property
 * panel's type and its slide animation are kept together by the show, hide and toggle methods.
 */
#include "design/workspace/canvas_design_layout_controller.h"

#include <algorithm>

#include "canvas/core/canvas_delegate.h"
#include "canvas/element/element_state_stack.h"
#include "canvas/manager/canvas_element_manager.h"
#include "canvas/manager/canvas_undo_manager.h"
#include "canvas/manager/element_select_component.h"
#include "foundation/store/qvs_ex.h"
#include "project/element/kx_element_mixin.h"
#include "project/product/tq_canvas_keys.h"

namespace kx {

namespace {

// The filter code whose result waits in the element manager's afterElements until the panel
// closes. It needs extra work on entering, leaving and closing, unlike the other codes.
constexpr int kOutlineFilter = 8;

void storeIsShowImageOutline(int value) {
    qvsPut(QString::fromUtf8(TqCanvasKeys::kIsShowImageOutline), qint64(value));
}

}  // namespace

CanvasDesignLayoutController::CanvasDesignLayoutController(CanvasDelegate& canvasDelegate,
                                                           DesignDialogs& dialogs, QObject* parent)
    : QObject(parent), canvasDelegate_(canvasDelegate), dialogs_(dialogs) {
    // No outline panel shows yet, whatever the last session left stored (it may have ended with
    // one open): a restored picture on the outline filter is drawn black and white, not blank.
    storeIsShowImageOutline(0);
    // An undo with the panel open takes back the panel's change: the change becomes its step first
    // (the undo then clears the selection and the panel would find nothing to record).
    beforeUndoRedoId_ = canvasDelegate_.canvasUndoManager().addBeforeUndoRedoListener([this] {
        if (isShowImageFilter_ != 0) closeImageFilter(true);
    });
}

// The listener captures this, so it must be gone from the undo manager before the controller is.
CanvasDesignLayoutController::~CanvasDesignLayoutController() {
    canvasDelegate_.canvasUndoManager().removeBeforeUndoRedoListener(beforeUndoRedoId_);
}

void CanvasDesignLayoutController::setShowPropertyType(DesignShowPropertyType type) {
    if (type == showPropertyType_) return;
    showPropertyType_ = type;
    emit showPropertyTypeChanged(type);
}

// The new value is stored before the signal goes out, so a slot that reads the getter sees it, and
// a slot that sets the same value again returns at once instead of looping.
void CanvasDesignLayoutController::setFlag(int& flag, int value,
                                           void (CanvasDesignLayoutController::*changed)(int)) {
    if (flag == value) return;
    flag = value;
    emit(this->*changed)(value);
}

void CanvasDesignLayoutController::setIsShowLayerPanel(int value) {
    setFlag(isShowLayerPanel_, value, &CanvasDesignLayoutController::isShowLayerPanelChanged);
}

void CanvasDesignLayoutController::setIsShowScalePanel(int value) {
    setFlag(isShowScalePanel_, value, &CanvasDesignLayoutController::isShowScalePanelChanged);
}

void CanvasDesignLayoutController::setIsShowPreviewPanel(int value) {
    setFlag(isShowPreviewPanel_, value, &CanvasDesignLayoutController::isShowPreviewPanelChanged);
}

// A new code opens or switches the panel; 0, or the code already showing, closes it. For example 0
// to 3 captures the selection, 3 to 8 keeps that capture and marks the outline as showing, and 8
// to 8 or 8 to 0 adds the outline and records one step reaching back to the state before 3.
// Opening any filter also closes the layer panel.
void CanvasDesignLayoutController::setIsShowImageFilter(int code) {
    const int current = isShowImageFilter_;
    if (code > 0 && isShowLayerPanel_ != 0) setIsShowLayerPanel(0);
    auto& elements = canvasDelegate_.canvasElementManager();
    if (code != 0 && code != current) {
        if (current == kOutlineFilter) {
            // Leaving the outline for another filter throws its preview away.
            elements.afterElements().clear();
            storeIsShowImageOutline(0);
        }
        // Only opening from closed takes a fresh capture. Taking one on a switch between filters
        // would lose the changes made under the earlier filter from the undo step.
        if (current == 0) {
            imageFilterBeforeState_.reset();
            imageFilterElements_.clear();
            if (const ElementPtr selected = selectedElement()) {
                imageFilterBeforeState_ = selected->createStateStack();
                imageFilterElements_.push_back(selected);
            }
        }
        setFlag(isShowImageFilter_, code, &CanvasDesignLayoutController::isShowImageFilterChanged);
        if (code == kOutlineFilter) storeIsShowImageOutline(1);
        return;
    }
    if (current != 0) {
        closeImageFilter(false);
        return;
    }
    // Reached only with code 0 on a closed panel, where setFlag returns without a signal.
    setFlag(isShowImageFilter_, 0, &CanvasDesignLayoutController::isShowImageFilterChanged);
}

// The flag falls last: the outline is handed over while the code still says 8, and listeners of
// the change find the step already recorded.
void CanvasDesignLayoutController::closeImageFilter(bool onlyIfChanged) {
    if (isShowImageFilter_ == kOutlineFilter) handOverOutline();
    recordImageFilterStep(onlyIfChanged);
    setFlag(isShowImageFilter_, 0, &CanvasDesignLayoutController::isShowImageFilterChanged);
}

void CanvasDesignLayoutController::noteImageFilterElement(const ElementPtr& element) {
    if (!element || isShowImageFilter_ == 0) return;
    // The first state noted for an element is the one undo must return to, so a second note of the
    // same element is ignored.
    if (std::find(imageFilterElements_.begin(), imageFilterElements_.end(), element) !=
        imageFilterElements_.end())
        return;
    if (imageFilterBeforeState_)
        imageFilterBeforeState_->saveFrom(element);
    else
        imageFilterBeforeState_ = element->createStateStack();
    imageFilterElements_.push_back(element);
}

void CanvasDesignLayoutController::recordImageFilterStep(bool onlyIfChanged) {
    // The capture is taken out of the members before the undo manager is called, so each capture
    // yields at most one step and the next opening starts empty. The explicit reset and clear are
    // needed because a moved-from list has no guaranteed content.
    const auto before = std::move(imageFilterBeforeState_);
    const ElementList noted = std::move(imageFilterElements_);
    imageFilterBeforeState_.reset();
    imageFilterElements_.clear();
    if (!before || noted.empty()) return;
    // Read from the same elements in the same order as the state before.
    const auto after = noted.front()->createStateStack();
    for (size_t i = 1; i < noted.size(); ++i) after->saveFrom(noted[i]);
    auto& undo = canvasDelegate_.canvasUndoManager();
    if (onlyIfChanged)
        undo.addUntoStateIfChanged(before, after);
    else
        undo.addUntoState(before, after);
}

void CanvasDesignLayoutController::handOverOutline() {
    auto& elements = canvasDelegate_.canvasElementManager();
    // The panel closes either way; a picture left on the outline filter then draws black and white.
    storeIsShowImageOutline(0);
    // The outline not yet computed: nothing to hand over.
    if (elements.afterElements().empty()) return;
    // A copy, because afterElements is cleared before the list is added to the canvas.
    const ElementList outline = elements.afterElements();
    if (auto* mixin = dynamic_cast<KXElementMixin*>(outline.front().get()))
        if (ElementBean* bean = mixin->elementBean()) bean->stroke = QStringLiteral("ff000000");
    elements.afterElements().clear();
    elements.addElementList(outline);
}

// Created on first use and owned by the controller as its QObject parent. The widget connects to
// it at construction and reads its current value as the share of the panel that shows.
QVariantAnimation& CanvasDesignLayoutController::propertyLayoutController() {
    if (!propertyLayoutController_) {
        propertyLayoutController_ = new QVariantAnimation(this);
        propertyLayoutController_->setStartValue(0.0);
        propertyLayoutController_->setEndValue(1.0);
        propertyLayoutController_->setDuration(300);
    }
    return *propertyLayoutController_;
}

void CanvasDesignLayoutController::showPropertyLayoutWidget() {
    isShowPropertyLayout_ = true;
    auto& animation = propertyLayoutController();
    // Turning the direction of a running animation makes it continue from its current value, so a
    // panel caught halfway reverses without a jump. Calling start is needed only when it is at
    // rest.
    animation.setDirection(QAbstractAnimation::Forward);
    if (animation.state() != QAbstractAnimation::Running) animation.start();
}

void CanvasDesignLayoutController::hidePropertyLayoutWidget() {
    isShowPropertyLayout_ = false;
    auto& animation = propertyLayoutController();
    animation.setDirection(QAbstractAnimation::Backward);
    if (animation.state() != QAbstractAnimation::Running) animation.start();
    setShowPropertyType(DesignShowPropertyType::none);
}

// Changing between two kinds while the panel is out swaps the type without sliding again. For
// none, hiding has already set the type, so the last call then does nothing.
void CanvasDesignLayoutController::toggleShowPropertyType(std::optional<DesignShowPropertyType> type) {
    const DesignShowPropertyType next =
        type.value_or(isSelectedElement() ? DesignShowPropertyType::edit : DesignShowPropertyType::none);
    if (next == DesignShowPropertyType::none)
        hidePropertyLayoutWidget();
    else if (!isShowPropertyLayout_)
        showPropertyLayoutWidget();
    setShowPropertyType(next);
}

void CanvasDesignLayoutController::toggleShowPropertyTypeFrom(DesignShowPropertyType type) {
    const bool showing = isShowPropertyLayout_ && showPropertyType_ == type;
    // Edit must hide directly: toggling without a type would choose edit again as long as
    // something is selected. The other kinds do take that path, so pressing shape while it shows
    // returns to the edit rows with a selection and hides the panel without one.
    if (type == DesignShowPropertyType::edit) {
        if (showing)
            hidePropertyLayoutWidget();
        else
            toggleShowPropertyType(DesignShowPropertyType::edit);
        return;
    }
    if (showing)
        toggleShowPropertyType();
    else
        toggleShowPropertyType(type);
}

ElementPtr CanvasDesignLayoutController::selectedElement() const {
    return canvasDelegate_.canvasElementManager().selectedElement();
}

bool CanvasDesignLayoutController::isSelectedElement() const {
    auto selection = canvasDelegate_.canvasElementManager().elementSelectComponent();
    return selection && selection->isSelectedElement();
}

}  // namespace kx
