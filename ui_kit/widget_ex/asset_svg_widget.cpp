/*
 * Renders an SVG asset into an off-screen image, recolours it there when a tint is set, and copies
 * the result onto the widget. The factory turns an asset key into a resource path and fixes only
 * the sides it was given.
 */
#include "ui_kit/widget_ex/asset_svg_widget.h"

#include <QPainter>

#include "foundation/util/image_ex.h"
#include "foundation/util/string_ex.h"

namespace kx {

AssetSvgWidget::AssetSvgWidget(const QString& resourcePath, std::optional<QColor> tint,
                               Qt::AspectRatioMode fit, QWidget* parent)
    : QWidget(parent), renderer_(resourcePath), tint_(tint), fit_(fit) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

QSize AssetSvgWidget::sizeHint() const {
    return renderer_.isValid() ? renderer_.defaultSize() : QSize(24, 24);
}

void AssetSvgWidget::paintEvent(QPaintEvent*) {
    if (!renderer_.isValid() || width() <= 0 || height() <= 0) return;
    const qreal ratio = devicePixelRatioF();
    QImage image(size() * ratio, QImage::Format_ARGB32_Premultiplied);
    // Lets the painter work in widget units: at ratio 2 a 24 x 24 widget gets 48 x 48 pixels.
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    QSizeF drawn = renderer_.defaultSize();
    drawn.scale(size(), fit_);
    // Centres the drawing: a 24 x 12 one kept in proportion in a 48 x 48 box becomes 48 x 24 and
    // starts at y = 12.
    const QRectF target(QPointF((width() - drawn.width()) / 2, (height() - drawn.height()) / 2), drawn);
    {
        QPainter p(&image);
        renderer_.render(&p, target);
        if (tint_) {
            // SourceIn keeps the alpha and replaces the colour. Done directly on the widget, it
            // would tint the background too.
            p.setCompositionMode(QPainter::CompositionMode_SourceIn);
            p.fillRect(QRectF(QPointF(), size()), *tint_);
        }
    }
    QPainter(this).drawImage(QPointF(), image);
}

AssetSvgWidget* loadAssetSvgWidget(const QString& key, const QString& package, std::optional<QColor> tint,
                                   Qt::AspectRatioMode fit, std::optional<int> width,
                                   std::optional<int> height) {
    const QString path =
        assetResourcePath(StringEx::ensurePackagePrefix(key, package, QStringLiteral("assets/svg/")));
    auto* view = new AssetSvgWidget(path, tint, fit);
    if (width) view->setFixedWidth(*width);
    if (height) view->setFixedHeight(*height);
    return view;
}

}  // namespace kx
