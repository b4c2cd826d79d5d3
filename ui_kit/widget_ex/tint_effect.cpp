#include "ui_kit/widget_ex/tint_effect.h"

#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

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
    painter->setWorldTransform(QTransform());
    painter->drawPixmap(offset, pixmap);
    painter->restore();
}

QWidget* tintWidget(QWidget* widget, const QColor& color) {
    if (!widget) return nullptr;
    widget->setGraphicsEffect(color.isValid() ? new TintEffect(color) : nullptr);
    return widget;
}

TapLabel::TapLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {}

void TapLabel::mousePressEvent(QMouseEvent* event) {
    pressed_ = event->button() == Qt::LeftButton && isEnabled();
    event->accept();
}

void TapLabel::mouseReleaseEvent(QMouseEvent* event) {
    const bool tap = pressed_ && rect().contains(event->position().toPoint());
    pressed_ = false;
    if (tap) emit tapped();
}

TapArea::TapArea(QWidget* child, QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (child) layout->addWidget(child);
}

void TapArea::mousePressEvent(QMouseEvent* event) {
    pressed_ = event->button() == Qt::LeftButton && tapEnabled_ && isEnabled();
    event->accept();
}

void TapArea::mouseReleaseEvent(QMouseEvent* event) {
    const bool tap = pressed_ && rect().contains(event->position().toPoint());
    pressed_ = false;
    if (tap) emit tapped();
}

}  // namespace kx
