/*
 * Paints a push button by hand and turns a press and release on it into a callback. The Config
 * handed over at construction decides text, sizes and colours, and nothing here changes it
 * afterwards. Measuring and painting both ask padding(), so the label is drawn inside the same
 * margins that sizeHint() reserved. Mouse events go to gesture_, which tells on release whether
 * the pair was a tap.
 */
#include "ui_kit/button/gradient_button.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include "foundation/config/global_theme.h"

namespace kx {

GradientButton::GradientButton(Config config, QWidget* parent) : QWidget(parent), config_(std::move(config)) {
    QFont f = font();
    f.setPixelSize(14);
    setFont(f);
    // Chosen once, since the enabled state is fixed from here on.
    if (isButtonEnabled()) setCursor(Qt::PointingHandCursor);
}

QMargins GradientButton::padding() const {
    return config_.padding.value_or(GlobalTheme::of(this).buttonPadding);
}

QColor GradientButton::labelColor() const {
    if (!isButtonEnabled()) return QColor(0, 0, 0, 97);
    return config_.textColor.value_or(QColor(Qt::white));
}

QSize GradientButton::sizeHint() const {
    const QSize text = fontMetrics().size(Qt::TextSingleLine, config_.text);
    const QMargins m = padding();
    // The minimum covers the padding as well: text 60 wide with 12 on each side and a minWidth of
    // 100 gives max(100, 84) = 100.
    return QSize(std::max(config_.minWidth, text.width() + m.left() + m.right()),
                 std::max(config_.minHeight, text.height() + m.top() + m.bottom()));
}

void GradientButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(rect()), 4, 4);
    p.setClipPath(clip);
    p.setPen(Qt::NoPen);
    // A decoration replaces the gradient and the disabled face alike, whatever the enabled state.
    if (config_.decoration) {
        p.setBrush(config_.decoration->color);
    } else if (isButtonEnabled()) {
        QLinearGradient g(0, 0, width(), 0);
        g.setColorAt(0, QColor(0xFF785900u));
        g.setColorAt(1, QColor(0xFFFABD00u));
        p.setBrush(g);
    } else {
        p.setBrush(QColor(0xFFF7EFE7u));
    }
    p.drawRect(rect());
    if (gesture_.isPressed()) p.fillRect(rect(), QColor(0x33FABD00u));
    p.setPen(labelColor());
    p.drawText(rect().marginsRemoved(padding()), Qt::AlignCenter, config_.text);
}

void GradientButton::mousePressEvent(QMouseEvent* event) {
    gesture_.press(event, isButtonEnabled());
    update();
}

void GradientButton::mouseReleaseEvent(QMouseEvent* event) {
    const bool tap = gesture_.release(event, this);
    update();
    if (tap && config_.onTap) config_.onTap();
}

}  // namespace kx
