/*
 * Paints a progress ring or hosts a stroke spinner, a choice fixed at construction. Without
 * progress, a timer advances spin_ and paintEvent() draws a turning quarter arc; setProgress()
 * stops or restarts that timer.
 */
#include "foundation/overlay/loading_indicator.h"

#include <QHBoxLayout>
#include <QPainter>

#include "foundation/overlay/stroke_loading_widget.h"

namespace kx {

LoadingIndicator::LoadingIndicator(std::optional<double> progress, bool ring, QWidget* parent)
    : QWidget(parent), progress_(progress), ring_(ring) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    if (ring_) {
        setFixedSize(28, 28);
        connect(&spinTimer_, &QTimer::timeout, this, [this] {
            // Six degrees per 16 ms tick make a full turn in 60 ticks, about one second.
            spin_ = (spin_ + 6) % 360;
            update();
        });
        if (!progress_) spinTimer_.start(16);
    } else {
        setFixedSize(36, 36);
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(new StrokeLoadingWidget(this));
    }
}

void LoadingIndicator::setProgress(std::optional<double> progress) {
    progress_ = progress;
    if (ring_) {
        if (progress_) {
            spinTimer_.stop();
        } else if (!spinTimer_.isActive()) {
            spinTimer_.start(16);
        }
    }
    update();
}

void LoadingIndicator::paintEvent(QPaintEvent*) {
    if (!ring_) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(QColor(0xFF785900u), 2);
    pen.setCapStyle(Qt::FlatCap);
    painter.setPen(pen);
    // Inset by half the 2-pixel pen, so the stroke is not clipped at the edge.
    const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
    if (progress_) {
        const double p = std::clamp(*progress_, 0.0, 1.0);
        // Qt counts arcs in sixteenths of a degree, anticlockwise from three o'clock: this starts
        // at twelve, and 0.25 sweeps -1440, a quarter turn clockwise.
        painter.drawArc(box, 90 * 16, int(-p * 360 * 16));
    } else {
        painter.drawArc(box, -spin_ * 16, -90 * 16);
    }
}

}  // namespace kx
