#include "design/workspace/canvas_trigger_widgets.h"

#include "design/controls/canvas_icon_widget.h"
#include "design/host/design_dialogs.h"
#include "design/workspace/canvas_design_layout_controller.h"
#include "design/workspace/canvas_undo_widget.h"
#include "project/product/kx_product.h"
#include "ui_kit/l10n/tq_module.h"

namespace kx {

CanvasEditTriggerWidget::CanvasEditTriggerWidget(std::shared_ptr<CanvasDesignLayoutController> controller,
                                                 QWidget* parent)
    : QWidget(parent), controller_(std::move(controller)), row_(new QHBoxLayout(this)) {
    row_->setContentsMargins(0, 0, 0, 0);
    connect(controller_.get(), &CanvasDesignLayoutController::showPropertyTypeChanged, this,
            &CanvasEditTriggerWidget::rebuild);
    rebuild();
}

void CanvasEditTriggerWidget::rebuild() {
    retireWidget(button_);
    button_ = canvasIconButton(
        QStringLiteral("canvas_basics_edit.svg"), TQModule::edit(),
        [controller = controller_] { controller->toggleShowPropertyTypeFrom(DesignShowPropertyType::edit); },
        true, controller_->isShowPropertyType(DesignShowPropertyType::edit));
    row_->addWidget(button_);
}

CanvasLayerTriggerWidget::CanvasLayerTriggerWidget(std::shared_ptr<CanvasDesignLayoutController> controller,
                                                   QWidget* parent)
    : QWidget(parent), controller_(std::move(controller)), row_(new QHBoxLayout(this)) {
    row_->setContentsMargins(0, 0, 0, 0);
    connect(controller_.get(), &CanvasDesignLayoutController::isShowLayerPanelChanged, this,
            &CanvasLayerTriggerWidget::rebuild);
    rebuild();
}

void CanvasLayerTriggerWidget::rebuild() {
    retireWidget(button_);
    button_ = canvasIconButton(
        QStringLiteral("canvas_basics_layer.svg"), TQModule::layer(),
        [controller = controller_] {
            controller->setIsShowImageFilter(0);
            controller->setIsShowLayerPanel(controller->getIsShowLayerPanel() == 0 ? 1 : 0);
        },
        true, controller_->getIsShowLayerPanel() != 0);
    row_->addWidget(button_);
}

CanvasSettingTriggerWidget::CanvasSettingTriggerWidget(KXProduct& product, DesignDialogs& dialogs,
                                                       QWidget* parent)
    : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    button_ = canvasIconButton(QStringLiteral("canvas_basics_setting.svg"), TQModule::setting(),
                               [this, &product, &dialogs] { dialogs.settingDialog(product, this); });
    row->addWidget(button_);
}

}  // namespace kx
