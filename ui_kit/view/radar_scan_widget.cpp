/*
 * Paints concentric rings with a fading sweep turning over them. A timer of about 16 ms advances
 * the angle by the measured time and asks for a repaint, and paintEvent draws from that angle and
 * the settings. Showing the widget starts the timer and hiding it stops it.
 */
#include "ui_kit/view/radar_scan_widget.h"

#include <QConicalGradient>
#include <QPainter>
#include <algorithm>

namespace kx {

RadarScanWidget::RadarScanWidget(Settings settings, QWidget* parent)
    : QWidget(parent), settings_(std::move(settings)) {
    timer_.setInterval(16);
    connect(&timer_, &QTimer::timeout, this, [this] {
        angle_ = advance(angle_, settings_.angleStep, double(clock_.restart()));
        update();
    });
}

std::vector<double> RadarScanWidget::ringRadii(double radius, double radiusStep, double R) {
    std::vector<double> out;
    // A step that does not grow the ring would never end.
    if (radius <= 0 || radiusStep <= 0) return radius > 0 && radius <= R ? std::vector<double>{radius} : out;
    // Each ring is larger than the last by a constant factor: 40 with a step of 0.4 and R 100
    // gives 40, 56 and 78.4, and the next, 109.76, no longer fits.
    for (double r = radius; r <= R; r += r * radiusStep) out.push_back(r);
    return out;
}

double RadarScanWidget::advance(double angle, double angleStep, double elapsedMs) {
    // The step is per frame at 60 frames a second, so -4 over 16 ms turns -3.84 degrees. Passing
    // one end of the range continues from the other: 2 degrees would become -1.84 and is set to
    // 360.
    double a = angle + angleStep * elapsedMs * 60.0 / 1000.0;
    if (a < 0) a = 360;
    if (a > 360) a = 0;
    return a;
}

void RadarScanWidget::showEvent(QShowEvent*) {
    // Restarted so that the time spent hidden does not count towards the first step.
    clock_.restart();
    timer_.start();
}

void RadarScanWidget::hideEvent(QHideEvent*) {
    timer_.stop();
}

void RadarScanWidget::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF c = QRectF(rect()).center() + settings_.offset;
    const double R = std::max(width(), height()) / 2.0;
    const auto rings = ringRadii(settings_.radius, settings_.radiusStep, R);
    p.setPen(QPen(settings_.radarColor, settings_.strokeWidth));
    p.setBrush(Qt::NoBrush);
    for (double r : rings) p.drawEllipse(c, r, r);
    // With no ring that fits, the sweep falls back to the configured radius.
    const double disc = rings.empty() ? settings_.radius : rings.back();
    p.translate(c);
    // With the y axis flipped, a growing angle turns anticlockwise on screen, so the negative
    // default step turns clockwise.
    p.scale(1, -1);
    p.rotate(angle_);
    QConicalGradient sweep(QPointF(0, 0), 0);
    QColor half = settings_.scanColor;
    half.setAlpha(qRound(settings_.scanColor.alpha() / 2.0));
    const QColor colors[] = {settings_.scanColor, half, Qt::transparent};
    // The stops are mirrored: 0, 0.3 and 1 put the full colour at 1.0, the half at 0.7 and the
    // clear end at 0. Stops after the third are ignored, as there are three colours.
    for (size_t i = 0; i < settings_.scanStops.size() && i < 3; ++i)
        sweep.setColorAt(1.0 - settings_.scanStops[i], colors[i]);
    p.setPen(Qt::NoPen);
    p.setBrush(sweep);
    p.drawEllipse(QPointF(0, 0), disc, disc);
}

}  // namespace kx
