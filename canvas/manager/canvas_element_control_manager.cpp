/*
 * Runs the selection and its handles: it passes pointer events to them, paints them with a small
 * information label, and applies edits as undo steps. Events enter at handleEvent and reach the
 * controls through the dispatcher; the state changes reported to onSelfControlStateChanged then
 * choose the label and trigger a repaint. Edits requested by code go through recordStep, which
 * snapshots the target around the change. When the element list changes, the two list callbacks
 * take vanished elements out of the selection.
 */
#include "canvas/manager/canvas_element_control_manager.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <unordered_set>

#include "canvas/control/element_controls.h"
#include "canvas/core/canvas_axis_manager.h"
#include "canvas/core/canvas_delegate.h"
#include "canvas/core/canvas_paint_manager.h"
#include "canvas/core/canvas_view_box.h"
#include "canvas/element/element_group_painter.h"
#include "canvas/element/element_state_stack.h"
#include "canvas/input/canvas_event_manager.h"
#include "canvas/manager/canvas_element_manager.h"
#include "canvas/manager/canvas_undo_manager.h"
#include "canvas/manager/element_select_component.h"
#include "foundation/geometry/geometry_num_ex.h"
#include "foundation/geometry/matrix4_ex.h"
#include "foundation/touch/event_ex.h"
#include "foundation/units/display_metrics.h"
#include "foundation/units/i_unit.h"
#include "foundation/util/num_ex.h"

namespace kx {

CanvasElementControlManager::CanvasElementControlManager(CanvasElementManager* elementManager)
    : elementManager_(elementManager),
      deleteControl_(std::make_unique<DeleteControl>(this)),
      rotateControl_(std::make_unique<RotateControl>(this)),
      scaleControl_(std::make_unique<ScaleControl>(this)),
      lockControl_(std::make_unique<LockControl>(this)),
      translateControl_(std::make_unique<TranslateControl>(this)) {
    // The dispatcher asks its clients in this order: the selection first, then the four handles,
    // and the translate control last. It keeps raw pointers; the objects are owned by this
    // manager's members.
    addHandleEventClient(elementSelectComponent().get());
    addHandleEventClient(deleteControl_.get());
    addHandleEventClient(rotateControl_.get());
    addHandleEventClient(scaleControl_.get());
    addHandleEventClient(lockControl_.get());
    addHandleEventClient(translateControl_.get());
}

// Defaulted here, where element_controls.h is included, because unique_ptr needs the complete
// control types to delete them.
CanvasElementControlManager::~CanvasElementControlManager() = default;

// The constructor's call creates the component; later calls share that same one.
std::shared_ptr<ElementSelectComponent> CanvasElementControlManager::elementSelectComponent() {
    if (!elementSelectComponent_) elementSelectComponent_ = std::make_shared<ElementSelectComponent>(this);
    return elementSelectComponent_;
}

void CanvasElementControlManager::refresh() {
    if (auto* delegate = elementManager_->canvasDelegate()) delegate->refresh();
}

void CanvasElementControlManager::handleEvent(const PointerEvent& event) {
    if (event.kind == PointerEvent::Kind::down) {
        const QRectF canvasBounds = elementManager_->canvasDelegate()->canvasViewBox().canvasBounds();
        // Decided at the down and kept until the pointer ends. A drag that starts outside the
        // canvas stays ignored when it enters, and one that starts inside goes on when it leaves.
        // The down also stores false, which replaces an older mark for the same id.
        ignoreHandlePointer(event, !canvasBounds.contains(event.localPosition));
    }
    handleDispatchEvent(event);
}

void CanvasElementControlManager::cancelPointers() {
    // Dispatching a cancel changes pointerMap, so the loop runs over a copy of its entries. It
    // calls handleDispatchEvent directly, as the bounds test concerns downs alone.
    const auto pointers = pointerMap.entries();
    for (const auto& [pointer, last] : pointers) handleDispatchEvent(createPointerCancelEvent(last));
}

bool CanvasElementControlManager::isSelectedElement() {
    return elementSelectComponent()->isSelectedElement();
}

int CanvasElementControlManager::selectedElementCount() {
    return int(elementSelectComponent()->children().size());
}

std::optional<QRectF> CanvasElementControlManager::selectBounds() {
    if (!isSelectedElement()) return std::nullopt;
    return elementSelectComponent()->elementsBounds();
}

// True for several elements or for one group, while isSelectedGroupPainter accepts just the single
// group: two plain elements give true here and false there.
bool CanvasElementControlManager::isSelectedGroupElements() {
    const auto& children = elementSelectComponent()->children();
    return children.size() > 1 ||
           (children.size() == 1 && std::dynamic_pointer_cast<ElementGroupPainter>(children.front()));
}

bool CanvasElementControlManager::isSelectedGroupPainter() {
    const auto& children = elementSelectComponent()->children();
    return children.size() == 1 && std::dynamic_pointer_cast<ElementGroupPainter>(children.front());
}

// The state has to be tested as well, because currentControl_ keeps pointing to the last control
// after its gesture has ended.
bool CanvasElementControlManager::isPointerDownElement() const {
    return currentControl_ && currentControl_->controlType == BaseControl::typeTranslate &&
           controlState_ == ControlState::start;
}

void CanvasElementControlManager::paint(QPainter& canvas, const PaintMeta& paintMeta) {
    auto selection = elementSelectComponent();
    // The selection paints for whichever host is drawing, so it comes before the test that keeps
    // the rest on screen.
    selection->painting(canvas, paintMeta);
    if (!selection->isSelectedElement()) return;
    // Information and handles belong to the screen, not to exports.
    if (paintMeta.hostObject() != elementManager_->canvasDelegate()) return;
    paintControlInfo(canvas);
    // While an element is pressed for moving, the label stays and the handles are hidden.
    if (isPointerDownElement()) return;
    for (BaseControl* control :
         {static_cast<BaseControl*>(deleteControl_.get()), static_cast<BaseControl*>(rotateControl_.get()),
          static_cast<BaseControl*>(scaleControl_.get()), static_cast<BaseControl*>(lockControl_.get())}) {
        if (selection->isElementSupportControl(control->controlType)) control->paintControlWith(canvas);
    }
}

// An empty result tells paintControlInfo to draw nothing; it comes from a selection without a
// paint property or from the type none.
QString CanvasElementControlManager::paintInfoText() {
    auto selection = elementSelectComponent();
    const auto& property = selection->paintProperty();
    if (!property) return {};
    auto* delegate = elementManager_->canvasDelegate();
    const IUnit& unit = delegate->axisUnit();
    // Lengths are shown in the unit of the axis, so the label agrees with the rulers' unit; the
    // angle below needs no such conversion.
    const auto value = [&](double px) {
        return unit.format(unit.toUnitFromDp(px), false, std::nullopt, false, false);
    };
    const QRectF bounds = selectBounds().value_or(QRectF());
    switch (paintInfoType_) {
        case PaintInfoType::size:
            return QStringLiteral("w:") + value(bounds.width()) + QStringLiteral("\nh:") +
                   value(bounds.height());
        case PaintInfoType::location:
            return QStringLiteral("x:") + value(bounds.left()) + QStringLiteral("\ny:") + value(bounds.top());
        case PaintInfoType::rotate:
            // The property holds radians: M_PI / 2 is shown as 90 degrees.
            return NumEx::toDigits(NumEx::sanitizeDegrees(property->angle * 180 / M_PI), 2) +
                   QStringLiteral("°");
        case PaintInfoType::none:
            break;
    }
    return {};
}

// The label is laid out above the unrotated frame in view coordinates, and the painter is then
// turned about the frame's centre, so the label follows the element's rotation at a constant text
// size.
void CanvasElementControlManager::paintControlInfo(QPainter& canvas) {
    const QString text = paintInfoText();
    const auto& property = elementSelectComponent()->paintProperty();
    if (text.isEmpty() || !property) return;
    const auto& viewBox = elementManager_->canvasDelegate()->canvasViewBox();
    QFont font = canvas.font();
    font.setPixelSize(8);
    const QFontMetricsF metrics(font);
    // The huge rectangle keeps the text from being wrapped; the line break inside it still gives
    // two lines.
    const QRectF textRect = metrics.boundingRect(QRectF(0, 0, 1e6, 1e6), Qt::AlignLeft, text);
    const QRectF scaleRect = viewBox.toViewRect(property->paintScaleRect());
    const QSizeF box(textRect.width() + 8, textRect.height() + 4);
    // With a text of 40 by 18 the box is 48 by 22. For a frame whose top is at 100 it reaches from
    // 74 to 96, which leaves a gap of 4.
    const QRectF boxRect(scaleRect.center().x() - box.width() / 2, scaleRect.top() - 4 - box.height(),
                         box.width(), box.height());
    const double angle = NumEx::sanitizeRadians(property->angle);
    const QPointF center = viewBox.toViewPoint(property->paintCenter());
    canvas.save();
    canvas.setRenderHint(QPainter::Antialiasing);
    // Shifting to the centre, rotating and shifting back makes the rotation pivot on the frame's
    // centre instead of the view's origin.
    canvas.translate(center);
    canvas.rotate(angle * 180 / M_PI);
    canvas.translate(-center);
    canvas.setPen(Qt::NoPen);
    canvas.setBrush(QColor(0, 0, 0, 138));
    canvas.drawRoundedRect(boxRect, 4, 4);
    // Upside-down boxes turn their text back upright.
    if (angle > M_PI / 2 && angle < 3 * M_PI / 2) {
        // Mirroring both axes equals a half turn, and doing it about the box's own centre leaves
        // the box where it was drawn.
        canvas.translate(boxRect.center());
        canvas.scale(-1, -1);
        canvas.translate(-boxRect.center());
    }
    canvas.setFont(font);
    canvas.setPen(Qt::white);
    // The offset is half of the 8 and 4 added to the text size, which centres the text in the box.
    canvas.drawText(QRectF(boxRect.topLeft() + QPointF(4, 2), textRect.size()), Qt::AlignLeft, text);
    canvas.restore();
}

// Without a selection the handles are given an empty property instead of the last one, so they are
// told that there is no frame to follow. The translate control is not in the list and gets no
// bounds.
void CanvasElementControlManager::updateControlBounds() {
    auto selection = elementSelectComponent();
    const auto property =
        selection->isSelectedElement() ? selection->paintProperty() : std::optional<PaintProperty>();
    for (BaseControl* control :
         {static_cast<BaseControl*>(deleteControl_.get()), static_cast<BaseControl*>(rotateControl_.get()),
          static_cast<BaseControl*>(scaleControl_.get()), static_cast<BaseControl*>(lockControl_.get())}) {
        control->updatePaintControlBounds(property);
    }
}

void CanvasElementControlManager::onSelfSelectElementChanged() {
    // The handles are placed and the lock is matched before the refresh, so the repaint shows the
    // new selection.
    updateControlBounds();
    lockControl_->setIsLock(elementSelectComponent()->isLockRatio());
    refresh();
}

void CanvasElementControlManager::updatePaintInfoType(PaintInfoType type) {
    paintInfoType_ = type;
    refresh();
}

// Follows a control's gesture. While it runs, rotating shows the angle and moving shows the
// location; other controls leave the label's type alone. Any end returns to the size. Setting
// isFirstTap during a move works because the double tap detector reports an up only while that
// flag is false.
void CanvasElementControlManager::onSelfControlStateChanged(BaseControl* control, const ElementPtr&,
                                                            ControlState state) {
    currentControl_ = control;
    controlState_ = state;
    auto* delegate = elementManager_->canvasDelegate();
    if (state == ControlState::end) {
        // A press that turned nothing leaves every frame as it is: a refit would drop a flipped or
        // stretched group's own flip and scale outside any undo step.
        if (control->controlType == BaseControl::typeRotate && control->isApplied) {
            auto selection = elementSelectComponent();
            selection->updateChildPaintPropertyFromChildren();
            selection->updatePaintPropertyFromChildren();
        }
        updatePaintInfoType(PaintInfoType::size);
    } else if (control->controlType == BaseControl::typeRotate) {
        updatePaintInfoType(PaintInfoType::rotate);
    } else if (control->controlType == BaseControl::typeTranslate) {
        updatePaintInfoType(PaintInfoType::location);
        // Dragging an element must never complete a double tap of the canvas.
        delegate->canvasEventManager().canvasScaleComponent().isFirstTap = true;
    }
    refresh();
}

// Keeps the selection within the current list. With the list A and G, where G holds B and C, and
// with B and D selected, A and G match nothing, B is found among G's members, D stays missing, and
// the selection becomes B alone.
void CanvasElementControlManager::onSelfElementListChanged(const ElementList& before,
                                                           const ElementList& after, UndoType type) {
    auto component = elementSelectComponent();
    if (!component->isSelectedElement()) return;
    // A redo that makes the list longer clears the whole selection, even though the selected
    // elements may still be present.
    if (after.size() > before.size() && type == UndoType::redo) {
        component->resetSelectElement({});
        return;
    }
    // Whatever left the list must leave the selection too, whichever way the list changed;
    // a selected child counts as present while its group is. Looked up by address, the list walked
    // once: asking each listed element about each selected one costs their product, minutes for an
    // ungrouped drawing with everything selected.
    const ElementList& selected = component->children();
    // Starts with every selected element and loses those that are found; what remains has left the
    // list.
    std::unordered_set<const ElementPainter*> missing;
    missing.reserve(selected.size());
    for (const auto& element : selected) missing.insert(element.get());
    // Counts the work done; nothing in this method depends on it.
    listFitVisits_ += selected.size();
    std::vector<const ElementList*> lists{&after};
    // Top-level elements first; a group's members only while a selected one is still unfound.
    for (size_t i = 0; i < lists.size() && !missing.empty(); ++i) {
        for (const auto& element : *lists[i]) {
            ++listFitVisits_;
            if (missing.erase(element.get()) && missing.empty()) break;
            if (const ElementList* members = element->groupMembers(); members && !members->empty()) {
                lists.push_back(members);
            }
        }
    }
    // Nothing has left, so the selection is not reset needlessly.
    if (missing.empty()) return;
    ElementList kept;
    kept.reserve(selected.size());
    for (const auto& element : selected) {
        if (!missing.count(element.get())) kept.push_back(element);
    }
    component->resetSelectElement(kept);
}

// Looks at the given elements themselves and not into groups. If A is given once and the selection
// is A B A, the first A goes and B A remains, in the old order.
void CanvasElementControlManager::onCanvasElementDeleted(const ElementList& elements) {
    auto component = elementSelectComponent();
    if (elements.empty() || !component->isSelectedElement()) return;
    // Each given element takes out its first occurrence: counted by address, so an undone paste of
    // many selected elements is not a search of the selection for each of them.
    std::unordered_map<const ElementPainter*, size_t> leaving;
    leaving.reserve(elements.size());
    for (const auto& element : elements) ++leaving[element.get()];
    const ElementList& selected = component->children();
    listFitVisits_ += elements.size() + selected.size();
    ElementList copy;
    copy.reserve(selected.size());
    for (const auto& element : selected) {
        const auto it = leaving.find(element.get());
        if (it != leaving.end() && it->second > 0) {
            --it->second;
            continue;
        }
        copy.push_back(element);
    }
    // A shorter copy means that something was taken out; otherwise the selection is left
    // untouched.
    if (copy.size() != selected.size()) component->resetSelectElement(copy);
}

// For a change that has already happened: the caller took the snapshot beforehand, whereas
// recordStep takes it itself.
void CanvasElementControlManager::addUndoStateSince(const std::shared_ptr<ElementStateStack>& before,
                                                    const ElementPtr& target) {
    elementManager_->canvasDelegate()->canvasUndoManager().addUntoStateSince(before, target);
}

// Runs the change before returning, so callers may pass lambdas that capture their locals by
// reference. The target must not be null; the public edits test that first.
void CanvasElementControlManager::recordStep(const ElementPtr& target, const std::function<void()>& change) {
    // A step writes every member's record and two snapshots: one read of the ratio serves them all.
    DisplayMetrics::PinnedRatio pinned;
    // The snapshot has to come before the change, and the undo entry after it, or there would be
    // no difference to undo.
    auto before = target->createStateStack();
    change();
    elementManager_->canvasDelegate()->canvasUndoManager().addUntoStateSince(before, target);
}

void CanvasElementControlManager::removeSelectedElement() {
    auto selection = elementSelectComponent();
    if (!selection->isSelectedElement()) return;
    // A copy is needed, since the next line empties the selection's children. Clearing first also
    // means that the list callbacks triggered by the removal find no selection to repair.
    const ElementList list = selection->children();
    selection->resetSelectElement({});
    elementManager_->removeElementList(list);
}

void CanvasElementControlManager::translateElement(const ElementPtr& target, double dx, double dy) {
    if (!target) return;
    // The limit is worked out from the bounds before the move, and its result replaces the
    // requested distance.
    const auto [ldx, ldy] = controlLimit_.limitTranslate(target->elementsBounds(), dx, dy);
    recordStep(target, [&] { target->translateElement(Matrix4::translation(ldx, ldy)); });
}

void CanvasElementControlManager::translateElementCenter(const ElementPtr& target) {
    if (!target) return;
    const auto bounds = target->elementsBounds();
    if (!bounds) return;
    const QPointF center =
        elementManager_->canvasDelegate()->canvasPaintManager().contentManager().canvasCenter();
    // With the canvas centre at (100, 50) and the target's at (30, 80), the move is (70, -30). It
    // passes through translateElement, so the limit applies and the undo step is recorded there.
    const QPointF d = center - bounds->center();
    translateElement(target, d.x(), d.y());
}

void CanvasElementControlManager::rotateElement(const ElementPtr& element, double angle) {
    // The pivot is the centre of the element's paint property, so an element without one cannot be
    // rotated.
    if (!element || !element->paintProperty()) return;
    recordStep(element, [&] {
        element->rotateElement(createRotateMatrix(element->paintProperty()->paintCenter(), angle), false);
        // Inside the step: undo puts back only what a step changed, so a frame refitted after it
        // would keep its new size through an undo.
        auto selection = elementSelectComponent();
        selection->updateChildPaintPropertyFromChildren();
        selection->updatePaintPropertyFromChildren();
    });
}

void CanvasElementControlManager::scaleElement(const ElementPtr& target, bool lockRatio, double sx,
                                               double sy) {
    if (!target) return;
    // The check below judges the limited factors, as these are the ones applied. The finite test
    // is needed besides the comparison, because NaN is not less than or equal to zero and would
    // slip through.
    const auto [lsx, lsy] = controlLimit_.limitScale(lockRatio, target->elementsBounds(), sx, sy);
    // A zero, negative or broken factor would collapse or corrupt the geometry.
    if (!std::isfinite(lsx) || !std::isfinite(lsy) || lsx <= 0 || lsy <= 0) return;
    recordStep(target, [&] { target->scaleElement(std::nullopt, lsx, lsy); });
}

void CanvasElementControlManager::flipElementWithScale(const ElementPtr& target, bool flipX, bool flipY) {
    if (!target) return;
    // Flipping about its own centre keeps the target in place; without a paint property the anchor
    // stays empty.
    std::optional<QPointF> anchor;
    if (target->paintProperty()) anchor = target->paintProperty()->paintCenter();
    recordStep(target, [&] { target->flipElementWithScale(anchor, flipX, flipY); });
}

void CanvasElementControlManager::updateElementLockState() {
    auto selection = elementSelectComponent();
    selection->setIsLockRatio(!selection->isLockRatio());
    // The handle is set from the selection's value after the toggle, so the two cannot drift
    // apart.
    lockControl_->setIsLock(selection->isLockRatio());
    refresh();
}

}  // namespace kx
