/*
 * Draws a ring with a short arc inside it and moves the arc by repainting. The timer starts on
 * show and stops on hide, ticking at about the display's refresh rate, and each paintEvent()
 * advances startAngle_ by one step. An extra repaint therefore moves the arc on too.
 */
#include "foundation/overlay/stroke_loading_widget.h"

#include <QPainter>
#include <QScreen>
#include <cmath>

#include "foundation/nav/state_ex.h"

namespace kx {

StrokeLoadingWidget::StrokeLoadingWidget(QWidget* parent, QColor color, double strokeWidth, QSizeF size)
    : QWidget(parent), color_(color), strokeWidth_(strokeWidth), size_(size) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    connect(&frameTimer_, &QTimer::timeout, this, qOverload<>(&QWidget::update));
}

double StrokeLoadingWidget::stepFor(double refreshRate) {
    // Keeps 240 degrees a second at any rate: 120 Hz gives 2 degrees, 60 gives 4, and a rate of 0
    // or less counts as 60.
    return 4.0 * 60.0 / (refreshRate > 0 ? refreshRate : 60.0);
}

void StrokeLoadingWidget::showEvent(QShowEvent*) {
    const double rate = screen() ? screen()->refreshRate() : 60.0;
    // Whole milliseconds: 60 Hz gives 17, 144 Hz gives 7.
    frameTimer_.start(int(std::lround(1000.0 / (rate > 0 ? rate : 60.0))));
}

void StrokeLoadingWidget::hideEvent(QHideEvent*) {
    frameTimer_.stop();
}

void StrokeLoadingWidget::paintEvent(QPaintEvent*) {
    FramePhaseScope frame;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QSizeF drawSize(std::min({size_.width(), double(width()), double(height())}),
                          std::min({size_.height(), double(width()), double(height())}));
    QRectF box(QPointF(0, 0), drawSize);
    box.moveCenter(QRectF(rect()).center());
    box.adjust(2, 2, -2, -2);

    QPen pen(color_, strokeWidth_);
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(box);

    startAngle_ += stepFor(screen() ? screen()->refreshRate() : 60.0);
    startAngle_ = std::fmod(startAngle_, 360.0);
    // Keeps the angle above 0 and up to 360; a full turn reads 360, not 0.
    if (startAngle_ <= 0) startAngle_ += 360.0;

    const QRectF inner = box.adjusted(6, 6, -6, -6);
    // Qt counts angles anticlockwise in 1/16 degree; ours run clockwise on screen.
    painter.drawArc(inner, int(-startAngle_ * 16), int(-sweepAngle_ * 16));
}

}  // namespace kx
