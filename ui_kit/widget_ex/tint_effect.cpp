/*
 * Takes the widget's rendering as a pixmap, recolours it and draws it back in its place.
 */
#include "ui_kit/widget_ex/tint_effect.h"

#include <QPainter>

namespace kx {

TintEffect::TintEffect(QColor color, QObject* parent) : QGraphicsEffect(parent), color_(color) {}

void TintEffect::draw(QPainter* painter) {
    QPoint offset;
    QPixmap pixmap =
        sourcePixmap(Qt::DeviceCoordinates, &offset, QGraphicsEffect::PadToEffectiveBoundingRect);
    if (pixmap.isNull()) return;
    {
        QPainter p(&pixmap);
        p.setCompositionMode(QPainter::CompositionMode_SourceIn);
        p.fillRect(pixmap.rect(), color_);
    }
    painter->save();
    // Pixmap and offset are already in device coordinates; the painter's own transform would apply
    // a second time.
    painter->setWorldTransform(QTransform());
    painter->drawPixmap(offset, pixmap);
    painter->restore();
}

QWidget* tintWidget(QWidget* widget, const QColor& color) {
    if (!widget) return nullptr;
    // The widget owns its effect and deletes the previous one, so repeated calls do not stack
    // tints.
    widget->setGraphicsEffect(color.isValid() ? new TintEffect(color) : nullptr);
    return widget;
}

}  // namespace kx
