#pragma once

#include <QFuture>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QRegion>
#include <QTimer>
#include <QWidget>
#include <chrono>
#include <memory>
#include <optional>
#include <vector>

#include "canvas/core/canvas_listener.h"
#include "canvas/core/canvas_style.h"
#include "canvas/element/element_painter.h"
#include "foundation/undo/undo_type.h"

namespace kx {

class CanvasViewBox;
class CanvasPaintManager;
class CanvasElementManager;
class CanvasUndoManager;
class CanvasEventManager;
class IUnit;
struct PointerEvent;

// Owner and single entry point of one design canvas: its view box, painters, elements, undo
// history and listeners. The model works without a window; a CanvasWidget shows it.
class CanvasDelegate : public QObject {
    Q_OBJECT

public:
    explicit CanvasDelegate(QObject* parent = nullptr);
    ~CanvasDelegate() override;

    QWidget* delegateContext() const { return delegateContext_; }
    void setDelegateContext(QWidget* widget) { delegateContext_ = widget; }
    const CanvasStyle& canvasStyle() const { return canvasStyle_; }
    int repaint() const { return repaint_; }

    CanvasViewBox& canvasViewBox();
    CanvasPaintManager& canvasPaintManager();
    CanvasElementManager& canvasElementManager();
    CanvasUndoManager& canvasUndoManager();
    CanvasEventManager& canvasEventManager();

    // Every pointer event of the canvas (hover left out by the host): gestures, then elements,
    // then the listeners.
    void handleEvent(const PointerEvent& event);
    // Ends every gesture whose release will never arrive (dialog, focus loss, ungrab).
    void cancelPointerEvents();

    std::chrono::milliseconds lastRefreshTime() const { return lastRefreshTime_; }
    std::chrono::milliseconds idleTimeout() const { return idleTimeout_; }
    void setIdleTimeout(std::chrono::milliseconds timeout) { idleTimeout_ = timeout; }
    bool isIdleTimerPending() const { return idleTimer_ && idleTimer_->isActive(); }

    bool isDragMode = false;
    bool isCtrlPressed = false;
    bool isScaleChangedByEvent = false;
    bool enableKeyboardEdit = true;
    bool isElementPropertyChanged = false;
    bool isElementListChanged = false;
    // Raised with either mark; a save that runs while the user edits compares it to know whether
    // what it wrote is still the canvas.
    quint64 elementChangeCount = 0;

    void layout(const QSizeF& size);
    // Dirty: the part of the host being repainted (host coordinates); empty for all of it.
    void paint(QPainter& canvas, const QPointF& offset, const QRegion& dirty = {});
    void refresh();

    void addCanvasListener(const std::shared_ptr<CanvasListener>& listener);
    void removeCanvasListener(const std::shared_ptr<CanvasListener>& listener);

    const IUnit& axisUnit();
    void setAxisUnit(const IUnit& unit);

    // Centres a scene rectangle (or the element's bounds, or all elements') in the canvas, zooming
    // out when it does not fit. Before the first layout it waits for that layout.
    void showRect(std::optional<QRectF> rect = std::nullopt, const ElementPtr& elementPainter = nullptr);
    // The element drawn within its bounds into an RGBA8888 image; a null image without bounds or
    // beyond a sane raster size.
    static QFuture<QImage> rasterizeElement(const ElementPtr& element);

    // Stops what runs on the event loop for a host that left the screen.
    void detach();

    void dispatchCanvasPaint();
    void dispatchCanvasIdle(std::chrono::milliseconds previous);
    void dispatchCanvasViewBoxChanged(CanvasViewBox* viewBox, bool paintBoundsChanged, bool completed);
    void dispatchCanvasUnitChanged(const IUnit* oldUnit, const IUnit* newUnit);
    void dispatchCanvasSelectBoundsChanged();
    void dispatchCanvasElementPropertyChanged(const ElementPtr& element, const PropertyValue& oldValue,
                                              const PropertyValue& newValue, PropertyType type);
    void dispatchCanvasElementSelectChanged(const std::shared_ptr<ElementSelectComponent>& component,
                                            const ElementList& oldList, const ElementList& newList);
    void dispatchCanvasElementListChanged(const ElementList& oldList, const ElementList& newList,
                                          const ElementList& changed, UndoType type);
    void dispatchDoubleTapElement(const ElementPtr& element);
    void dispatchCanvasEventChanged(const PointerEvent& event);
    void dispatchCanvasUndoChanged(CanvasUndoManager* undoManager, UndoType type);
    void dispatchCanvasGroupChanged();
    void dispatchCanvasUngroupChanged();

signals:
    // Each refresh: the host repaints.
    void repaintRequested();
    // Every view-box change, for enclosing views that follow the canvas.
    void canvasViewBoxChanged();

private:
    // Over a copy, so listeners may add or remove listeners; one failing listener does not keep
    // the others from hearing the event.
    void eachCanvasListener(const std::function<void(CanvasListener&)>& action);
    void applyPendingShowRect();

    QPointer<QWidget> delegateContext_;
    CanvasStyle canvasStyle_;
    int repaint_ = 0;
    std::unique_ptr<CanvasViewBox> canvasViewBox_;
    std::unique_ptr<CanvasPaintManager> canvasPaintManager_;
    std::unique_ptr<CanvasElementManager> canvasElementManager_;
    std::unique_ptr<CanvasUndoManager> canvasUndoManager_;
    // Replaced, never changed in place, when a listener comes or goes: a notice goes out for every
    // member of a large edit, and each walks the list as it was when it started without copying it.
    std::shared_ptr<const std::vector<std::shared_ptr<CanvasListener>>> canvasListeners_ =
        std::make_shared<const std::vector<std::shared_ptr<CanvasListener>>>();
    std::chrono::milliseconds lastRefreshTime_{0};
    std::chrono::milliseconds idleTimeout_{10000};
    QTimer* idleTimer_ = nullptr;
    std::chrono::milliseconds idlePrevious_{0};
    std::optional<QRectF> pendingShowRect_;
    // Last, so it goes first: its components refer to the rest.
    std::unique_ptr<CanvasEventManager> canvasEventManager_;

    friend class CanvasViewBox;
};

}  // namespace kx
