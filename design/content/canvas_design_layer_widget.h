#pragma once

#include <QWidget>
#include <functional>
#include <memory>

#include "ui_kit/tab/tab_bar_mixin.h"

namespace kx {

struct CanvasListener;
class DesignDialogs;
class EngraveLayerPage;
class KXProduct;
class NormalLayerPage;

// The list of the design's contents at the top right of the design page: the layer tab with every
// element and the engrave-layer tab with the three laser layers. It follows the canvas while the
// layout controller shows it.
class CanvasDesignLayerWidget : public QWidget, public TabBarMixin {
    Q_OBJECT
public:
    CanvasDesignLayerWidget(KXProduct& product, DesignDialogs& dialogs, QWidget* parent = nullptr);
    ~CanvasDesignLayerWidget() override;

    NormalLayerPage* normalPage() const { return normal_; }
    EngraveLayerPage* engravePage() const { return engrave_; }
    // Recounts the layers and shows the pages again; nothing while the panel is not shown.
    void refresh();
    // Coalesces the canvas's change notices into one refresh after the current event.
    void scheduleRefresh();

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    bool isShown() const;

    KXProduct& product_;
    std::shared_ptr<CanvasListener> listener_;
    QWidget* column_ = nullptr;
    NormalLayerPage* normal_ = nullptr;
    EngraveLayerPage* engrave_ = nullptr;
    bool refreshPending_ = false;
};

namespace LayerCounts {
// The project record's layer counts from the canvas. An empty canvas counts zero in every layer,
// so a panel never offers the elements of a design that has none left.
void refresh(KXProduct& product);
}  // namespace LayerCounts

}  // namespace kx
