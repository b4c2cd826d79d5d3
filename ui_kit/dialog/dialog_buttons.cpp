/*
 * Draws the confirm and cancel buttons of the dialogs and the tinted icons they show. InkButton
 * holds what both share: the click connection, the size and the highlight, which it offers as
 * paintInk() for the subclasses to call. Each subclass calls it first in its paintEvent(), so the
 * highlight lies beneath the text or icon. A button is either an icon or a text button from
 * construction on; a confirm button may carry a child widget instead.
 */
#include "ui_kit/dialog/dialog_buttons.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QSvgRenderer>

namespace kx {

namespace {
constexpr int kPadding = 12;
constexpr int kIconSize = 24;

QFont buttonFont(const QFont& base, int weight) {
    QFont f = base;
    f.setPixelSize(14);
    f.setWeight(QFont::Weight(weight));
    return f;
}
}  // namespace

QPixmap kitIcon(const QString& name, const QColor& tint, int size, qreal devicePixelRatio) {
    // The pixmap is sized in device pixels but painted in logical ones: size 24 at a ratio of 2
    // gives 48 by 48 pixels, still drawn as 24.
    QPixmap pixmap(QSize(size, size) * devicePixelRatio);
    pixmap.setDevicePixelRatio(devicePixelRatio);
    // A new pixmap has undefined contents, and the tint below relies on the alpha being zero
    // outside the icon.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    QSvgRenderer(QStringLiteral(":/ui_kit/svg/%1.svg").arg(name)).render(&p, QRectF(0, 0, size, size));
    // SourceIn keeps the alpha already drawn and replaces the colour, so the tint fills the icon's
    // shape and nothing around it.
    p.setCompositionMode(QPainter::CompositionMode_SourceIn);
    p.fillRect(QRectF(0, 0, size, size), tint);
    return pixmap;
}

InkButton::InkButton(bool icon, std::function<void()> onTap, QWidget* parent)
    : QAbstractButton(parent), icon_(icon) {
    setCursor(Qt::PointingHandCursor);
    // Makes Qt repaint on enter and leave; paintInk() reads underMouse() only while painting.
    setAttribute(Qt::WA_Hover);
    if (onTap) connect(this, &QAbstractButton::clicked, this, [onTap] { onTap(); });
}

QSize InkButton::sizeHint() const {
    if (icon_) return QSize(kIconSize + 2 * kPadding, kIconSize + 2 * kPadding);
    // Measured at weight 700 for both kinds, though CancelButton draws its text at 400.
    const QFontMetrics fm(buttonFont(font(), 700));
    return QSize(fm.horizontalAdvance(text()) + 2 * kPadding, fm.height() + 2 * kPadding);
}

void InkButton::paintInk(QPainter& p) {
    // Pressed wins over hovered, and a disabled button shows no hover ink.
    const int alpha = isDown() ? 31 : (underMouse() && isEnabled() ? 10 : 0);
    if (!alpha) return;
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, alpha));
    if (icon_) {
        // The largest centred circle that fits: 60 by 48 gives a diameter of 48 starting at x 6.
        const int d = std::min(width(), height());
        p.drawEllipse(QRect((width() - d) / 2, (height() - d) / 2, d, d));
    } else {
        p.drawRect(rect());
    }
}

ConfirmButton::ConfirmButton(bool enabled, QWidget* child, bool icon, const QString& text,
                             std::function<void()> onTap, QWidget* parent)
    : InkButton(icon, std::move(onTap), parent), child_(child) {
    setText(text);
    setEnabled(enabled);
    if (child_) {
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(child_);
        // Taps on the child count as taps on the button.
        child_->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
}

QSize ConfirmButton::sizeHint() const {
    // The inherited minimumSizeHint() calls this override, so the child sets the minimum as well.
    return child_ ? child_->sizeHint() : InkButton::sizeHint();
}

void ConfirmButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    paintInk(p);
    // The child paints itself above the ink.
    if (child_) return;
    if (icon_) {
        const QPixmap pm =
            kitIcon(QStringLiteral("check"), isEnabled() ? KitColors::accent : KitColors::disabled, kIconSize,
                    devicePixelRatioF());
        p.drawPixmap((width() - kIconSize) / 2, (height() - kIconSize) / 2, pm);
        return;
    }
    p.setFont(buttonFont(font(), 700));
    p.setPen(KitColors::accent);
    p.drawText(rect(), Qt::AlignCenter, text());
}

CancelButton::CancelButton(bool icon, const QString& text, std::function<void()> onTap, QWidget* parent)
    : InkButton(icon, std::move(onTap), parent) {
    setText(text);
}

void CancelButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    paintInk(p);
    if (icon_) {
        const QPixmap pm =
            kitIcon(QStringLiteral("close"), KitColors::accent, kIconSize, devicePixelRatioF());
        p.drawPixmap((width() - kIconSize) / 2, (height() - kIconSize) / 2, pm);
        return;
    }
    p.setFont(buttonFont(font(), 400));
    p.setPen(KitColors::text);
    p.drawText(rect(), Qt::AlignCenter, text());
}

}  // namespace kx
