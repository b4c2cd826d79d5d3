#include "design/workspace/canvas_shadow_hint.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include "device/tq_helper.h"
#include "ui_kit/l10n/tq_module.h"

namespace kx {

namespace {

const QColor kGlowBlue(0x21, 0x96, 0xF3);
const QColor kGlowRed(0xF4, 0x43, 0x36);
const QColor kErrorRed(0xE5, 0x39, 0x35);
constexpr int kCardHeight = 36;
constexpr int kCardGap = 8;
constexpr double kIconSize = 16;
constexpr double kCardPadding = 8;

QFont messageFont() {
    QFont font;
    font.setPixelSize(13);
    return font;
}

double maxTextWidth(const CanvasShadowHint::Message& message) {
    return message.width - kIconSize - 6 - 2 * kCardPadding;
}

// A text longer than its card (English runs longer than Chinese) wraps rather than being cut.
double cardHeight(const CanvasShadowHint::Message& message) {
    const QFontMetricsF metrics(messageFont());
    const QRectF text =
        metrics.boundingRect(QRectF(0, 0, maxTextWidth(message), 1000), Qt::TextWordWrap, message.text);
    return std::max<double>(kCardHeight, text.height() + 2 * kCardPadding);
}

}  // namespace

CanvasShadowHint::CanvasShadowHint(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    lastBlink_.start();
    animation_ = new QVariantAnimation(this);
    animation_->setDuration(1000);
    animation_->setStartValue(0.0);
    animation_->setEndValue(1.2);
    animation_->setEasingCurve(QEasingCurve::InOutBounce);
    // Forward and back without end.
    connect(animation_, &QVariantAnimation::finished, this, [this] {
        animation_->setDirection(animation_->direction() == QAbstractAnimation::Forward
                                     ? QAbstractAnimation::Backward
                                     : QAbstractAnimation::Forward);
        animation_->start();
    });
    // The hint lies over the canvas: painting it repaints the canvas below, so ticks with nothing
    // to show paint nothing.
    connect(animation_, &QVariantAnimation::valueChanged, this, [this] {
        if (glowColor(TqHelper::deviceState) || holdMessage(TqHelper::deviceState) ||
            rangeMessage(TqHelper::previewRange)) {
            update();
        }
    });
    connect(&TqHelper::notifier(), &TqHelperNotifier::deviceStateChanged, this, [this] { update(); });
    connect(&TqHelper::notifier(), &TqHelperNotifier::previewRangeChanged, this, [this] { update(); });
    animation_->start();
}

CanvasShadowHint::~CanvasShadowHint() {
    if (animation_) animation_->stop();
}

double CanvasShadowHint::animationValue() const {
    return animation_ ? animation_->currentValue().toDouble() : 0;
}

std::optional<QColor> CanvasShadowHint::glowColor(DeviceState state) {
    switch (state) {
        case DeviceState::DEVICE_STATE_ENGRAVE_PREVIEW:
            return kGlowBlue;
        case DeviceState::DEVICE_STATE_ENGRAVE:
        case DeviceState::DEVICE_STATE_TEMP_HOLD:
        case DeviceState::DEVICE_STATE_VIBRATE_HOLD:
            return kGlowRed;
        default:
            return std::nullopt;
    }
}

std::optional<CanvasShadowHint::Message> CanvasShadowHint::holdMessage(DeviceState state) {
    switch (state) {
        case DeviceState::DEVICE_STATE_VIBRATE_HOLD:
            return Message{TQModule::vibrateHoldTip(), 312};
        case DeviceState::DEVICE_STATE_TEMP_HOLD:
            return Message{TQModule::tempHoldTip(), 240};
        case DeviceState::DEVICE_STATE_HOLD_ENGRAVE_PREVIEW:
            return Message{TQModule::thirdAxisStopTip(), 120};
        default:
            return std::nullopt;
    }
}

std::optional<CanvasShadowHint::Message> CanvasShadowHint::rangeMessage(int previewRange) {
    switch (previewRange) {
        case 1:
            return Message{TQModule::previewRangeOut(), 200};
        case 2:
            return Message{TQModule::previewRangeForbid(), 250};
        case 3:
            return Message{TQModule::previewRangeExceed(), 300};
        default:
            return std::nullopt;
    }
}

void CanvasShadowHint::paintEvent(QPaintEvent*) {
    if (lastBlink_.elapsed() > blinkMs) {
        blink_ = !blink_;
        lastBlink_.restart();
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (const auto color = glowColor(TqHelper::deviceState)) paintGlow(painter, *color, animationValue());

    double top = 50 + kCardGap;
    auto place = [&](const Message& message, bool filledIcon) {
        const QRectF card((width() - message.width) / 2.0, top, message.width, cardHeight(message));
        paintMessage(painter, card, message, filledIcon);
        top += card.height() + kCardGap;
    };
    // The two messages show opposite icons, so they blink in turn.
    if (const auto hold = holdMessage(TqHelper::deviceState)) place(*hold, blink_);
    if (const auto range = rangeMessage(TqHelper::previewRange)) place(*range, !blink_);
}

void CanvasShadowHint::paintGlow(QPainter& painter, const QColor& color, double value) {
    const double depth = 5 * value + 10 * value;
    if (depth <= 0) return;
    QColor solid = color;
    QColor clear = color;
    clear.setAlpha(0);
    const QRectF r = rect();
    auto band = [&](const QRectF& area, QPointF from, QPointF to) {
        QLinearGradient gradient(from, to);
        gradient.setColorAt(0, solid);
        gradient.setColorAt(5 * value / depth, solid);
        gradient.setColorAt(1, clear);
        painter.fillRect(area, gradient);
    };
    band(QRectF(r.left(), r.top(), r.width(), depth), r.topLeft(), QPointF(r.left(), r.top() + depth));
    band(QRectF(r.left(), r.bottom() - depth, r.width(), depth), QPointF(r.left(), r.bottom()),
         QPointF(r.left(), r.bottom() - depth));
    band(QRectF(r.left(), r.top(), depth, r.height()), r.topLeft(), QPointF(r.left() + depth, r.top()));
    band(QRectF(r.right() - depth, r.top(), depth, r.height()), QPointF(r.right(), r.top()),
         QPointF(r.right() - depth, r.top()));
}

void CanvasShadowHint::paintMessage(QPainter& painter, const QRectF& card, const Message& message,
                                    bool filledIcon) {
    painter.save();
    QPainterPath shadow;
    shadow.addRoundedRect(card.translated(0, 2), 8, 8);
    painter.fillPath(shadow, QColor(0, 0, 0, 30));
    QPainterPath body;
    body.addRoundedRect(card, 8, 8);
    painter.fillPath(body, Qt::white);

    const QFont font = messageFont();
    painter.setFont(font);
    const QFontMetricsF metrics(font);
    const double textWidth = std::min(metrics.horizontalAdvance(message.text), maxTextWidth(message));
    const double contentWidth = kIconSize + 6 + textWidth;
    const double left = card.center().x() - contentWidth / 2;
    const QRectF icon(left, card.center().y() - kIconSize / 2, kIconSize, kIconSize);
    if (filledIcon) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(kErrorRed);
        painter.drawEllipse(icon);
        painter.setPen(QPen(Qt::white, 2));
    } else {
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(kErrorRed, 1.5));
        painter.drawEllipse(icon.adjusted(1, 1, -1, -1));
        painter.setPen(QPen(kErrorRed, 2));
    }
    const QPointF c = icon.center();
    painter.drawLine(QPointF(c.x(), c.y() - 4), QPointF(c.x(), c.y() + 1));
    painter.drawPoint(QPointF(c.x(), c.y() + 4));
    painter.setPen(QColor(0x33, 0x33, 0x33));
    const QRectF textRect(icon.right() + 6, card.top(), textWidth, card.height());
    painter.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextWordWrap, message.text);
    painter.restore();
}

}  // namespace kx
