/*
 * Lays out an optional icon, text and trailing widget in one row and turns a press and release
 * into a call of onTap.
 */
#include "ui_kit/tile/icon_text_tile.h"

#include <QHBoxLayout>

#include "ui_kit/tile/tile_mixin.h"
#include "ui_kit/widget_ex/tint_effect.h"

namespace kx {

IconTextTile::IconTextTile(Config config, QWidget* parent) : QWidget(parent), config_(std::move(config)) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 6, 12, 6);
    row->setSpacing(12);
    setMinimumHeight(40);
    textPart_ = TileMixin::buildTextWidget(config_.text, config_.textWidget);
    // With an icon or trailing widget the text takes the spare width; otherwise a stretch keeps
    // the text at its own width.
    const bool fill = config_.icon || config_.trailing;
    if (config_.icon) row->addWidget(config_.icon);
    if (textPart_) row->addWidget(textPart_, fill ? 1 : 0);
    if (!fill) row->addStretch(1);
    if (config_.trailing) row->addWidget(config_.trailing);
    if (!config_.enabled) tintWidget(this, TileMixin::disabledColor());
}

void IconTextTile::mousePressEvent(QMouseEvent* event) {
    // Both flags must hold at press time for a tap to begin.
    gesture_.press(event, config_.enabled && config_.tapEnabled);
}

void IconTextTile::mouseReleaseEvent(QMouseEvent* event) {
    if (gesture_.release(event, this) && config_.onTap) config_.onTap();
}

}  // namespace kx
