/*
 * Stacks an icon over a caption, tints the pair and wraps it in a box that holds the decorations
 * and reports taps. The constructor builds the whole tree from config_ in one go, from the inside
 * out: content, tint, box, outer layout. drawnColor() supplies the tint, and the disabled grey
 * wins over a configured colour.
 */
#include "ui_kit/button/icon_state_widget.h"

#include <QVBoxLayout>

#include "ui_kit/widget_ex/tint_effect.h"

namespace kx {

IconStateWidget::IconStateWidget(Config config, QWidget* parent)
    : QWidget(parent), config_(std::move(config)) {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // With neither icon nor caption the widget stays empty: no box, no tap handling and no
    // tooltip.
    if (!config_.icon && !config_.text) return;
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(config_.padding.value_or(QMargins()));
    column->setSpacing(0);
    if (config_.icon) column->addWidget(config_.icon, 0, Qt::AlignHCenter);
    if (config_.text) column->addWidget(config_.text, 0, Qt::AlignHCenter);
    tintWidget(content, drawnColor());
    auto* box = new StateDecorationWidget(content, config_.decoration, config_.enabled,
                                          config_.pressedDecoration, config_.selectedDecoration);
    if (config_.enabled && config_.onTap) connect(box, &StateDecorationWidget::tapped, this, config_.onTap);
    outer->addWidget(box);
    if (config_.tooltip) setToolTip(*config_.tooltip);
}

QColor IconStateWidget::drawnColor() const {
    if (!config_.enabled) return QColor(0, 0, 0, 66);
    return config_.tintColor.value_or(QColor());
}

}  // namespace kx
