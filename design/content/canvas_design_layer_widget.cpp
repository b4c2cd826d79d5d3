/*
 * Keeps the two layer tabs in step with the canvas. Canvas notices, the normal page's changed
 * signal and the widget being shown all lead to scheduleRefresh, which merges them into one
 * refresh. That refresh first recounts the layers in the project record and then updates both
 * pages, but does nothing while the layout controller says the panel is hidden. The canvas
 * listener calls back into this widget, so it is added in the constructor and removed in the
 * destructor.
 */
#include "design/content/canvas_design_layer_widget.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScreen>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "canvas/core/canvas_delegate.h"
#include "canvas/core/canvas_listener.h"
#include "canvas/manager/canvas_element_manager.h"
#include "design/content/layer_pages.h"
#include "design/workspace/canvas_design_layout_controller.h"
#include "project/io/canvas_folder_project.h"
#include "project/io/kx_canvas_project.h"
#include "project/product/kx_product.h"
#include "ui_kit/l10n/tq_module.h"
#include "ui_kit/tab/page_lifecycle.h"
#include "ui_kit/widget_ex/view_helpers.h"

namespace kx {

namespace LayerCounts {

// A canvas with elements is counted by updateLayer. An empty one is handled here by clearing each
// layer's count and selection mark; without a project or a layer list nothing happens.
void refresh(KXProduct& product) {
    auto& project = product.canvasProject().projectBean;
    if (!project) return;
    CanvasDelegate& canvas = product.canvasDelegate();
    if (!canvas.canvasElementManager().elements().empty()) {
        KXCanvasProject::updateLayer(canvas, *project);
        return;
    }
    auto layers = project->laserOptionsList();
    if (!layers) return;
    for (LaserOptionsBean& layer : *layers) {
        layer.nCount = 0;
        layer.bSelect = 0;
    }
    // Writing the list back puts the zeros into the record even if the getter returned a copy.
    project->setLaserOptionsList(layers);
}

}  // namespace LayerCounts

namespace {

QWidget* tabTitle(const QString& text) {
    auto* label = new QLabel(text);
    label->setAlignment(Qt::AlignCenter);
    label->setMinimumHeight(30);
    return label;
}

}  // namespace

CanvasDesignLayerWidget::CanvasDesignLayerWidget(KXProduct& product, DesignDialogs& dialogs, QWidget* parent)
    : QWidget(parent), product_(product) {
    // The list stands at the top right of the area; the rest of the area lets the canvas be used.
    column_ = new QWidget(this);
    column_->setObjectName(QStringLiteral("layerPanelColumn"));
    column_->setAttribute(Qt::WA_StyledBackground);
    column_->setStyleSheet(QStringLiteral("#layerPanelColumn { background: white; }"));
    normal_ = new NormalLayerPage(product, dialogs);
    engrave_ = new EngraveLayerPage(product);
    connect(normal_, &NormalLayerPage::changed, this, &CanvasDesignLayerWidget::scheduleRefresh);
    // A title and its page share an index across the two lists, and the same number goes to the
    // page's lifecycle wrapper. Reordering one means reordering all of them, and both lists are
    // filled before the tab bar and its view are built.
    tabItemList = {tabTitle(TQModule::layer()), tabTitle(TQModule::laserLayer())};
    tabPageList = {WidgetLifecycleEx::pageChildLifecycle(normal_, 0),
                   WidgetLifecycleEx::pageChildLifecycle(engrave_, 1)};
    auto* column = new QVBoxLayout(column_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(buildTabBar());
    column->addWidget(ttb());
    column->addWidget(buildTabBarView(), 1);
    column->addWidget(btt());
    auto* area = new QHBoxLayout(this);
    area->setContentsMargins(0, 0, 0, 0);
    area->addStretch(1);
    area->addWidget(column_, 0, Qt::AlignTop);

    // The member keeps the same listener at hand for the destructor to remove.
    listener_ = std::make_shared<CanvasListener>();
    auto changed = [this] { scheduleRefresh(); };
    listener_->onCanvasElementListChanged = [changed](const ElementList&, const ElementList&,
                                                      const ElementList&, UndoType) { changed(); };
    listener_->onCanvasElementPropertyChanged = [changed](const ElementPtr&, const PropertyValue&,
                                                          const PropertyValue&, PropertyType) { changed(); };
    listener_->onCanvasElementSelectChanged = [changed](const std::shared_ptr<ElementSelectComponent>&,
                                                        const ElementList&,
                                                        const ElementList&) { changed(); };
    listener_->onCanvasUnitChanged = [changed](const IUnit*, const IUnit*) { changed(); };
    product.canvasDelegate().addCanvasListener(listener_);
    refresh();
}

CanvasDesignLayerWidget::~CanvasDesignLayerWidget() {
    // The callbacks capture this and must not fire once the widget is gone. The product and its
    // canvas still have to be alive at this point.
    product_.canvasDelegate().removeCanvasListener(listener_);
}

// Asks the layout controller and not Qt's own visibility. If no controller of this type can be
// had, the panel counts as hidden.
bool CanvasDesignLayerWidget::isShown() const {
    try {
        return product_.layoutControllerAs<CanvasDesignLayoutController>()->getIsShowLayerPanel() != 0;
    } catch (const std::exception&) {
        return false;
    }
}

void CanvasDesignLayerWidget::scheduleRefresh() {
    if (refreshPending_) return;
    refreshPending_ = true;
    QTimer::singleShot(0, this, [this] {
        // Cleared before the refresh runs, so a change raised during it schedules another one
        // instead of being swallowed. Five notices within one event still give a single refresh,
        // and a timer whose widget has gone never fires.
        refreshPending_ = false;
        refresh();
    });
}

void CanvasDesignLayerWidget::refresh() {
    if (!isShown()) return;
    // The counts go first so that the pages are refreshed against an up-to-date project record.
    LayerCounts::refresh(product_);
    normal_->refresh();
    engrave_->refresh();
}

void CanvasDesignLayerWidget::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const QScreen* screen = this->screen();
    const int screenLimit = screen ? screen->availableGeometry().height() - 130 : height();
    // With a widget of 1000 by 1000 and 1080 available on the screen, the limit is 950, so the
    // column becomes 380 by 950 and the mask starts at x 620. Without a screen the widget's own
    // height is the limit, and the lower bound of 0 covers a screen shorter than 130.
    const int columnWidth = std::min(width(), 380);
    const int columnHeight = std::max(0, std::min(height(), screenLimit));
    column_->setFixedSize(columnWidth, columnHeight);
    // Only the list takes pointer events; the canvas beside and under it stays usable.
    setMask(QRegion(QRect(width() - columnWidth, 0, columnWidth, columnHeight)));
}

void CanvasDesignLayerWidget::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Hidden panels skip their refreshes; coming back they catch up.
    scheduleRefresh();
}

}  // namespace kx
