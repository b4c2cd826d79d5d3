/*
 * Shows the switch and sliders that belong to the chosen image filter and writes what the user
 * sets into the selected element's record. rebuild() is the centre: it reads the filter code from
 * the layout controller, brings the element to that filter, drops the widgets when the panel's
 * shape has changed, and then creates or updates them. Their callbacks go through change(), which
 * looks up the selection again and starts the re-filtering. Widgets are reused as long as
 * builtFilter_ stays the same.
 */
#include "design/editing/image_filter_adjustment_widget.h"

#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>
#include <cmath>

#include "canvas/core/canvas_delegate.h"
#include "canvas/manager/canvas_element_manager.h"
#include "design/workspace/canvas_design_layout_controller.h"
#include "foundation/log/l.h"
#include "project/element/kx_image_element.h"
#include "project/product/kx_product.h"
#include "ui_kit/l10n/tq_module.h"
#include "ui_kit/tile/icon_text_tile.h"
#include "ui_kit/tile/tile_mixin.h"
#include "ui_kit/widget_ex/asset_svg_widget.h"

namespace kx {

namespace {

constexpr int kControlHeight = 32;

// The width of 80 less two margins of 12 leaves 56 for the 20 by 20 icon, and the stretch after it
// keeps the icon at the left.
QWidget* iconLabel(const QString& svgKey) {
    auto* box = new QWidget;
    box->setFixedWidth(80);
    auto* layout = new QHBoxLayout(box);
    layout->setContentsMargins(12, 0, 12, 0);
    layout->addWidget(loadAssetSvgWidget(svgKey, {}, std::nullopt, Qt::KeepAspectRatio, 20, 20));
    layout->addStretch(1);
    return box;
}

// What the sliders of one filter show and where they write.
struct SliderSpec {
    // A function rather than a widget, because a label is needed when a slider tile is created but
    // not when an existing tile is updated.
    std::function<QWidget*()> label;
    // A pointer to member lets one piece of code read the stored value and write the new one,
    // whichever field the filter uses.
    double ElementBean::*field;
    double minimum;
    double maximum;
    int digits;
    bool truncate;  // thresholds start at the record's value truncated toward zero
};

}  // namespace

ImageFilterAdjustmentWidget::ImageFilterAdjustmentWidget(KXProduct& product, QWidget* parent)
    : QWidget(parent), product_(product) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(8, 4, 8, 4);
    column->setSpacing(0);
    if (CanvasDesignLayoutController* layoutController = controller()) {
        // Another tile switches the panel (and the element) to its filter.
        connect(layoutController, &CanvasDesignLayoutController::isShowImageFilterChanged, this,
                [this](int code) {
                    // Code 0 is passed over: rebuild() would take it as the chosen filter and
                    // write 0 into the element's imageFilter, so the filter just set up would be
                    // lost.
                    if (code != 0) rebuild();
                });
    }
    rebuild();
}

void ImageFilterAdjustmentWidget::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // With the default pen the rounded background would get a thin outline.
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0xFFF3F0EBu));
    painter.drawRoundedRect(QRectF(rect()), 8, 8);
}

CanvasDesignLayoutController* ImageFilterAdjustmentWidget::controller() const {
    // An exception from layoutControllerAs becomes nullptr here, so whoever calls controller() has
    // to test the result.
    try {
        return product_.layoutControllerAs<CanvasDesignLayoutController>().get();
    } catch (const std::exception&) {
        return nullptr;
    }
}

std::shared_ptr<KXImageElement> ImageFilterAdjustmentWidget::selectedImage() const {
    return std::dynamic_pointer_cast<KXImageElement>(
        product_.canvasDelegate().canvasElementManager().selectedElement());
}

void ImageFilterAdjustmentWidget::change(const std::function<void(ElementBean&)>& write) {
    const auto image = selectedImage();
    // The selection is looked up at the moment of the change, so a callback from a widget built
    // earlier writes to the element selected now. Without a selected image or its record the
    // change is dropped.
    if (!image || !image->elementBean()) return;
    if (auto* layoutController = controller()) layoutController->noteImageFilterElement(image);
    // Not awaited: the slider moves on while the picture is filtered.
    image->wrapChangeElementBeanAction(write, {.parseCacheData = true, .nativeApi = product_.nativeApi},
                                       UndoType::none);
}

void ImageFilterAdjustmentWidget::clear() {
    for (QWidget* widget :
         {static_cast<QWidget*>(switchRow_), static_cast<QWidget*>(first_), static_cast<QWidget*>(second_)}) {
        if (!widget) continue;
        // deleteLater() waits for the event loop, so the old widgets are hidden now; otherwise
        // they would still show when the new ones are added.
        widget->hide();
        widget->deleteLater();
    }
    // The pointers are emptied although the objects still exist for a moment, because rebuild()
    // takes a null pointer as the sign to create a widget.
    switchRow_ = nullptr;
    switch_ = nullptr;
    first_ = nullptr;
    second_ = nullptr;
}

void ImageFilterAdjustmentWidget::rebuild() {
    const CanvasDesignLayoutController* layoutController = controller();
    // Without a controller the code counts as 0, which has no sliders below.
    const int chosen = layoutController ? layoutController->getIsShowImageFilter() : 0;
    const auto image = selectedImage();
    ElementBean* bean = image ? image->elementBean() : nullptr;

    bool reset = false;
    // The panel's choice wins over the record: an element with filter 1 gets filter 3 here when 3
    // is chosen, and the sliders below are configured with reset set.
    if (bean && bean->imageFilter != chosen) {
        if (auto* editing = controller()) editing->noteImageFilterElement(image);
        change([chosen](ElementBean& b) { b.imageFilter = chosen; });
        reset = true;
    }
    if (bean) {
        L::d(QStringLiteral("ImageFilter black:%1, seal:%2, prints:%3, contrast:%4, brightness:%5")
                 .arg(bean->blackThreshold)
                 .arg(bean->sealThreshold)
                 .arg(bean->printsThreshold)
                 .arg(bean->contrast)
                 .arg(bean->brightness));
    }

    // The shape of the panel: a filter (or, without an image element, the idle panel, -2).
    const int shape = bean ? chosen : -2;
    // builtFilter_ starts at -1, which is neither the idle shape nor a filter code handled below,
    // so the first call builds the widgets. Going from filter 3 to 5 clears them too, although
    // both show the same sliders.
    if (shape != builtFilter_) {
        clear();
        builtFilter_ = shape;
        reset = true;
    }

    const auto threshold = [] { return TileMixin::buildLabelWidget(TQModule::threshold()); };
    const auto contrast = [] { return iconLabel(QStringLiteral("image_contrast.svg")); };
    const auto brightness = [] { return iconLabel(QStringLiteral("image_brightness.svg")); };
    // Both stay empty for a code without sliders, such as 0; with an image element the panel then
    // consists of its switch alone.
    std::optional<SliderSpec> firstSpec;
    std::optional<SliderSpec> secondSpec;
    switch (chosen) {
        case 1:
            firstSpec = SliderSpec{threshold, &ElementBean::blackThreshold, 0, 255, 0, true};
            break;
        case 2:
            firstSpec = SliderSpec{threshold, &ElementBean::sealThreshold, 0, 255, 0, true};
            break;
        case 3:
        // Both filters use the same two fields of the record, so a contrast set under 3 is the one
        // shown under 5.
        case 5:
            firstSpec = SliderSpec{contrast, &ElementBean::contrast, -1, 1, 2, false};
            secondSpec = SliderSpec{brightness, &ElementBean::brightness, -1, 1, 2, false};
            break;
        case 4:
            firstSpec = SliderSpec{threshold, &ElementBean::printsThreshold, 0, 255, 0, true};
            break;
        case 8:
            firstSpec = SliderSpec{[] { return TileMixin::buildLabelWidget(TQModule::offset()); },
                                   &ElementBean::outlineThreshold,
                                   -10,
                                   10,
                                   0,
                                   true};
            secondSpec = SliderSpec{[] { return TileMixin::buildLabelWidget(TQModule::outlineWidth()); },
                                    &ElementBean::outlineWidth,
                                    1,
                                    10,
                                    0,
                                    false};
            break;
        default:
            break;
    }

    auto* column = static_cast<QVBoxLayout*>(layout());
    // Filter 4 has no switch. The idle panel does get one, which is disabled below.
    const bool hasSwitch = !bean || chosen != 4;
    if (hasSwitch) {
        const bool outline = bean && chosen == 8;
        // Filter 8 switches gcodeOutline and the other filters switch inverse; without a record
        // the switch shows off.
        const bool value = bean ? (outline ? bean->gcodeOutline : bean->inverse) : false;
        if (!switchRow_) {
            // The handler's copy of outline stays right for the life of the switch: going to or
            // from filter 8 changes the shape, and clear() then drops the switch.
            switch_ = TileMixin::buildSwitchWidget(value, [this, outline](bool on) {
                change([outline, on](ElementBean& b) { (outline ? b.gcodeOutline : b.inverse) = on; });
            });
            if (!bean) switch_->setEnabled(false);
            IconTextTile::Config config;
            config.text = outline ? TQModule::uninside() : TQModule::inverse();
            config.trailing = switch_;
            auto* tile = new IconTextTile(std::move(config));
            tile->setFixedHeight(kControlHeight);
            switchRow_ = tile;
            column->addWidget(switchRow_);
        } else if (switch_ && switch_->value() != value) {
            // A reused switch is brought in line with the record, and left alone when it already
            // agrees.
            switch_->setValue(value);
        }
    }

    // Creates one slider tile or updates the one already there. tile and label are references to
    // the members, so what is made here is found again by the next rebuild().
    const auto configure = [&](QPointer<SliderTile>& tile, QPointer<QWidget>& label,
                               const std::optional<SliderSpec>& spec) {
        // With an element, a missing spec means that the filter has no such slider. Without an
        // element it means the idle tile, so the code goes on.
        if (!spec && bean) return;
        SliderTile::Config config;
        config.reset = reset;
        if (spec) {
            config.digits = spec->digits;
            config.minimum = spec->minimum;
            config.maximum = spec->maximum;
            const double stored = bean->*(spec->field);
            // A threshold stored as 127.8 starts at 127 and an offset of -3.7 at -3, while a
            // contrast of 0.25 is shown unchanged.
            config.value = spec->truncate ? std::trunc(stored) : stored;
            // Copied out because spec belongs to this call of rebuild(), while the callback runs
            // long after it has returned.
            const auto field = spec->field;
            config.onChangeEnd = [this, field](double v) {
                change([field, v](ElementBean& b) { b.*field = v; });
            };
        } else {
            // Without an image element the panel shows a threshold fixed at 0 that writes nothing.
            config.minimum = 0;
            config.maximum = 0;
        }
        if (!tile) {
            label = spec ? spec->label() : TileMixin::buildLabelWidget(TQModule::threshold());
            config.labelWidget = label;
            tile = new SliderTile(std::move(config));
            tile->setFixedHeight(kControlHeight);
            column->addWidget(tile);
        } else {
            // The label made together with the tile is handed in again, so an update creates no
            // second one.
            config.labelWidget = label;
            tile->setConfig(std::move(config));
        }
    };
    configure(first_, firstLabel_, bean ? firstSpec : std::nullopt);
    // The idle panel has a single slider. Without this test, configure() would take the missing
    // spec for another idle tile.
    if (bean && secondSpec) configure(second_, secondLabel_, secondSpec);
}

}  // namespace kx
