/*
 * Fills a button configuration around an SVG icon and returns the new button without a parent, so
 * the caller has to place it in a layout or take ownership.
 */
#include "design/content/content_buttons.h"

#include "design/controls/canvas_icon_widget.h"
#include "ui_kit/widget_ex/asset_svg_widget.h"

namespace kx {

CanvasIconWidget* tooltipIconButton(const QString& svgKey, const QString& tooltip,
                                    std::function<void()> onTap, bool enable, int size) {
    CanvasIconWidget::Config config;
    // The drawing is fitted into a square, 20 by 20 by default, with its proportions kept.
    config.icon = loadAssetSvgWidget(svgKey, {}, std::nullopt, Qt::KeepAspectRatio, size, size);
    config.tooltip = tooltip;
    config.enable = enable;
    config.onTap = std::move(onTap);
    return new CanvasIconWidget(std::move(config));
}

}  // namespace kx
