/*
 * Builds a toast around a message widget and paints its rounded bubble. The constructor picks the
 * text colour from the background and hands it and the 14 pixel font to the message through
 * palette and font inheritance. The layout and bubbleRect() use the same margin and bottom space,
 * so the message is laid out within the painted bubble. The blur sigma is only stored here, for
 * whoever paints behind the bubble.
 */
#include "foundation/overlay/toast_widget.h"

#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace kx {

namespace {

bool isLight(const QColor& color) {
    // Relative luminance as the platform judges light and dark colours.
    const double luminance = 0.2126 * color.redF() + 0.7152 * color.greenF() + 0.0722 * color.blueF();
    // Amounts to a luminance above about 0.337; alpha plays no part. Grey 0x80 gives 0.50 and is
    // light, 0x33 gives 0.20 and is dark.
    return (luminance + 0.05) * (luminance + 0.05) > 0.15;
}

}  // namespace

ToastWidget::ToastWidget(QWidget* message, std::optional<QColor> backgroundColor,
                         std::optional<double> blurSigma, std::optional<double> elevation, QMargins margin,
                         QMargins padding, QWidget* parent, const std::optional<QPalette>& theme)
    : QWidget(parent),
      background_(backgroundColor),
      blurSigma_(blurSigma),
      elevation_(elevation),
      margin_(margin) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_TranslucentBackground);
    if (background_) {
        foreground_ = isLight(*background_) && theme ? theme->color(QPalette::WindowText)
                      : isLight(*background_)        ? QColor(0, 0, 0, 222)
                                                     : Qt::white;
    } else {
        foreground_ = Qt::white;
    }
    QPalette pal = palette();
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        pal.setColor(role, foreground_);
    setPalette(pal);
    QFont f = font();
    f.setPixelSize(14);
    setFont(f);

    auto* layout = new QVBoxLayout(this);
    // With the default margin and padding the bottom comes to 16 + 16 + 48 = 80 and the other
    // sides to 32.
    layout->setContentsMargins(margin.left() + padding.left(), margin.top() + padding.top(),
                               margin.right() + padding.right(),
                               margin.bottom() + padding.bottom() + bottomPadding);
    if (message) {
        message->setParent(this);
        message->setAttribute(Qt::WA_TransparentForMouseEvents);
        layout->addWidget(message);
    }
}

QColor ToastWidget::backgroundColor() const {
    if (background_) return *background_;
    QColor c(0x33, 0x33, 0x33);
    c.setAlphaF(0.6f);
    return c;
}

QRect ToastWidget::bubbleRect() const {
    // A widget of 200 by 136 with margins of 16 has a bubble of 168 by 56 at (16, 16).
    return rect().marginsRemoved(margin_).adjusted(0, 0, 0, -bottomPadding);
}

void ToastWidget::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bubble = bubbleRect();
    if (elevation_ && *elevation_ > 0) {
        // A soft shadow: rings of falling strength under the bubble.
        const int steps = 6;
        // Widest and faintest ring first, alpha 2 up to 15, so the overlaps darken towards the
        // bubble. At elevation 8 the outer ring grows by 4 and sits 2 lower.
        for (int i = steps; i > 0; --i) {
            QColor shadow(0, 0, 0, int(31.0 * (steps - i + 1) / steps / 2));
            painter.setPen(Qt::NoPen);
            painter.setBrush(shadow);
            const double grow = i * (*elevation_) / (2.0 * steps);
            painter.drawRoundedRect(bubble.adjusted(-grow, -grow + grow / 2, grow, grow + grow / 2),
                                    cornerRadius + grow, cornerRadius + grow);
        }
    }
    QPainterPath path;
    path.addRoundedRect(bubble, cornerRadius, cornerRadius);
    painter.fillPath(path, backgroundColor());
}

}  // namespace kx
