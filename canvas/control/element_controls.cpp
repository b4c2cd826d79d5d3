/*
 * Turns pointer gestures on the canvas into edits of the selection: delete, rotate, scale, lock
 * and move. A gesture begins when interceptPointerEvent accepts a press; onFirstPointerEvent then
 * follows that pointer, and the dragging controls take a snapshot in startControlTarget, apply
 * each step through applyFromStart and close with endControlTarget. Matrices and factors are
 * measured from the press, not from the last move, so they only fit the starting state. The
 * derived handlers do their own work first and call the base handler last, because it clears
 * isPointerDownIn when the pointer finishes.
 */
#include "canvas/control/element_controls.h"

#include <QImage>
#include <cmath>

#include "canvas/core/canvas_delegate.h"
#include "canvas/core/canvas_refresh_batch.h"
#include "canvas/core/canvas_view_box.h"
#include "canvas/element/element_state_stack.h"
#include "canvas/manager/canvas_element_control_manager.h"
#include "canvas/manager/canvas_element_manager.h"
#include "canvas/manager/element_select_component.h"
#include "canvas/vector/svg_decoder.h"
#include "foundation/geometry/geometry_helpers.h"
#include "foundation/geometry/matrix4_ex.h"
#include "foundation/touch/event_ex.h"
#include "foundation/units/display_metrics.h"

namespace kx {

using Kind = PointerEvent::Kind;

BaseControl::BaseControl(CanvasElementControlManager* controlManager, int controlType)
    : controlManager(controlManager), controlType(controlType) {}

BaseControl::~BaseControl() = default;

std::shared_ptr<const QPicture> BaseControl::loadControlPicture(const QString& name) {
    std::optional<QPicture> picture = loadAssetSvgPicture(QStringLiteral("assets/svg/") + name);
    return picture ? std::make_shared<const QPicture>(std::move(*picture)) : nullptr;
}

// Walks through the control manager, element manager and delegate on each call without checking
// them, so all three must exist before a control paints or handles an event.
CanvasViewBox& BaseControl::canvasViewBox() const {
    return controlManager->elementManager()->canvasDelegate()->canvasViewBox();
}

const CanvasStyle& BaseControl::canvasStyle() const {
    return controlManager->elementManager()->canvasDelegate()->canvasStyle();
}

// Uses the view box as it is at the time of the event, so a stored point such as downScenePoint
// stays comparable with later ones if the view moves in between.
QPointF BaseControl::scenePointOf(const PointerEvent& event) const {
    return canvasViewBox().toScenePoint(event.localPosition);
}

void BaseControl::refresh() const {
    controlManager->elementManager()->canvasDelegate()->refresh();
}

// Without a property, or for a type that has no corner such as typeTranslate, the bounds are
// cleared; the handle is then neither painted by paintControlWith nor hit by isPointerInBounds.
void BaseControl::updatePaintControlBounds(const std::optional<PaintProperty>& property) {
    if (!property) {
        controlBounds.reset();
        return;
    }
    switch (controlType) {
        case typeDelete:
            controlBounds = getLTControlBounds(*property);
            break;
        case typeRotate:
            controlBounds = getRTControlBounds(*property);
            break;
        case typeScale:
            controlBounds = getRBControlBounds(*property);
            break;
        case typeLock:
            controlBounds = getLBControlBounds(*property);
            break;
        default:
            controlBounds.reset();
            break;
    }
}

// Works in view coordinates, so the handle keeps its size at any zoom. `ox` and `oy` are -1 or 1
// and point away from the element at the given corner.
QRectF BaseControl::cornerBounds(const PaintProperty& property, const QPointF& corner, double ox,
                                 double oy) const {
    const auto& viewBox = canvasViewBox();
    const QRectF r = property.paintScaleRect();
    const QPointF c = viewBox.toViewPoint(r.center());
    const QPointF q = viewBox.toViewPoint(corner);
    const double half = controlSize / 2;
    // With controlSize 24 and controlInset 4 the handle's centre lies 12 - 4 = 8 outside the
    // corner on both axes: a bottom-right corner at (100, 60) gives (108, 68).
    QPointF p = q + QPointF(half * ox, half * oy) - QPointF(controlInset * ox, controlInset * oy);
    Matrix4 rotation;
    // The corner was taken before rotation, so the handle's centre is now turned around the
    // element's centre. The returned square itself stays upright, which suits a round handle.
    Matrix4Ex::rotateBy(rotation, property.angle, c);
    p = rotation.map(p);
    return QRectF(p.x() - half, p.y() - half, controlSize, controlSize);
}

QRectF BaseControl::getLTControlBounds(const PaintProperty& p) const {
    return cornerBounds(p, p.paintScaleRect().topLeft(), -1, -1);
}

QRectF BaseControl::getRTControlBounds(const PaintProperty& p) const {
    return cornerBounds(p, p.paintScaleRect().topRight(), 1, -1);
}

QRectF BaseControl::getRBControlBounds(const PaintProperty& p) const {
    return cornerBounds(p, p.paintScaleRect().bottomRight(), 1, 1);
}

QRectF BaseControl::getLBControlBounds(const PaintProperty& p) const {
    return cornerBounds(p, p.paintScaleRect().bottomLeft(), -1, 1);
}

void BaseControl::paintControlWith(QPainter& canvas) {
    if (!controlBounds) return;
    canvas.save();
    canvas.setRenderHint(QPainter::Antialiasing);
    canvas.setPen(Qt::NoPen);
    QColor background = canvasStyle().controlBgColor;
    if (isPointerDownIn) background.setAlphaF(0.6f);
    canvas.setBrush(background);
    canvas.drawEllipse(controlBounds->center(), controlSize / 2, controlSize / 2);
    // An empty bounding rectangle would make the scale below divide by zero, so such a picture is
    // skipped and only the disc is drawn.
    if (controlPicture && !controlPicture->boundingRect().isEmpty()) {
        const QRectF target = controlBounds->adjusted(8, 8, -8, -8);
        const QRectF bounds = controlPicture->boundingRect();
        QSizeF size = bounds.size();
        size.scale(target.size(), Qt::KeepAspectRatio);
        // Icons are tinted white so that any drawing reads on the dark handle.
        const double ratio = 4;
        // At four times the target size, an 8 × 8 icon in a 24-unit handle gets 32 × 32 pixels.
        // The separate image also confines the tint to the icon; on `canvas` it would recolour the
        // disc as well.
        QImage icon((size * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
        icon.fill(Qt::transparent);
        {
            QPainter iconPainter(&icon);
            iconPainter.scale(icon.width() / bounds.width(), icon.height() / bounds.height());
            iconPainter.drawPicture(-bounds.topLeft(), *controlPicture);
            // SourceIn keeps the alpha already drawn and replaces the colour. The transform is
            // dropped first because the fill rectangle is given in image pixels.
            iconPainter.resetTransform();
            iconPainter.setCompositionMode(QPainter::CompositionMode_SourceIn);
            iconPainter.fillRect(icon.rect(), Qt::white);
        }
        canvas.drawImage(QRectF(target.center() - QPointF(size.width(), size.height()) / 2, size), icon);
    }
    canvas.restore();
}

bool BaseControl::isPointerInBounds(const PointerEvent& event) const {
    return controlBounds && controlBounds->contains(event.localPosition);
}

void BaseControl::dispatchPointerEvent(const PointerEvent& event) {
    // Evaluated before the base class handles the event, while the fields still describe the
    // previous gesture. A further press during an unfinished gesture is not a new one and leaves
    // the flags below alone.
    const bool newGesture = event.kind == Kind::down && (!firstDownEvent || isFirstEventFinished);
    IHandleEventMixin::dispatchPointerEvent(event);
    if (newGesture) {
        isFirstMoveWait = true;
        isApplied = false;
        isPointerDownIn = false;
    }
}

// Claims only the first pointer's press inside the handle. The isPointerDownIn set here is what
// lets that pointer's later events through in onFirstPointerEvent.
bool BaseControl::interceptPointerEvent(PointerDispatchMixin&, const PointerEvent& event) {
    if (event.kind != Kind::down || !isFirstPointerEvent(event) || !isPointerInBounds(event)) return false;
    isPointerDownIn = true;
    onSelfFirstPointerDown(event);
    return true;
}

// The stored point is the reference for the whole drag; the refresh shows the handle with its more
// transparent pressed background.
void BaseControl::onSelfFirstPointerDown(const PointerEvent& event) {
    downScenePoint = scenePointOf(event);
    refresh();
}

bool BaseControl::onPointerEvent(PointerDispatchMixin& dispatcher, const PointerEvent& event) {
    if (isFirstPointerEvent(event)) return onFirstPointerEvent(dispatcher, event);
    return IHandleEventMixin::onPointerEvent(dispatcher, event);
}

bool BaseControl::onFirstPointerEvent(PointerDispatchMixin&, const PointerEvent& event) {
    if (!isPointerDownIn) return false;
    // Lock and delete act on release, and only inside the handle, so sliding off before letting go
    // cancels them.
    if (event.kind == Kind::up && isPointerInBounds(event)) {
        if (controlType == typeLock) {
            controlManager->updateElementLockState();
        } else if (controlType == typeDelete) {
            controlManager->removeSelectedElement();
        }
    }
    if (EventEx::isPointerFinish(event)) {
        isPointerDownIn = false;
        controlManager->resetPaintInfoType();
    }
    // A pressed handle keeps the gesture, so the selection underneath never starts a marquee.
    return true;
}

// A null target changes nothing. A target without a paint property leaves startCenter and
// startAnchor empty, which makes rotation and scaling ignore the moves that follow. The manager is
// told last, when target and snapshot are already in place.
void BaseControl::startControlTarget(const ElementPtr& target) {
    if (!target) return;
    const auto& property = target->paintProperty();
    startCenter = property ? std::optional(property->paintCenter()) : std::nullopt;
    startAnchor = property ? std::optional(property->anchor()) : std::nullopt;
    controlTarget = target;
    startStateStack = target->createStateStack();
    controlManager->onSelfControlStateChanged(this, target, CanvasElementControlManager::ControlState::start);
}

void BaseControl::applyFromStart(const ElementStateStack::RowChange& own,
                                 const std::function<void()>& whole) {
    // A step writes every member's record: one read of the ratio serves them all.
    DisplayMetrics::PinnedRatio pinned;
    // Both guards last until the function returns and so cover either path. `whole` runs only if
    // there is no snapshot or restoreChanged returns false; running both would apply the step
    // twice.
    CanvasRefreshBatch batch;
    if (startStateStack && startStateStack->restoreChanged(own)) return;
    whole();
}

void BaseControl::applyTargetMatrix(const Matrix4& matrix) {
    if (!controlTarget) return;
    // Tells endControlTarget that there is something to undo; a gesture that never gets here
    // leaves no undo state.
    isApplied = true;
    const bool rotate = controlType == typeRotate;
    // Only rotation and translation take their change from a matrix here; other types just go back
    // to their start state.
    if (!rotate && controlType != typeTranslate) {
        if (startStateStack) startStateStack->restore();
        return;
    }
    applyFromStart(
        [&](std::size_t, PaintProperty& p) {
            if (rotate) {
                p.applyRotate(matrix, false);
            } else {
                p.applyTranslate(matrix);
            }
        },
        [&] {
            if (rotate) {
                controlTarget->rotateElement(matrix, false);
            } else {
                controlTarget->translateElement(matrix);
            }
        });
}

void BaseControl::applyScaleMatrix(const QPointF& anchor, double sx, double sy) {
    if (!controlTarget) return;
    isApplied = true;
    if (auto selection = std::dynamic_pointer_cast<ElementSelectComponent>(controlTarget)) {
        // The selection's own frame is stretched, its members with the matrix that frame gives.
        Matrix4 members = ElementGroupPainter::ownScaleMatrix(std::nullopt, anchor, sx, sy);
        applyFromStart(
            [&](std::size_t row, PaintProperty& p) {
                // Row 0 has to come first: it computes `members` from the frame's property before
                // applyScale changes that property, and the later rows read the result through the
                // captured reference.
                if (row == 0) {
                    members = ElementGroupPainter::ownScaleMatrix(p, anchor, sx, sy);
                    p.applyScale(sx, sy);
                } else {
                    p.applyScaleWithCenter(members);
                }
            },
            [&] { selection->scaleElement(anchor, sx, sy); });
    } else {
        const Matrix4 m = createScaleMatrix(sx, sy, anchor);
        applyFromStart([&](std::size_t, PaintProperty& p) { p.applyScaleWithCenter(m); },
                       [&] { controlTarget->scaleElementWithCenter(m); });
    }
}

// The manager hears of the end while controlTarget is still set. In a rotate or scale gesture that
// never passed the move threshold the target is null, and it is handed on as null.
void BaseControl::endControlTarget() {
    controlManager->onSelfControlStateChanged(this, controlTarget,
                                              CanvasElementControlManager::ControlState::end);
    startCenter.reset();
    startAnchor.reset();
    if (isApplied && controlTarget) {
        // Has to run before the resets below, which drop both the snapshot and the target.
        controlManager->addUndoStateSince(startStateStack, controlTarget);
    }
    isApplied = false;
    controlTarget.reset();
    startStateStack.reset();
    ElementStateStack::releaseSpareChanged();
}

// Maps a scene point into the element's unrotated frame, where its sides run along x and y. A
// given point always yields a value, possibly unchanged, so callers that pass one may dereference
// the result.
std::optional<QPointF> BaseControl::reverseRotateScenePoint(std::optional<QPointF> scenePoint) const {
    if (!scenePoint) return std::nullopt;
    if (!startCenter || !controlTarget || !controlTarget->paintProperty()) return scenePoint;
    const double angle = controlTarget->paintProperty()->angle;
    // The angle is in radians. Whole turns, such as 0 or 2π, return the point itself and so add no
    // rounding error.
    const double turns = angle / (2 * M_PI);
    if (std::abs(turns - std::round(turns)) < 1e-12) return scenePoint;
    return createRotateMatrix(*startCenter, -angle).map(*scenePoint);
}

DeleteControl::DeleteControl(CanvasElementControlManager* manager) : BaseControl(manager, typeDelete) {
    controlPicture = loadControlPicture(QStringLiteral("canvas_delete_point.svg"));
}

RotateControl::RotateControl(CanvasElementControlManager* manager) : BaseControl(manager, typeRotate) {
    controlPicture = loadControlPicture(QStringLiteral("canvas_rotate_point.svg"));
}

bool RotateControl::onFirstPointerEvent(PointerDispatchMixin& dispatcher, const PointerEvent& event) {
    if (isPointerDownIn) {
        if (event.kind == Kind::down) {
            controlManager->updatePaintInfoType(CanvasElementControlManager::PaintInfoType::rotate);
        } else if (event.kind == Kind::move && isFirstMoveWait) {
            // The move that passes the threshold only takes the snapshot; turning starts with the
            // next one.
            if (EventEx::isMoveExceed(event, firstDownEvent->localPosition)) {
                isFirstMoveWait = false;
                startControlTarget(controlManager->elementSelectComponent());
            }
        } else if (event.kind == Kind::move && startCenter) {
            const QPointF current = scenePointOf(event);
            // The angle runs from the press to the pointer as seen from the start centre. With the
            // centre at (0, 0), the press at (10, 0) and the pointer at (0, 10) it is a quarter
            // turn in total, however many moves led there.
            const double angle = angleBetween(*startCenter, downScenePoint, *startCenter, current);
            applyTargetMatrix(createRotateMatrix(*startCenter, angle));
        } else if (EventEx::isPointerFinish(event)) {
            endControlTarget();
        }
    }
    return BaseControl::onFirstPointerEvent(dispatcher, event);
}

ScaleControl::ScaleControl(CanvasElementControlManager* manager) : BaseControl(manager, typeScale) {
    controlPicture = loadControlPicture(QStringLiteral("canvas_scale_point.svg"));
}

bool ScaleControl::_isLockRatio() const {
    return controlManager->elementSelectComponent()->isLockRatio();
}

bool ScaleControl::onFirstPointerEvent(PointerDispatchMixin& dispatcher, const PointerEvent& event) {
    if (isPointerDownIn) {
        if (event.kind == Kind::move && isFirstMoveWait) {
            if (EventEx::isMoveExceed(event, firstDownEvent->localPosition)) {
                isFirstMoveWait = false;
                startControlTarget(controlManager->elementSelectComponent());
                // Press point and anchor are mapped once per drag. If startAnchor is empty,
                // anchorLocalPoint becomes empty too and the later moves do nothing.
                downLocalPoint = *reverseRotateScenePoint(downScenePoint);
                anchorLocalPoint = reverseRotateScenePoint(startAnchor);
            }
        } else if (event.kind == Kind::move && anchorLocalPoint && startAnchor) {
            const QPointF p = *reverseRotateScenePoint(scenePointOf(event));
            const QPointF a = *anchorLocalPoint;
            const QPointF d = downLocalPoint;
            double sx, sy;
            if (_isLockRatio()) {
                // With the anchor at (0, 0), the press at (30, 40) and the pointer at (60, 80),
                // both factors are 100 / 50 = 2.
                sx = sy = distance(a, p) / distance(a, d);
            } else {
                // With the anchor at (0, 0), the press at (100, 50) and the pointer at (150, 100),
                // sx is 1.5 and sy is 2. Beyond the anchor a factor turns negative and the step is
                // skipped, so the element keeps its last size instead of flipping.
                sx = (a.x() - p.x()) / (a.x() - d.x());
                sy = (a.y() - p.y()) / (a.y() - d.y());
            }
            // A pointer on the anchor's axis (or a handle pressed on the anchor) gives no usable factor.
            if (std::isfinite(sx) && std::isfinite(sy) && sx > 0 && sy > 0)
                applyScaleMatrix(*startAnchor, sx, sy);
        } else if (EventEx::isPointerFinish(event)) {
            endControlTarget();
        }
    }
    return BaseControl::onFirstPointerEvent(dispatcher, event);
}

LockControl::LockControl(CanvasElementControlManager* manager) : BaseControl(manager, typeLock) {
    lockPicture = loadControlPicture(QStringLiteral("canvas_lock_point.svg"));
    unlockPicture = loadControlPicture(QStringLiteral("canvas_unlock_point.svg"));
    // Matches the initial isLock_, which is true.
    controlPicture = lockPicture;
}

// Changes only the flag and the icon. A tap on the handle goes to the manager's
// updateElementLockState from the base handler, not through here.
void LockControl::setIsLock(bool value) {
    isLock_ = value;
    controlPicture = value ? lockPicture : unlockPicture;
    refresh();
}

// Loads no picture and gets no bounds from updatePaintControlBounds: the selection itself is the
// area to press.
TranslateControl::TranslateControl(CanvasElementControlManager* manager)
    : BaseControl(manager, typeTranslate) {}

bool TranslateControl::interceptPointerEvent(PointerDispatchMixin& dispatcher, const PointerEvent& event) {
    if (!isFirstPointerEvent(event)) return BaseControl::interceptPointerEvent(dispatcher, event);
    auto selection = controlManager->elementSelectComponent();
    if (event.kind == Kind::down) {
        downScenePoint = scenePointOf(event);
        // A press inside the current selection keeps it, even if another element lies at the same
        // point; findElement is asked only when this test fails.
        if (selection->isSelectedElement() && selection->hitTest(downScenePoint)) {
            isPointerDownIn = true;
            isFirstMoveWait = true;
            controlManager->updatePaintInfoType(CanvasElementControlManager::PaintInfoType::location);
            startControlTarget(selection);
            return true;
        }
        const auto hits = controlManager->elementManager()->findElement(downScenePoint);
        if (!hits.empty()) {
            // Of several hits the last one is taken, and it replaces the whole selection.
            selection->resetSelectElement({hits.back()});
            isPointerDownIn = true;
            startControlTarget(selection);
            return true;
        }
        return false;
    }
    if (event.kind == Kind::move && isPointerDownIn && isFirstMoveWait && dispatcher.pointerCount() <= 1 &&
        EventEx::isMoveExceed(event, firstDownEvent->localPosition)) {
        isFirstMoveWait = false;
        startControlTarget(selection);
        return true;
    }
    return BaseControl::interceptPointerEvent(dispatcher, event);
}

bool TranslateControl::onFirstPointerEvent(PointerDispatchMixin& dispatcher, const PointerEvent& event) {
    if (isPointerDownIn) {
        // Fed before the branches below because endControlTarget clears controlTarget, without
        // which onDoubleTapDetectorPointerEvent dispatches nothing.
        addDoubleTapDetectorPointerEvent(event);
        if (event.kind == Kind::move && isFirstMoveWait) {
            if (EventEx::isMoveExceed(event, firstDownEvent->localPosition)) {
                isFirstMoveWait = false;
                controlManager->updatePaintInfoType(CanvasElementControlManager::PaintInfoType::location);
            }
        } else if (event.kind == Kind::move) {
            if (dispatcher.pointerCount() <= 1) {
                // The offset is the total since the press, so steps skipped while a second pointer
                // is down need no catching up.
                const QPointF delta = scenePointOf(event) - downScenePoint;
                applyTargetMatrix(Matrix4::translation(delta.x(), delta.y()));
            }
        } else if (EventEx::isPointerFinish(event)) {
            endControlTarget();
        }
    }
    return BaseControl::onFirstPointerEvent(dispatcher, event);
}

bool TranslateControl::onDoubleTapDetectorPointerEvent(const PointerEvent&) {
    if (!controlTarget) return false;
    controlManager->elementManager()->canvasDelegate()->dispatchDoubleTapElement(controlTarget);
    return true;
}

}  // namespace kx
