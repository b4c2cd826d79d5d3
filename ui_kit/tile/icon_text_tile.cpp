#include "ui_kit/tile/icon_text_tile.h"

#include <QHBoxLayout>
#include <QMouseEvent>

#include "ui_kit/tile/tile_mixin.h"
#include "ui_kit/widget_ex/tint_effect.h"

namespace kx {

IconTextTile::IconTextTile(Config config, QWidget* parent) : QWidget(parent), config_(std::move(config)) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 6, 12, 6);
    row->setSpacing(12);
    setMinimumHeight(40);
    textPart_ = TileMixin::buildTextWidget(config_.text, config_.textWidget);
    const bool fill = config_.icon || config_.trailing;
    if (config_.icon) row->addWidget(config_.icon);
    if (textPart_) row->addWidget(textPart_, fill ? 1 : 0);
    if (!fill) row->addStretch(1);
    if (config_.trailing) row->addWidget(config_.trailing);
    if (!config_.enabled) tintWidget(this, TileMixin::disabledColor());
}

void IconTextTile::mousePressEvent(QMouseEvent* event) {
    pressed_ = event->button() == Qt::LeftButton;
    event->accept();
}

void IconTextTile::mouseReleaseEvent(QMouseEvent* event) {
    const bool tap = pressed_ && rect().contains(event->position().toPoint());
    pressed_ = false;
    if (tap && config_.enabled && config_.tapEnabled && config_.onTap) config_.onTap();
}

}  // namespace kx
