/*
 * Builds the canvas package's SVG widgets, so callers name neither the package nor the usual size.
 */
#include "project/product/tq_canvas_widgets.h"

#include "ui_kit/widget_ex/asset_svg_widget.h"

namespace kx {

namespace {
const QString kCanvasPackage = QStringLiteral("kx_canvas");
}

AssetSvgWidget* tqCanvasSvgWidget(const QString& assetPath) {
    return loadAssetSvgWidget(assetPath, kCanvasPackage, std::nullopt, Qt::KeepAspectRatio, 25, 25);
}

AssetSvgWidget* tqCanvasBackWidget(const QColor& color) {
    AssetSvgWidget* view =
        loadAssetSvgWidget(QStringLiteral("assets/svg/canvas_back.svg"), kCanvasPackage, color);
    // Fixed at the size the loaded drawing asks for, so a layout cannot stretch the arrow.
    view->setFixedSize(view->sizeHint());
    return view;
}

}  // namespace kx
