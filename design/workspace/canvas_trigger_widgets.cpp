/*
 * Makes the buttons that open the edit and layer panels and the settings dialog. A panel button
 * only changes the controller's state; the controller's change signal then calls rebuild(), which
 * replaces the button with one showing the new selection. The settings button has no such state
 * and is made once.
 */
#include "design/workspace/canvas_trigger_widgets.h"

#include "design/controls/canvas_icon_widget.h"
#include "design/host/design_dialogs.h"
#include "design/workspace/canvas_design_layout_controller.h"
#include "design/workspace/canvas_undo_widget.h"
#include "project/product/kx_product.h"
#include "ui_kit/l10n/tq_module.h"

namespace kx {

CanvasPanelTriggerWidget::CanvasPanelTriggerWidget(std::shared_ptr<CanvasDesignLayoutController> controller,
                                                   Trigger trigger, QWidget* parent)
    : QWidget(parent),
      controller_(std::move(controller)),
      trigger_(std::move(trigger)),
      row_(new QHBoxLayout(this)) {
    row_->setContentsMargins(0, 0, 0, 0);
    rebuild();
}

// The selection is fixed when a button is made, so each change needs a new one. The label is
// fetched again through trigger_.text(), so it follows the language at that time.
void CanvasPanelTriggerWidget::rebuild() {
    retireWidget(button_);
    // The tap holds the controller, not this widget: the button may be retired by its own tap.
    button_ = canvasIconButton(
        trigger_.svgKey, trigger_.text(),
        [controller = controller_, toggle = trigger_.toggle] { toggle(*controller); }, true,
        trigger_.isSelected(*controller_));
    row_->addWidget(button_);
}

CanvasEditTriggerWidget::CanvasEditTriggerWidget(std::shared_ptr<CanvasDesignLayoutController> controller,
                                                 QWidget* parent)
    : CanvasPanelTriggerWidget(std::move(controller),
                               {QStringLiteral("canvas_basics_edit.svg"), &TQModule::edit,
                                [](const CanvasDesignLayoutController& c) {
                                    return c.isShowPropertyType(DesignShowPropertyType::edit);
                                },
                                [](CanvasDesignLayoutController& c) {
                                    c.toggleShowPropertyTypeFrom(DesignShowPropertyType::edit);
                                }},
                               parent) {
    // Connects through controller_, as the constructor's parameter was moved into the base and is
    // empty by now. The base has already built the first button.
    connect(controller_.get(), &CanvasDesignLayoutController::showPropertyTypeChanged, this,
            &CanvasEditTriggerWidget::rebuild);
}

CanvasLayerTriggerWidget::CanvasLayerTriggerWidget(std::shared_ptr<CanvasDesignLayoutController> controller,
                                                   QWidget* parent)
    : CanvasPanelTriggerWidget(
          std::move(controller),
          {QStringLiteral("canvas_basics_layer.svg"), &TQModule::layer,
           [](const CanvasDesignLayoutController& c) { return c.getIsShowLayerPanel() != 0; },
           [](CanvasDesignLayoutController& c) {
               // The image filter is closed on each tap, whether the layer panel is about to open
               // or to close.
               c.setIsShowImageFilter(0);
               // Any value but 0 counts as open, in line with the selection test above, so the tap
               // turns it to 0.
               c.setIsShowLayerPanel(c.getIsShowLayerPanel() == 0 ? 1 : 0);
           }},
          parent) {
    connect(controller_.get(), &CanvasDesignLayoutController::isShowLayerPanelChanged, this,
            &CanvasLayerTriggerWidget::rebuild);
}

CanvasSettingTriggerWidget::CanvasSettingTriggerWidget(KXProduct& product, DesignDialogs& dialogs,
                                                       QWidget* parent)
    : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    // The tap keeps references to the product and the dialogs, so both must outlive this widget.
    // The tooltip keeps the language of construction, as nothing rebuilds the button.
    button_ = canvasIconButton(QStringLiteral("canvas_basics_setting.svg"), TQModule::setting(),
                               [this, &product, &dialogs] { dialogs.settingDialog(product, this); });
    row->addWidget(button_);
}

}  // namespace kx
