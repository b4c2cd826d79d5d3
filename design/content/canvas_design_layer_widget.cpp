#include "design/content/canvas_design_layer_widget.h"

#include <QLabel>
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

CanvasDesignLayerWidget::CanvasDesignLayerWidget(KXProduct& product, QWidget* parent)
    : QWidget(parent), product_(product) {
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("kx--CanvasDesignLayerWidget { background: white; }"));
    setMaximumWidth(380);
    normal_ = new NormalLayerPage(product);
    engrave_ = new EngraveLayerPage(product);
    connect(normal_, &NormalLayerPage::changed, this, &CanvasDesignLayerWidget::scheduleRefresh);
    tabItemList = {tabTitle(TQModule::layer()), tabTitle(TQModule::laserLayer())};
    tabPageList = {WidgetLifecycleEx::pageChildLifecycle(normal_, 0),
                   WidgetLifecycleEx::pageChildLifecycle(engrave_, 1)};
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(buildTabBar());
    column->addWidget(ttb());
    column->addWidget(buildTabBarView(), 1);
    column->addWidget(btt());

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
    product_.canvasDelegate().removeCanvasListener(listener_);
}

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
        refreshPending_ = false;
        refresh();
    });
}

void CanvasDesignLayerWidget::refresh() {
    if (!isShown()) return;
    LayerCounts::refresh(product_);
    normal_->refresh();
    engrave_->refresh();
}

void CanvasDesignLayerWidget::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Hidden panels skip their refreshes; coming back they catch up.
    scheduleRefresh();
}

}  // namespace kx
