#pragma once

#include <QColor>
#include <QString>

namespace kx {

class AssetSvgWidget;

// The canvas package's own SVG assets ("assets/svg/..." of "kx_canvas"), 25 × 25, fitted inside.
AssetSvgWidget* tqCanvasSvgWidget(const QString& assetPath);
// The canvas back arrow in the colour, at its own size.
AssetSvgWidget* tqCanvasBackWidget(const QColor& color);

}  // namespace kx
