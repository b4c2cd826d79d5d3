/*
 * Draws a horizontal slider and turns mouse, wheel and key input into a value within a range. User
 * input goes through moveTo(), which emits valueChanged only on a real change, and a settled
 * action then emits changeEnd. Setters called by the program repaint without a signal, so an owner
 * can write the value back from a slot without starting a loop. Painting and hit testing share
 * trackRect(), which keeps the thumb and the pointer in agreement.
 */
#include "ui_kit/tile/r_slider.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>
#include <algorithm>

namespace kx {

namespace {
constexpr double kThumbRadius = 10;
constexpr double kTrackHeight = 4;
const QColor kInactiveTrack(0xFFD8C4A0u);
const QColor kThumb(0xFFFABD00u);
}  // namespace

RSlider::RSlider(QWidget* parent) : QWidget(parent) {
    // Lets the slider take focus by Tab or click; without focus it would receive no key events.
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void RSlider::setRange(double minimum, double maximum) {
    // Swapped ends are put in order, since std::clamp requires the lower bound not to exceed the
    // upper one.
    min_ = std::min(minimum, maximum);
    max_ = std::max(minimum, maximum);
    value_ = std::clamp(value_, min_, max_);
    update();
}

void RSlider::setValue(double value) {
    value_ = std::clamp(value, min_, max_);
    update();
}

void RSlider::setActiveColor(const QColor& color) {
    activeColor_ = color;
    update();
}

void RSlider::setLabel(const QString& label) {
    label_ = label;
    update();
}

QRectF RSlider::trackRect() const {
    // The track is inset by the thumb's radius so the thumb stays inside at both ends. At a height
    // of 48 its centre is at 32, which leaves room above for the label.
    const double y = height() - kThumbRadius - 6;
    return QRectF(kThumbRadius, y - kTrackHeight / 2, std::max(0.0, width() - 2 * kThumbRadius),
                  kTrackHeight);
}

double RSlider::thumbX() const {
    const QRectF t = trackRect();
    const double span = max_ - min_;
    // An empty range would divide by zero, so the thumb then rests at the left. With a width of
    // 160, the value 25 in 0..100 lies at 10 + 0.25 * 140 = 45.
    return t.left() + (span > 0 ? (value_ - min_) / span : 0) * t.width();
}

double RSlider::valueAt(double x) const {
    const QRectF t = trackRect();
    if (t.width() <= 0) return min_;
    // The inverse of thumbX(). Clamping the fraction lets a drag run past either end of the track
    // and stay at the limit.
    const double f = std::clamp((x - t.left()) / t.width(), 0.0, 1.0);
    return min_ + f * (max_ - min_);
}

void RSlider::moveTo(double value) {
    value = std::clamp(value, min_, max_);
    if (value == value_) return;
    // Stored before the signal, so a slot that reads value() sees the new one.
    value_ = value;
    update();
    emit valueChanged(value_);
}

void RSlider::step(double fraction) {
    // The fraction is of the whole range: 0.01 on 0..200 moves by 2. changeEnd follows even when
    // the value was already at its limit.
    moveTo(value_ + fraction * (max_ - min_));
    emit changeEnd(value_);
}

void RSlider::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF t = trackRect();
    const double x = thumbX();
    const bool enabled = isEnabled();
    const QColor off(0, 0, 0, 66);
    p.setPen(Qt::NoPen);
    p.setBrush(enabled ? kInactiveTrack : off);
    p.drawRoundedRect(t, kTrackHeight / 2, kTrackHeight / 2);
    p.setBrush(enabled ? activeColor_ : off);
    p.drawRoundedRect(QRectF(t.left(), t.top(), x - t.left(), t.height()), kTrackHeight / 2,
                      kTrackHeight / 2);
    // Drawn before the thumb so that only the ring around it shows.
    if (dragging_) {
        QColor overlay = kThumb;
        overlay.setAlphaF(0.1);
        p.setBrush(overlay);
        p.drawEllipse(QPointF(x, t.center().y()), 2 * kThumbRadius, 2 * kThumbRadius);
    }
    p.setBrush(enabled ? kThumb : off);
    p.drawEllipse(QPointF(x, t.center().y()), kThumbRadius, kThumbRadius);

    if (!label_.isEmpty()) {
        QFont f = font();
        f.setPixelSize(12);
        p.setFont(f);
        const QFontMetricsF fm(f);
        const double w = fm.horizontalAdvance(label_) + 12;
        const double h = fm.height() + 4;
        QRectF bubble(x - w / 2, 0, w, h);
        // Keeps the bubble inside the widget near the ends. The inner max covers a label wider
        // than the slider, where the upper bound would otherwise fall below 0.
        bubble.moveLeft(std::clamp(bubble.left(), 0.0, std::max(0.0, width() - w)));
        p.setBrush(kThumb);
        p.drawRoundedRect(bubble, h / 2, h / 2);
        p.setPen(Qt::black);
        p.drawText(bubble, Qt::AlignCenter, label_);
    }
}

void RSlider::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    // Set before moveTo() so that slots already see a drag in progress. The update() below is
    // still needed, because moveTo() does not repaint when the value stays the same.
    dragging_ = true;
    moveTo(valueAt(event->position().x()));
    update();
}

void RSlider::mouseMoveEvent(QMouseEvent* event) {
    if (dragging_) moveTo(valueAt(event->position().x()));
}

void RSlider::mouseReleaseEvent(QMouseEvent* event) {
    if (!dragging_ || event->button() != Qt::LeftButton) return QWidget::mouseReleaseEvent(event);
    dragging_ = false;
    update();
    emit changeEnd(value_);
}

void RSlider::wheelEvent(QWheelEvent* event) {
    // One wheel notch is 120 units, so 240 gives two steps of 1%. A smaller turn divides to 0 and
    // is left to the parent.
    const int notches = event->angleDelta().y() / 120;
    if (notches == 0) return event->ignore();
    step(notches * 0.01);
    event->accept();
}

void RSlider::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_Left:
        case Qt::Key_Down:
            step(-0.01);
            break;
        case Qt::Key_Right:
        case Qt::Key_Up:
            step(0.01);
            break;
        case Qt::Key_PageDown:
            step(-0.1);
            break;
        case Qt::Key_PageUp:
            step(0.1);
            break;
        case Qt::Key_Home:
            // A step of the full range is clamped by moveTo(), so it lands on the minimum from
            // anywhere; End does the same for the maximum.
            step(-1);
            break;
        case Qt::Key_End:
            step(1);
            break;
        default:
            return QWidget::keyPressEvent(event);
    }
}

}  // namespace kx
