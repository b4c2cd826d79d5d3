#include "canvas/core/canvas_widget.h"

#include <QInputEvent>
#include <QPainter>
#include <QResizeEvent>

#include "canvas/core/canvas_delegate.h"
#include "foundation/touch/pointer_event.h"

namespace kx {

CanvasWidget::CanvasWidget(CanvasDelegate* canvasDelegate, QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    setAttribute(Qt::WA_AcceptTouchEvents);
    // A click on the drawing takes the keyboard from a field, so the arrows and Delete act on the
    // selection again; Tab passes the canvas by.
    setFocusPolicy(Qt::ClickFocus);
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

bool CanvasWidget::event(QEvent* event) {
    if (!canvasDelegate_) return QWidget::event(event);
    switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseMove:
        case QEvent::Wheel:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::TouchCancel:
        case QEvent::NativeGesture: {
            // Taken from each event, so a Ctrl release that went to another window never sticks.
            canvasDelegate_->isCtrlPressed =
                static_cast<QInputEvent*>(event)->modifiers().testFlag(Qt::ControlModifier);
            for (const PointerEvent& pointer : pointerEventsFromQt(event)) {
                if (pointer.kind == PointerEvent::Kind::hover) continue;
                canvasDelegate_->handleEvent(pointer);
            }
            event->accept();
            return true;
        }
        case QEvent::FocusOut:
        case QEvent::Hide:
        case QEvent::WindowDeactivate:
        case QEvent::UngrabMouse:
            // The release of a pointer that is down now goes elsewhere (a dialog, another window).
            canvasDelegate_->cancelPointerEvents();
            break;
        default:
            break;
    }
    return QWidget::event(event);
}

void CanvasWidget::paintEvent(QPaintEvent* event) {
    if (!canvasDelegate_) return;
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    canvasDelegate_->paint(painter, QPointF(), event->region());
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
