/*
 * Ties the parts of one canvas together: each is built on first use, and changes reach the others
 * through the dispatch methods. A dispatch that alters the picture first updates the managers and
 * caches, then tells the listeners, and ends in refresh(), so callbacks see settled state before a
 * repaint is requested. refresh() also restarts the idle timer, unless an open CanvasRefreshBatch
 * on the thread holds it back until the outermost batch ends. Pointer events go to the event
 * manager first and to the listeners afterwards. A showRect that comes before the first usable
 * layout is stored and applied by layout().
 */
#include "canvas/core/canvas_delegate.h"

#include <QDateTime>
#include <QPointer>
#include <algorithm>
#include <utility>
#include <vector>

#include "canvas/core/canvas_axis_manager.h"
#include "canvas/core/canvas_paint_manager.h"
#include "canvas/core/canvas_refresh_batch.h"
#include "canvas/core/canvas_view_box.h"
#include "canvas/element/element_group_painter.h"
#include "canvas/input/canvas_event_manager.h"
#include "canvas/manager/canvas_element_control_manager.h"
#include "canvas/manager/canvas_element_manager.h"
#include "canvas/manager/canvas_undo_manager.h"
#include "canvas/manager/element_picture_cache.h"
#include "canvas/manager/element_select_component.h"
#include "foundation/log/error_print.h"
#include "foundation/log/l.h"
#include "foundation/touch/event_ex.h"
#include "foundation/units/display_metrics.h"

namespace kx {

CanvasDelegate::CanvasDelegate(QObject* parent) : QObject(parent) {}

// Tests the pointer and does not call canvasElementManager(), which would build a manager just to
// destroy it.
CanvasDelegate::~CanvasDelegate() {
    detach();
    // Elements outlive the canvas in the project model; they must not point at it afterwards.
    if (canvasElementManager_) {
        for (const auto& element : canvasElementManager_->elements()) element->detachFromCanvasDelegate();
        for (const auto& element : canvasElementManager_->afterElements())
            element->detachFromCanvasDelegate();
    }
}

// Built on the first call, as are the four parts below, so a canvas pays only for what is used and
// the parts may ask for each other through the delegate in any order.
CanvasViewBox& CanvasDelegate::canvasViewBox() {
    if (!canvasViewBox_) canvasViewBox_ = std::make_unique<CanvasViewBox>(this);
    return *canvasViewBox_;
}

CanvasPaintManager& CanvasDelegate::canvasPaintManager() {
    if (!canvasPaintManager_) canvasPaintManager_ = std::make_unique<CanvasPaintManager>(this);
    return *canvasPaintManager_;
}

CanvasElementManager& CanvasDelegate::canvasElementManager() {
    if (!canvasElementManager_) canvasElementManager_ = std::make_unique<CanvasElementManager>(this);
    return *canvasElementManager_;
}

CanvasUndoManager& CanvasDelegate::canvasUndoManager() {
    if (!canvasUndoManager_) canvasUndoManager_ = std::make_unique<CanvasUndoManager>(this);
    return *canvasUndoManager_;
}

CanvasEventManager& CanvasDelegate::canvasEventManager() {
    if (!canvasEventManager_) canvasEventManager_ = std::make_unique<CanvasEventManager>(this);
    return *canvasEventManager_;
}

void CanvasDelegate::handleEvent(const PointerEvent& event) {
    // A drag step moves the whole selection; its conversions share one read of the ratio.
    DisplayMetrics::PinnedRatio pinned;
    // Only a press is checked: a move or release of a known pointer is the normal course of a
    // gesture.
    if (event.kind == PointerEvent::Kind::down) {
        // A new press of a pointer we still think is down means its release went elsewhere.
        const auto* stale = canvasEventManager().pointerMap.find(event.pointer);
        // The second map is asked only when the first has no entry, so a pointer known to both
        // still gets a single cancel.
        if (!stale)
            stale = canvasElementManager().canvasElementControlManager().pointerMap.find(event.pointer);
        if (stale) {
            // Built as a separate event before anything handles it, because stale points into a
            // map that the handling may change.
            const PointerEvent cancel = createPointerCancelEvent(*stale);
            canvasEventManager().handleEvent(cancel);
            dispatchCanvasEventChanged(cancel);
        }
    }
    canvasEventManager().handleEvent(event);
    dispatchCanvasEventChanged(event);
}

void CanvasDelegate::cancelPointerEvents() {
    // Both dispatchers track their own pointers; each open one gets its cancel exactly once.
    auto& events = canvasEventManager();
    auto& controls = canvasElementManager().canvasElementControlManager();
    // Collected first and sent afterwards: handling a cancel may change the very maps being
    // walked.
    std::vector<PointerEvent> open;
    for (const auto& entry : events.pointerMap.entries()) open.push_back(entry.second);
    for (const auto& entry : controls.pointerMap.entries()) {
        // With pointer 1 in both maps and pointer 2 only among the controls, the list ends up with
        // two entries, not three.
        if (!events.pointerMap.find(entry.first)) open.push_back(entry.second);
    }
    for (const auto& last : open) handleEvent(createPointerCancelEvent(last));
}

// The order matters: the ruler rectangles are computed from the paint bounds set in the first
// step, and a waiting rectangle can be shown only once the view box has its size.
void CanvasDelegate::layout(const QSizeF& size) {
    canvasViewBox().updatePaintBounds(size);
    canvasPaintManager().onUpdatePaintBounds();
    applyPendingShowRect();
}

void CanvasDelegate::paint(QPainter& canvas, const QPointF& offset, const QRegion& dirty) {
    canvasPaintManager().paint(canvas, offset, dirty);
    dispatchCanvasPaint();
}

namespace {

// Batches nest, so this counts the open ones. Both variables are per thread, so a batch on one
// thread does not hold back refreshes on another.
thread_local int refreshBatchDepth = 0;
// Guarded pointers: a canvas destroyed while the batch is open turns null here and is skipped at
// the end.
thread_local std::vector<QPointer<CanvasDelegate>> heldBackRefreshes;

}  // namespace

CanvasRefreshBatch::CanvasRefreshBatch() {
    ++refreshBatchDepth;
}

CanvasRefreshBatch::~CanvasRefreshBatch() {
    // With two nested batches the inner end brings 2 down to 1 and returns; the outer one reaches
    // 0 and goes on.
    if (--refreshBatchDepth > 0) return;
    // The list is emptied before the refreshes run. The depth is already 0, so refresh() is not
    // held back again, and a batch opened by something that reacts to it starts with a list of its
    // own.
    const auto held = std::exchange(heldBackRefreshes, {});
    for (const auto& delegate : held)
        if (delegate) delegate->refresh();
}

bool CanvasRefreshBatch::holdBack(CanvasDelegate* delegate) {
    if (refreshBatchDepth == 0) return false;
    // One entry per canvas: fifty requests within a batch end in one refresh.
    if (std::find(heldBackRefreshes.begin(), heldBackRefreshes.end(), delegate) == heldBackRefreshes.end())
        heldBackRefreshes.emplace_back(delegate);
    return true;
}

void CanvasDelegate::refresh() {
    // A held-back call changes nothing at all: no counter, no time stamp, no timer.
    if (CanvasRefreshBatch::holdBack(this)) return;
    // Read before it is overwritten, since idle listeners receive the time of the refresh before
    // the latest. After refreshes at 1000 and 1500 they get 1000; after a single first refresh
    // they get 0.
    const auto previous = lastRefreshTime_;
    lastRefreshTime_ = std::chrono::milliseconds(QDateTime::currentMSecsSinceEpoch());
    ++repaint_;
    emit repaintRequested();
    // One timer, restarted: a drag frame refreshes once per moved element.
    if (!idleTimer_) {
        idleTimer_ = new QTimer(this);
        idleTimer_->setSingleShot(true);
        // Connected once; the lambda reads idlePrevious_ when the timer fires, so it hands out the
        // value of the last refresh and not the one from the time of connecting.
        connect(idleTimer_, &QTimer::timeout, this, [this] { dispatchCanvasIdle(idlePrevious_); });
    }
    idlePrevious_ = previous;
    // Starting a running timer begins its wait anew, so idle is reported one full timeout, 10
    // seconds by default, after the last refresh.
    idleTimer_->start(idleTimeout_);
}

void CanvasDelegate::addCanvasListener(const std::shared_ptr<CanvasListener>& listener) {
    // A null listener or one already in the list is ignored, so adding twice does not make it hear
    // events twice.
    if (!listener ||
        std::find(canvasListeners_->begin(), canvasListeners_->end(), listener) != canvasListeners_->end()) {
        return;
    }
    // The change is made on a copy that then replaces the list; a dispatch under way keeps walking
    // the old one.
    auto listeners = *canvasListeners_;
    listeners.push_back(listener);
    canvasListeners_ =
        std::make_shared<const std::vector<std::shared_ptr<CanvasListener>>>(std::move(listeners));
}

void CanvasDelegate::removeCanvasListener(const std::shared_ptr<CanvasListener>& listener) {
    if (std::find(canvasListeners_->begin(), canvasListeners_->end(), listener) == canvasListeners_->end())
        return;
    auto listeners = *canvasListeners_;
    std::erase(listeners, listener);
    canvasListeners_ =
        std::make_shared<const std::vector<std::shared_ptr<CanvasListener>>>(std::move(listeners));
}

const IUnit& CanvasDelegate::axisUnit() {
    return canvasPaintManager().axisManager().axisUnit();
}

void CanvasDelegate::setAxisUnit(const IUnit& unit) {
    // Taken before the setter replaces it, so listeners can be told both units. Setting the same
    // unit again still sends the notice.
    const IUnit* old = &axisUnit();
    canvasPaintManager().axisManager().setAxisUnit(unit);
    dispatchCanvasUnitChanged(old, &unit);
}

void CanvasDelegate::showRect(std::optional<QRectF> rect, const ElementPtr& elementPainter) {
    // A given rectangle wins over the element; an element without a paint property falls through
    // to the bounds of all elements.
    if (!rect && elementPainter && elementPainter->paintProperty()) {
        rect = elementPainter->paintProperty()->paintBounds();
    }
    if (!rect) rect = canvasElementManager().allElementsBounds();
    if (!rect) return;
    CanvasViewBox& viewBox = canvasViewBox();
    if (!viewBox.isCanvasBoxInitialize()) {
        // Applied once by the first layout that gives the canvas an area.
        pendingShowRect_ = rect;
        return;
    }
    const QRectF r = *rect;
    const QPointF c = r.center();
    const double cw = viewBox.canvasBounds().width();
    const double ch = viewBox.canvasBounds().height();
    const QRectF v = viewBox.canvasVisibleBounds();
    // The margin shrinks with the rectangle's share of the view: 400 wide in a visible width of
    // 800 gives 32 * 400 / 800 = 16 on each side, so 432 in all. An empty view gives none and
    // avoids a division by zero.
    const double dx = v.width() > 0 ? 32 * r.width() / v.width() : 0;
    const double dy = v.height() > 0 ? 32 * r.height() / v.height() : 0;
    const QRectF padded = r.adjusted(-dx, -dy, dx, dy);
    double sx = viewBox.scaleX();
    double sy = viewBox.scaleY();
    // A rectangle that fits keeps the present scales and is merely centred; this never zooms in to
    // fill the canvas.
    if (padded.width() > v.width() || padded.height() > v.height()) {
        // A side without length sets no limit: infinity loses to the other side in the minimum
        // below.
        const double fitW =
            padded.width() > 0 ? cw / padded.width() : std::numeric_limits<double>::infinity();
        const double fitH =
            padded.height() > 0 ? ch / padded.height() : std::numeric_limits<double>::infinity();
        // The tighter side decides, and both axes get the same scale. A canvas of 800 x 600 and a
        // padded 1600 x 600 give 0.5 and 1, so 0.5.
        sx = sy = std::min(fitW, fitH);
    }
    // The scaling is done about c, so c itself is moved only by the first translation. With c at
    // (100, 50) and a canvas of 800 x 600 that is (300, 250), which puts c at (400, 300), the
    // middle.
    Matrix4 target = Matrix4::translation(cw / 2 - c.x(), ch / 2 - c.y());
    target.translate(c.x(), c.y());
    target.scale(sx, sy);
    target.translate(-c.x(), -c.y());
    viewBox.changeMatrix(target, true);
}

void CanvasDelegate::applyPendingShowRect() {
    if (!pendingShowRect_ || !canvasViewBox().isCanvasBoxInitialize()) return;
    const QRectF rect = *pendingShowRect_;
    // Cleared before the call, so later layouts do not move the view again.
    pendingShowRect_.reset();
    showRect(rect);
}

QFuture<QImage> CanvasDelegate::rasterizeElement(const ElementPtr& element) {
    if (!element || !element->paintProperty()) return QtFuture::makeReadyFuture(QImage());
    // The image is drawn on the calling thread before this returns; the future is already finished
    // when the caller gets it.
    return QtFuture::makeReadyFuture(
        element->rasterizeWithin(element->paintProperty()->paintBounds(), 1, AnnotationMeta::rasterize()));
}

// Can be called repeatedly, and the canvas stays usable: the next refresh() finds no timer and
// makes a new one.
void CanvasDelegate::detach() {
    if (idleTimer_) {
        idleTimer_->stop();
        // Deferred, so an idle callback may call detach() while the timer is still emitting its
        // signal.
        idleTimer_->deleteLater();
        idleTimer_ = nullptr;
    }
    // Animations are children of the delegate; stopping them ends their frames.
    for (auto* animation : findChildren<QVariantAnimation*>(Qt::FindDirectChildrenOnly)) animation->stop();
}

void CanvasDelegate::eachCanvasListener(const std::function<void(CanvasListener&)>& action) {
    // This local pointer keeps the list alive when a callback adds or removes a listener. One
    // removed midway is still called in this round, and one added is first called in the next.
    const auto listeners = canvasListeners_;
    for (const auto& listener : *listeners) {
        try {
            action(*listener);
        } catch (...) {
            reportError(std::current_exception());
        }
    }
}

void CanvasDelegate::dispatchCanvasPaint() {
    eachCanvasListener([](CanvasListener& l) {
        if (l.onCanvasPaint) l.onCanvasPaint();
    });
}

void CanvasDelegate::dispatchCanvasIdle(std::chrono::milliseconds previous) {
    eachCanvasListener([&](CanvasListener& l) {
        if (l.onCanvasIdle) l.onCanvasIdle(this, previous);
    });
}

void CanvasDelegate::dispatchCanvasViewBoxChanged(CanvasViewBox* viewBox, bool paintBoundsChanged,
                                                  bool completed) {
    // Control bounds and ticks come first, so whoever reacts to the signal or the callback reads
    // values that match the new view box.
    canvasElementManager().canvasElementControlManager().updateControlBounds();
    canvasPaintManager().axisManager().updateAxisData(*viewBox);
    emit canvasViewBoxChanged();
    eachCanvasListener([&](CanvasListener& l) {
        if (l.onCanvasViewBoxChanged) l.onCanvasViewBoxChanged(viewBox, paintBoundsChanged, completed);
    });
    refresh();
}

void CanvasDelegate::dispatchCanvasUnitChanged(const IUnit* oldUnit, const IUnit* newUnit) {
    // The axis manager already holds the new unit here; the ticks are rebuilt for it before
    // listeners hear of the change.
    canvasPaintManager().axisManager().updateAxisData(canvasViewBox());
    eachCanvasListener([&](CanvasListener& l) {
        if (l.onCanvasUnitChanged) l.onCanvasUnitChanged(oldUnit, newUnit);
    });
    refresh();
}

void CanvasDelegate::dispatchCanvasSelectBoundsChanged() {
    eachCanvasListener([](CanvasListener& l) {
        if (l.onCanvasSelectBoundsChanged) l.onCanvasSelectBoundsChanged();
    });
    refresh();
}

void CanvasDelegate::dispatchCanvasElementPropertyChanged(const ElementPtr& element,
                                                          const PropertyValue& oldValue,
                                                          const PropertyValue& newValue, PropertyType type) {
    isElementPropertyChanged = true;
    ++elementChangeCount;
    // A move alone, the commonest change of many elements at once (an arrow key on a selection), lets
    // the runs and their pictures follow it without asking every member where it lies now.
    std::optional<QPointF> shift;
    const PaintProperty* from = nullptr;
    const PaintProperty* to = nullptr;
    if (type == PropertyType::paint) {
        // Both pointers look into the arguments and are valid for this call only. They are null
        // when the value holds another type, and shift then stays empty.
        from = std::get_if<PaintProperty>(&oldValue);
        to = std::get_if<PaintProperty>(&newValue);
        if (from && to) shift = PaintProperty::shiftBetween(*from, *to);
    }
    canvasElementManager().elementPropertyChanged(element, type, shift);
    canvasElementManager().pictureCache().elementChanged(element.get(), shift, from, to);
    eachCanvasListener([&](CanvasListener& l) {
        if (l.onCanvasElementPropertyChanged)
            l.onCanvasElementPropertyChanged(element, oldValue, newValue, type);
    });
    refresh();
}

void CanvasDelegate::dispatchCanvasElementSelectChanged(
    const std::shared_ptr<ElementSelectComponent>& component, const ElementList& oldList,
    const ElementList& newList) {
    canvasElementManager().selectionChanged();
    // The selection's run gets its new members only in the next frame: until then the cache must not
    // count as settled.
    canvasElementManager().pictureCache().elementChanged(component.get());
    eachCanvasListener([&](CanvasListener& l) {
        if (l.onCanvasElementSelectChanged) l.onCanvasElementSelectChanged(component, oldList, newList);
    });
    refresh();
}

void CanvasDelegate::dispatchCanvasElementListChanged(const ElementList& oldList, const ElementList& newList,
                                                      const ElementList& changed, UndoType type) {
    isElementListChanged = true;
    ++elementChangeCount;
    auto& manager = canvasElementManager();
    // The manager hears of the change before its lists are read for the picture cache.
    manager.elementsChanged();
    manager.pictureCache().keepOnly(
        {&manager.beforeElements(), &manager.elements(), &manager.afterElements(), &manager.pictureRuns()});
    canvasElementManager().canvasElementControlManager().onSelfElementListChanged(oldList, newList, type);
    eachCanvasListener([&](CanvasListener& l) {
        if (l.onCanvasElementListChanged) l.onCanvasElementListChanged(oldList, newList, changed, type);
    });
    refresh();
}

void CanvasDelegate::dispatchDoubleTapElement(const ElementPtr& element) {
    eachCanvasListener([&](CanvasListener& l) {
        if (l.onDoubleTapElement) l.onDoubleTapElement(element);
    });
}

void CanvasDelegate::dispatchCanvasEventChanged(const PointerEvent& event) {
    eachCanvasListener([&](CanvasListener& l) {
        if (l.onCanvasEventChanged) l.onCanvasEventChanged(event);
    });
}

void CanvasDelegate::dispatchCanvasUndoChanged(CanvasUndoManager* undoManager, UndoType type) {
    // The selection is dropped before the listeners are told, so after an undo or redo they no
    // longer see the old one. Notices of other types leave it alone.
    if (type == UndoType::undo || type == UndoType::redo) canvasElementManager().clearSelectedElement();
    eachCanvasListener([&](CanvasListener& l) {
        if (l.onCanvasUndoChanged) l.onCanvasUndoChanged(undoManager);
    });
}

// Tells the listeners and nothing more; unlike the list and property notices, this one and the
// ungroup notice request no refresh.
void CanvasDelegate::dispatchCanvasGroupChanged() {
    eachCanvasListener([](CanvasListener& l) {
        if (l.onCanvasGroupChanged) l.onCanvasGroupChanged();
    });
}

void CanvasDelegate::dispatchCanvasUngroupChanged() {
    eachCanvasListener([](CanvasListener& l) {
        if (l.onCanvasUngroupChanged) l.onCanvasUngroupChanged();
    });
}

}  // namespace kx
