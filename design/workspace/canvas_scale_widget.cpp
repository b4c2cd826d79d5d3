/*
 * Shows and changes the canvas zoom and switches between panning and selecting. The card displays
 * the remembered scale_ and text_; the buttons and presets write them together with the view box,
 * while a timer copies back zooms the delegate marks as made by an event. That mark,
 * isScaleChangedByEvent, decides who wins: the step buttons and percentage presets clear it before
 * scaling, so the poll leaves their text alone. Each change ends in rebuild(), which draws from
 * the text, the controller's panel state and the delegate's drag mode.
 */
#include "design/workspace/canvas_scale_widget.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QVBoxLayout>
#include <cmath>

#include "canvas/control/element_controls.h"
#include "canvas/core/canvas_view_box.h"
#include "canvas/input/canvas_event_manager.h"
#include "canvas/manager/canvas_element_control_manager.h"
#include "canvas/manager/canvas_element_manager.h"
#include "canvas/manager/element_select_component.h"
#include "design/controls/canvas_icon_widget.h"
#include "design/workspace/canvas_design_layout_controller.h"
#include "project/product/kx_product.h"
#include "ui_kit/l10n/app_locale.h"
#include "ui_kit/l10n/intl_lookup.h"
#include "ui_kit/l10n/tq_module.h"
#include "ui_kit/widget_ex/asset_svg_widget.h"
#include "ui_kit/widget_ex/tap_area.h"
#include "ui_kit/widget_ex/view_helpers.h"

namespace kx {

namespace {

// The fixed 20 px square equals the size of the svg icons on the mode buttons, so signs and icons
// line up in one row.
QWidget* glyph(const QString& text) {
    auto* label = new QLabel(text);
    QFont font = label->font();
    font.setPixelSize(20);
    font.setBold(true);
    label->setFont(font);
    label->setAlignment(Qt::AlignCenter);
    label->setFixedSize(20, 20);
    return label;
}

CanvasIconWidget* iconButton(QWidget* icon, std::function<void()> onTap, const QString& tooltip = {},
                             bool selected = false) {
    CanvasIconWidget::Config config;
    config.icon = icon;
    config.onTap = std::move(onTap);
    config.tooltip = tooltip;
    config.isSelected = selected;
    config.padding = QMargins(6, 6, 6, 6);
    return new CanvasIconWidget(std::move(config));
}

// Turns a std::exception from the lookup into null, so the zoom control also works without a
// matching controller. It is looked up on each use rather than stored, and callers test the
// result.
std::shared_ptr<CanvasDesignLayoutController> controllerOf(KXProduct& product) {
    try {
        return product.layoutControllerAs<CanvasDesignLayoutController>();
    } catch (const std::exception&) {
        return nullptr;
    }
}

}  // namespace

std::vector<CanvasScaleWidget::Preset> CanvasScaleWidget::presets() {
    std::vector<Preset> list;
    for (int percent : {25, 50, 75, 100, 200, 400, 600, 800, 1000}) {
        // The value is a factor: 25 becomes 0.25 and 1000 becomes 10. That keeps these entries
        // apart from the automatic marker, 100, which choosePreset() tests for equality.
        list.push_back({QString::number(percent) + QLatin1Char('%'), percent / 100.0});
    }
    // The system's locale stands in while the app has none of its own.
    const QString locale =
        IntlLookup::currentLocale().isEmpty() ? QLocale().name() : IntlLookup::currentLocale();
    const bool zh = AppLocale::parse(locale).languageCode == QLatin1String("zh");
    list.push_back({zh ? QStringLiteral("自适应") : QStringLiteral("AUTO"), automatic});
    return list;
}

// The preset list is filled once here, so its texts keep the language of this moment. Label, list
// and button row must exist before refresh() and rebuild() run, as rebuild() uses them without a
// null test.
CanvasScaleWidget::CanvasScaleWidget(KXProduct& product, QWidget* parent)
    : QWidget(parent), product_(product) {
    setCursor(Qt::ArrowCursor);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    column->setAlignment(Qt::AlignLeft | Qt::AlignBottom);

    auto* presetBox = new QWidget();
    auto* presetColumn = new QVBoxLayout(presetBox);
    presetColumn->setContentsMargins(4, 4, 4, 4);
    presetColumn->setSpacing(0);
    for (const Preset& preset : presets()) {
        auto* entry = new TapLabel(preset.text, presetBox);
        // The preset is captured by value, as the loop's list is gone when the tap comes.
        connect(entry, &TapLabel::tapped, this, [this, preset] { choosePreset(preset); });
        entry->setObjectName(QStringLiteral("preset ") + preset.text);
        entry->setAlignment(Qt::AlignCenter);
        entry->setMinimumSize(72, 28);
        presetColumn->addWidget(entry);
    }
    presetList_ = WidgetEx::shadowRadius(presetBox);
    column->addWidget(presetList_, 0, Qt::AlignLeft);

    auto* buttons = new QWidget();
    row_ = new QHBoxLayout(buttons);
    row_->setContentsMargins(4, 2, 4, 2);
    row_->setSpacing(2);
    row_->addWidget(iconButton(glyph(QStringLiteral("−")), [this] { zoomOut(); }));
    auto* label = new TapLabel({}, buttons);
    connect(label, &TapLabel::tapped, this, [this] { toggleScalePanel(); });
    label_ = label;
    label_->setAlignment(Qt::AlignCenter);
    label_->setMinimumWidth(56);
    row_->addWidget(label_);
    row_->addWidget(iconButton(glyph(QStringLiteral("+")), [this] { zoomIn(); }));
    card_ = WidgetEx::shadowRadius(buttons);
    column->addWidget(card_, 0, Qt::AlignLeft | Qt::AlignBottom);

    refreshTimer_.setInterval(refreshMs);
    connect(&refreshTimer_, &QTimer::timeout, this, &CanvasScaleWidget::refresh);
    refreshTimer_.start();
    if (auto controller = controllerOf(product_)) {
        connect(controller.get(), &CanvasDesignLayoutController::isShowScalePanelChanged, this,
                &CanvasScaleWidget::rebuild);
    }
    // refresh() rebuilds only when it adopts a new scale, so the first mode buttons need the
    // explicit rebuild() after it.
    refresh();
    rebuild();
}

// Rounds to whole percents for display only: 0.333 shows as 33 %, while scale_ keeps its fraction
// for the next step.
void CanvasScaleWidget::setScaleText(double scale) {
    text_ = QString::number(std::lround(scale * 100)) + QStringLiteral(" %");
}

// Adopts the view box's scale when it differs and is marked as an event's. Without a difference
// nothing is rebuilt, so the poll, four times a second, does not keep replacing the mode buttons.
void CanvasScaleWidget::refresh() {
    auto& delegate = product_.canvasDelegate();
    const double viewScale = delegate.canvasViewBox().scaleX();
    if (viewScale != scale_ && delegate.isScaleChangedByEvent) {
        scale_ = viewScale;
        setScaleText(scale_);
        rebuild();
    }
}

// At 0.25 or below a further step would reach zero or less, so the tap is ignored; 0.5 goes to
// 0.25 and stays there.
void CanvasScaleWidget::zoomOut() {
    if (scale_ <= step) return;
    auto& delegate = product_.canvasDelegate();
    // Cleared before scaling, so the poll does not take this step for an event's zoom.
    delegate.isScaleChangedByEvent = false;
    delegate.canvasViewBox().scaleTo(scale_ - step, scale_ - step);
    scale_ -= step;
    setScaleText(scale_);
    rebuild();
}

void CanvasScaleWidget::zoomIn() {
    // The limit is tested before the step: 9.75 goes to 10, and from 10 on the tap does nothing.
    if (scale_ >= 10) return;
    auto& delegate = product_.canvasDelegate();
    delegate.isScaleChangedByEvent = false;
    delegate.canvasViewBox().scaleTo(scale_ + step, scale_ + step);
    scale_ += step;
    setScaleText(scale_);
    rebuild();
}

void CanvasScaleWidget::toggleScalePanel() {
    if (auto controller = controllerOf(product_)) {
        controller->setIsShowScalePanel(controller->getIsShowScalePanel() == 1 ? 0 : 1);
    }
    rebuild();
}

void CanvasScaleWidget::choosePreset(const Preset& preset) {
    auto& delegate = product_.canvasDelegate();
    auto& viewBox = delegate.canvasViewBox();
    bool showAll = false;
    if (preset.value == automatic) {
        // Only widths count here: a paint width of 800 over a canvas width of 1000 gives 0.8,
        // shown as 80 %.
        const double r = viewBox.paintBounds().width() / viewBox.canvasBounds().width();
        viewBox.scaleTo(r, r);
        scale_ = r;
        setScaleText(r);
        showAll = true;
    } else {
        delegate.isScaleChangedByEvent = false;
        viewBox.scaleTo(preset.value, preset.value);
        text_ = preset.text;
        scale_ = preset.value;
        showAll = preset.value < 1;
    }
    if (auto controller = controllerOf(product_)) controller->setIsShowScalePanel(0);
    if (showAll) {
        // The call is bound to the delegate, not to this widget: it still comes if the zoom
        // control goes within the delay, and is dropped if the delegate goes.
        QPointer<CanvasDelegate> target(&delegate);
        QTimer::singleShot(showRectDelayMs, &delegate, [target] {
            if (target) target->showRect();
        });
    }
    rebuild();
}

// Panning turns off fling, element selection and the translate control, and leaves canvas
// translation on; leaving pan mode turns all four on. isDragMode must be set before rebuild(),
// which reads it to highlight the matching button.
void CanvasScaleWidget::setPanMode(bool pan) {
    auto& delegate = product_.canvasDelegate();
    delegate.isDragMode = pan;
    auto& events = delegate.canvasEventManager();
    auto& controls = delegate.canvasElementManager().canvasElementControlManager();
    events.canvasTranslateComponent().enableEventHandled = true;
    events.canvasFlingComponent().enableEventHandled = !pan;
    controls.elementSelectComponent()->enableEventHandled = !pan;
    controls.translateControl().enableEventHandled = !pan;
    rebuild();
}

void CanvasScaleWidget::rebuild() {
    label_->setText(text_);
    const auto controller = controllerOf(product_);
    presetList_->setVisible(controller && controller->getIsShowScalePanel() == 1);
    // The mode buttons show their selection through their look, so they are made anew; the old
    // ones go later, as one of them may be running its own tap.
    for (QWidget* old : {static_cast<QWidget*>(drag_), static_cast<QWidget*>(select_)}) {
        if (!old) continue;
        old->hide();
        old->deleteLater();
    }
    const bool pan = product_.canvasDelegate().isDragMode;
    drag_ = iconButton(
        loadAssetSvgWidget(QStringLiteral("canvas_hand.svg"), {}, std::nullopt, Qt::KeepAspectRatio, 20, 20),
        [this] { setPanMode(true); }, TQModule::drag(), pan);
    select_ = iconButton(
        loadAssetSvgWidget(QStringLiteral("canvas_arrow.svg"), {}, std::nullopt, Qt::KeepAspectRatio, 20, 20),
        [this] { setPanMode(false); }, TQModule::select(), !pan);
    // Appended in this order behind the plus button; the hidden old pair takes no room in the row
    // until it is deleted.
    row_->addWidget(drag_);
    row_->addWidget(select_);
    // Shown at once, so the card is never measured without them and its label keeps its room.
    drag_->show();
    select_->show();
    updateGeometry();
}

}  // namespace kx
