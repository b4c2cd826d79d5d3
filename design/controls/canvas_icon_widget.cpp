/*
 * Wraps an IconStateWidget and adds an outer margin, the tapped() signal and an optional dot. The
 * constructor translates the Config into the inner widget's settings once. A click then travels
 * from the inner widget to tap(), which emits the signal and runs the configured action.
 * canvasIconButton is the short way to such a Config from an SVG asset and a caption.
 */
#include "design/controls/canvas_icon_widget.h"

#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include "ui_kit/button/icon_state_widget.h"
#include "ui_kit/widget_ex/asset_svg_widget.h"

namespace kx {

CanvasIconWidget::CanvasIconWidget(Config config, QWidget* parent)
    : QWidget(parent), config_(std::move(config)) {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(config_.margin);
    outer->setSpacing(0);
    IconStateWidget::Config state;
    state.icon = config_.icon;
    state.text = config_.caption;
    state.enabled = config_.enable;
    state.padding = config_.padding;
    if (config_.isSelected) state.tintColor = QColor::fromRgba(kDesignPrimaryColor);
    // Routed through tap() so that a click and a direct call behave alike.
    if (config_.enable && config_.tapActive && config_.onTap) state.onTap = [this] { tap(); };
    if (!config_.tooltip.isEmpty()) state.tooltip = config_.tooltip;
    state.decoration = config_.decoration;
    state.pressedDecoration = BoxDecoration{QColor(0, 0, 0, 20), 6, QColor(), 0};
    // The red, green and blue of kDesignPrimaryColor at alpha 36 of 255; change the two together.
    if (config_.isSelected) state.selectedDecoration = BoxDecoration{QColor(0x78, 0x59, 0x00, 36), 6, QColor(), 0};
    outer->addWidget(new IconStateWidget(std::move(state), this));
    if (!config_.tooltip.isEmpty()) setToolTip(config_.tooltip);
}

void CanvasIconWidget::tap() {
    // Checked again because tap() is public and can be called without going through the inner
    // widget.
    if (!config_.enable || !config_.tapActive || !config_.onTap) return;
    // Slots connected directly run before the action does.
    emit tapped();
    config_.onTap();
}

void CanvasIconWidget::paintEvent(QPaintEvent*) {
    if (!showsDot()) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor dot = QColor::fromRgba(kDesignPrimaryColor);
    dot.setAlpha(60);
    painter.setPen(Qt::NoPen);
    painter.setBrush(dot);
    // A 40 × 60 widget gets a radius of 14. The inner widget is a child, so it paints over the
    // dot.
    const double r = std::min(width(), height()) * 0.35;
    painter.drawEllipse(QRectF(rect()).center(), r, r);
}

QWidget* canvasIconCaption(const QString& text) {
    auto* label = new QLabel(text);
    QFont font = label->font();
    font.setPixelSize(12);
    label->setFont(font);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

CanvasIconWidget* canvasIconButton(const QString& svgKey, const QString& caption, std::function<void()> onTap,
                                   bool enable, bool selected, QWidget* parent) {
    CanvasIconWidget::Config config;
    config.icon = loadAssetSvgWidget(svgKey, {}, std::nullopt, Qt::KeepAspectRatio, 20, 20);
    // An empty caption makes no label, and leaves the tooltip empty too.
    config.caption = caption.isEmpty() ? nullptr : canvasIconCaption(caption);
    config.tooltip = caption;
    config.enable = enable;
    config.isSelected = selected;
    config.onTap = std::move(onTap);
    return new CanvasIconWidget(std::move(config), parent);
}

}  // namespace kx
