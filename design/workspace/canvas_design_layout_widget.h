#pragma once

#include <QPointer>
#include <QWidget>
#include <memory>
#include <vector>

#include "design/host/design_host.h"

class QHBoxLayout;
class QScrollArea;

namespace kx {

class CanvasDesignLayoutController;
class CanvasQuickOperationWidget;
class CanvasScaleWidget;
class KXProduct;
class PreviewLayer;
struct CanvasListener;

// The property panel: one row of views for the selection, scrolled sideways.
class CanvasDesignPropertyLayoutWidget : public QWidget {
    Q_OBJECT
public:
    static constexpr int panelHeight = 65;

    CanvasDesignPropertyLayoutWidget(KXProduct& product, DesignPanels& panels, QWidget* parent = nullptr);

    // The rows for the controller's property type and the selection, in order.
    static std::vector<PropertyRowKind> rowKinds(KXProduct& product);
    const std::vector<PropertyRowKind>& shownKinds() const { return kinds_; }
    // Makes the rows anew when the kinds or the selection changed, or when forced; rows being typed
    // into are left alone.
    void rebuild(bool force = false);

private:
    KXProduct& product_;
    DesignPanels& panels_;
    QScrollArea* scroll_;
    QWidget* content_ = nullptr;
    std::vector<PropertyRowKind> kinds_;
    const void* selected_ = nullptr;
};

// The layer of panels over the design canvas: zoom, undo and copy along the bottom with the
// filter adjustment, the property panel and the basics bar; the layer panel from the top; the
// frame preview panel on the right. Areas without a panel let the pointer through to the canvas.
class CanvasDesignLayoutWidget : public QWidget {
    Q_OBJECT
public:
    static constexpr int barHeight = 65;
    static constexpr int previewWidth = 480;
    static constexpr int filterCardMaxWidth = 500;
    static constexpr int layerPanelMaxWidth = 380;

    // The host's panels fill the layout; its dialogs go to the layout's controller, which hands them
    // on to the rows, and with the engraver to the preview panel. The host outlives the layout.
    CanvasDesignLayoutWidget(KXProduct& product, const DesignHost& host, QWidget* parent = nullptr);
    ~CanvasDesignLayoutWidget() override;

    std::shared_ptr<CanvasDesignLayoutController> controller() const { return controller_; }
    // The height of the filter adjustment card for a filter code.
    static int filterCardHeight(int code);
    // Where the layer list stands in an area that reaches from the top down to the panels' bottom
    // inset: at the top right, at most 380 px wide and at most the screen height minus 130 high.
    // Only that column takes the pointer; the canvas beside and below it stays usable.
    static QRect layerColumnRect(const QSize& area, int screenHeight);
    // How far above the bottom edge the layer and preview panels end.
    int panelBottomInset() const;

    void rebuild();
    // Changes that come together (a click closing several panels) share one rebuild.
    void scheduleRebuild();
    int rebuildCount() const { return rebuildCount_; }

    CanvasScaleWidget* scaleWidget() const { return scale_; }
    CanvasDesignPropertyLayoutWidget* propertyLayout() const { return property_; }
    QWidget* basicsBar() const { return basics_; }
    QWidget* filterCard() const { return filterCard_; }
    QWidget* layerPanel() const { return layer_; }
    PreviewLayer* previewLayer() const { return preview_; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;

private:
    void relayout();
    void onPointerEvent();

    KXProduct& product_;
    DesignHost host_;
    std::shared_ptr<CanvasDesignLayoutController> controller_;
    std::shared_ptr<CanvasListener> listener_;
    CanvasScaleWidget* scale_ = nullptr;
    QWidget* rightCard_ = nullptr;
    CanvasQuickOperationWidget* quick_ = nullptr;
    QWidget* shadow_ = nullptr;
    QWidget* filterCard_ = nullptr;
    int filterCode_ = 0;
    CanvasDesignPropertyLayoutWidget* property_ = nullptr;
    QWidget* basics_ = nullptr;
    QWidget* layer_ = nullptr;
    PreviewLayer* preview_ = nullptr;
    QSize placedScaleHint_;
    QSize placedRightHint_;
    int rebuildCount_ = 0;
    bool rebuildPending_ = false;
};

}  // namespace kx
