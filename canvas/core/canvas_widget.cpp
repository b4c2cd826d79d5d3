#include "canvas/core/canvas_widget.h"

#include <QPainter>
#include <QResizeEvent>

#include "canvas/core/canvas_delegate.h"

namespace kx {

CanvasWidget::CanvasWidget(CanvasDelegate* canvasDelegate, QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    setCanvasDelegate(canvasDelegate);
}

CanvasWidget::~CanvasWidget() {
    if (canvasDelegate_) {
        disconnect(repaintConnection_);
        if (canvasDelegate_->delegateContext() == this) canvasDelegate_->setDelegateContext(nullptr);
        canvasDelegate_->detach();
    }
}

void CanvasWidget::setCanvasDelegate(CanvasDelegate* canvasDelegate) {
    if (canvasDelegate_ == canvasDelegate) return;
    if (canvasDelegate_) disconnect(repaintConnection_);
    canvasDelegate_ = canvasDelegate;
    if (!canvasDelegate_) return;
    canvasDelegate_->setDelegateContext(this);
    repaintConnection_ =
        connect(canvasDelegate_, &CanvasDelegate::repaintRequested, this, [this] { update(); });
    if (isVisible()) canvasDelegate_->layout(size());
    update();
}

void CanvasWidget::paintEvent(QPaintEvent*) {
    if (!canvasDelegate_) return;
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    canvasDelegate_->paint(painter, QPointF());
}

void CanvasWidget::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (canvasDelegate_) canvasDelegate_->layout(event->size());
}

void CanvasWidget::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (canvasDelegate_) canvasDelegate_->layout(size());
}

}  // namespace kx
