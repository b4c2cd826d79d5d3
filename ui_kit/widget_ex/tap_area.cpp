#include "ui_kit/widget_ex/tap_area.h"

#include <QMouseEvent>
#include <QVBoxLayout>

namespace kx {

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

TapArea* tapArea(QWidget* child, std::function<void()> onTap) {
    auto* area = new TapArea(child);
    area->setCursor(Qt::PointingHandCursor);
    QObject::connect(area, &TapArea::tapped, area, [action = std::move(onTap)] {
        if (!action) return;
        // A copy runs, so the action outlives an area that it deletes.
        auto run = action;
        run();
    });
    return area;
}

}  // namespace kx
