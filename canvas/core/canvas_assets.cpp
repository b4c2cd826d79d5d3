/*
 * Builds small fixed-size label widgets that show a bundled SVG icon as a black silhouette.
 */
#include "canvas/core/canvas_assets.h"

#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>

namespace kx {

QWidget* canvasSvgWidget(const QString& name, QWidget* parent) {
    constexpr int side = 25;
    auto* label = new QLabel(parent);
    label->setFixedSize(side, side);
    const qreal ratio = label->devicePixelRatioF();
    // At a device pixel ratio of 2 this holds 50 × 50 pixels, while painting below still uses 25 ×
    // 25 logical units.
    QPixmap pixmap(QSize(side, side) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QSvgRenderer renderer(QStringLiteral(":/assets/svg/") + name);
    // An asset that fails to load leaves the label transparent but at full size.
    if (renderer.isValid()) {
        QPainter painter(&pixmap);
        QSizeF size = renderer.defaultSize();
        // A 50 × 100 drawing becomes 12.5 × 25 and is centred with 6.25 on either side.
        size.scale(side, side, Qt::KeepAspectRatio);
        const QRectF target((side - size.width()) / 2, (side - size.height()) / 2, size.width(),
                            size.height());
        renderer.render(&painter, target);
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(QRectF(0, 0, side, side), Qt::black);
    }
    label->setPixmap(pixmap);
    return label;
}

QWidget* canvasLockWidget(QWidget* parent) {
    return canvasSvgWidget(QStringLiteral("canvas_lock_point.svg"), parent);
}

QWidget* canvasUnlockWidget(QWidget* parent) {
    return canvasSvgWidget(QStringLiteral("canvas_unlock_point.svg"), parent);
}

}  // namespace kx
