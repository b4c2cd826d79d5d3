/*
 * Shows the picture tools for the selected element and passes taps on. Filter and outline tiles
 * send a code to the layout controller, while the eraser and crop tiles open their editors through
 * ImageEditWriteBack. The controller's change signal leads back to rebuild, which replaces the
 * whole row and marks the tile whose code the element's record now holds. The row keeps no
 * selection state of its own, so the record decides what is marked.
 */
#include "design/editing/canvas_picture_edit_widget.h"

#include <QHBoxLayout>

#include "canvas/core/canvas_delegate.h"
#include "canvas/manager/canvas_element_manager.h"
#include "design/controls/canvas_icon_widget.h"
#include "design/editing/image_edit_write_back.h"
#include "design/workspace/canvas_design_layout_controller.h"
#include "project/element/kx_image_element.h"
#include "project/product/kx_product.h"
#include "ui_kit/l10n/tq_module.h"
#include "ui_kit/view/line.h"
#include "ui_kit/widget_ex/asset_svg_widget.h"

namespace kx {

namespace {

// The asset key doubles as the object name, so a tile can be found by it. The selected flag drives
// both the highlight and the dot.
CanvasIconWidget* pictureTile(const QString& svgKey, const QString& text, bool selected,
                              std::function<void()> onTap) {
    CanvasIconWidget::Config config;
    config.icon = loadAssetSvgWidget(svgKey, {}, std::nullopt, Qt::KeepAspectRatio, 20, 20);
    config.caption = canvasIconCaption(text);
    config.tooltip = text;
    config.isSelected = selected;
    config.showDot = selected;
    config.onTap = std::move(onTap);
    auto* tile = new CanvasIconWidget(std::move(config));
    tile->setObjectName(svgKey);
    return tile;
}

QWidget* separator() {
    auto* line = new Line(Qt::Vertical, 1, QColor(0xFFDDDDDDu));
    line->setFixedHeight(36);
    return line;
}

}  // namespace

CanvasPictureEditWidget::CanvasPictureEditWidget(KXProduct& product, QWidget* parent)
    : QWidget(parent), product_(product) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (CanvasDesignLayoutController* layoutController = controller()) {
        // The chosen filter marks its tile once the record has it.
        connect(layoutController, &CanvasDesignLayoutController::isShowImageFilterChanged, this,
                [this] { rebuild(); });
    }
    rebuild();
}

// Looked up at each use and not stored, because the layout may start after this widget is made.
// The exception becomes null, which callers must test.
CanvasDesignLayoutController* CanvasPictureEditWidget::controller() const {
    try {
        return product_.layoutControllerAs<CanvasDesignLayoutController>().get();
    } catch (const std::exception&) {
        return nullptr;  // no design layout has started yet
    }
}

QList<CanvasIconWidget*> CanvasPictureEditWidget::tiles() const {
    // Direct children only, so widgets nested inside a tile are not searched; the separators drop
    // out by type.
    return row_ ? row_->findChildren<CanvasIconWidget*>(Qt::FindDirectChildrenOnly)
                : QList<CanvasIconWidget*>();
}

void CanvasPictureEditWidget::rebuild() {
    if (row_) {
        // A tap on a tile can lead here through the controller's signal, so the old row must
        // outlive its own handler. It is hidden at once and deleted when control is back in the
        // event loop.
        row_->hide();
        row_->deleteLater();
    }
    const ElementPtr selected = product_.canvasDelegate().canvasElementManager().selectedElement();
    const auto* image = dynamic_cast<KXImageElement*>(selected.get());
    // No selection, another kind of element or a missing record all give 0, which matches none of
    // the filter tiles.
    const qint64 filter = image && image->elementBean() ? image->elementBean()->imageFilter : 0;
    KXProduct* product = &product_;
    // Makes the tap handler for one code. The inner lambda copies the code, since it runs long
    // after this function has returned.
    const auto choose = [this](int code) {
        return [this, code] {
            if (CanvasDesignLayoutController* layoutController = controller())
                layoutController->setIsShowImageFilter(code);
        };
    };
    QPointer<CanvasPictureEditWidget> self(this);

    row_ = new QWidget;
    auto* row = new QHBoxLayout(row_);
    row->setContentsMargins(4, 0, 4, 0);
    row->setSpacing(2);
    // The codes do not follow the tile order: from left to right they are 1, 5, 3, 4 and 2. Each
    // tile must compare and send the same number, so a record holding 4 marks the print tile.
    row->addWidget(
        pictureTile(QStringLiteral("image_filter_bw.svg"), TQModule::blackWhite(), filter == 1, choose(1)));
    row->addWidget(pictureTile(QStringLiteral("image_filter_dithering.svg"), TQModule::dithering(),
                               filter == 5, choose(5)));
    row->addWidget(
        pictureTile(QStringLiteral("image_filter_grey.svg"), TQModule::grey(), filter == 3, choose(3)));
    row->addWidget(pictureTile(QStringLiteral("image_filter_print.svg"), TQModule::printmaking(), filter == 4,
                               choose(4)));
    row->addWidget(
        pictureTile(QStringLiteral("image_filter_seal.svg"), TQModule::seal(), filter == 2, choose(2)));
    row->addWidget(separator());
    // Acts on the element selected when the row was built, so a new selection needs a rebuild
    // first.
    row->addWidget(
        pictureTile(QStringLiteral("image_eraser.svg"), TQModule::eraser(), false, [self, product, selected] {
            if (self) ImageEditWriteBack::openEraser(self, *product, selected);
        }));
    // Uses the same setter as the filters, but this tile is never shown as selected.
    row->addWidget(pictureTile(QStringLiteral("image_outline.svg"), TQModule::outline(), false, choose(8)));
    row->addWidget(
        pictureTile(QStringLiteral("image_crop.svg"), TQModule::crop(), false, [self, product, selected] {
            // A row that has gone opens nothing.
            if (self) ImageEditWriteBack::openCropper(self, *product, selected);
        }));
    row->addWidget(separator());
    layout()->addWidget(row_);
}

}  // namespace kx
