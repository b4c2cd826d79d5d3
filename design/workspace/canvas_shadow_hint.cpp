/*
 * Paints a pulsing glow along the page's edges and up to two message cards, driven by the device
 * state and preview range held in TqHelper. follow() is the one place that starts and stops the
 * two timers: it compares what the status calls for with what was last shown. The glow timer then
 * moves the depth and the blink timer swaps the icons, each asking only for its own region to be
 * repainted. paintEvent() draws from the stored frame value, so painting and the requested regions
 * must agree on the same depth.
 */
#include "design/workspace/canvas_shadow_hint.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <cmath>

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

// Shared by measuring and painting, so that a text wraps in the card just as its height was worked
// out.
QFont messageFont() {
    QFont font;
    font.setPixelSize(13);
    return font;
}

// What the icon, the 6 px gap and the padding on both sides leave for the text: a 240 px card
// gives 240 - 16 - 6 - 16 = 202.
double maxTextWidth(const CanvasShadowHint::Message& message) {
    return message.width - kIconSize - 6 - 2 * kCardPadding;
}

// A text longer than its card (English runs longer than Chinese) wraps rather than being cut.
double cardHeight(const CanvasShadowHint::Message& message) {
    const QFontMetricsF metrics(messageFont());
    const QRectF text =
        metrics.boundingRect(QRectF(0, 0, maxTextWidth(message), 1000), Qt::TextWordWrap, message.text);
    // Up to 20 px of text fits the standard 36 px card; a text 32 px high makes it 48.
    return std::max<double>(kCardHeight, text.height() + 2 * kCardPadding);
}

}  // namespace

CanvasShadowHint::CanvasShadowHint(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    glowTimer_.setInterval(glowFrameMs);
    connect(&glowTimer_, &QTimer::timeout, this, &CanvasShadowHint::onGlowFrame);
    blinkTimer_.setInterval(blinkMs);
    connect(&blinkTimer_, &QTimer::timeout, this, &CanvasShadowHint::onBlink);
    connect(&TqHelper::notifier(), &TqHelperNotifier::deviceStateChanged, this, &CanvasShadowHint::follow);
    connect(&TqHelper::notifier(), &TqHelperNotifier::previewRangeChanged, this, &CanvasShadowHint::follow);
    // The device may already be in a state that needs a glow or card, and no signal would announce
    // that again.
    follow();
}

CanvasShadowHint::~CanvasShadowHint() = default;

// Runs from 0 to 1.2. At 1500 ms the pulse is on its way back: 2000 - 1500 gives progress 0.5, the
// curve gives 0.5, and the result is 0.6, a glow 9 px deep.
double CanvasShadowHint::animationValue() const {
    if (!glowTimer_.isActive() || !glowClock_.isValid()) return 0;
    // Forward over one period, then back over the next, without end.
    const qint64 t = glowClock_.elapsed() % (2 * glowPeriodMs);
    const double progress = double(t < glowPeriodMs ? t : 2 * glowPeriodMs - t) / glowPeriodMs;
    return 1.2 * glowCurve_.valueForProgress(progress);
}

bool CanvasShadowHint::isAnimating() const {
    return glowTimer_.isActive();
}

void CanvasShadowHint::follow() {
    const auto glow = glowColor(TqHelper::deviceState);
    // Colours are compared, not states: going from engraving to a temperature hold stays red and
    // the pulse runs on, while blue to red starts a new pulse from zero.
    if (glow != glow_) {
        // The band of the glow that goes, or the first frames of the one that comes.
        update(bandRegion(maxGlowDepth));
        glow_ = glow;
        // With both at zero the new glow paints nothing until its first frame asks for a band.
        requestedDepth_ = 0;
        frameValue_ = 0;
        glowTimer_.stop();
        if (glow_) {
            glowClock_.start();
            glowTimer_.start();
        }
    }
    const QRegion cards = cardsRegion();
    if (cards != shownCards_) {
        // The old region is included to wipe cards that have gone or moved. Each message has a
        // width of its own, so exchanging one for another changes the region; a new message should
        // keep to that, or its text waits for the next blink.
        update(cards + shownCards_);
        shownCards_ = cards;
    }
    if (cards.isEmpty()) {
        blinkTimer_.stop();
    } else if (!blinkTimer_.isActive()) {
        blinkTimer_.start();
    }
}

void CanvasShadowHint::onGlowFrame() {
    // The hint lies over the canvas: only the band the glow covers, now or in the last frame, is
    // painted again, never the canvas inside it, and not at all while it has not moved by a pixel.
    const double value = animationValue();
    const int depth = int(std::ceil(15 * value));
    if (depth == requestedDepth_) return;
    frameValue_ = value;
    // The larger of the two depths is needed when the glow shrinks: going from 12 to 8 px must
    // also clear the outer 4 px left from the last frame.
    update(bandRegion(std::max(depth, requestedDepth_)));
    requestedDepth_ = depth;
}

void CanvasShadowHint::onBlink() {
    blink_ = !blink_;
    update(shownCards_);
}

// Returns the frame of the given depth along the edges, rounded up to whole pixels and capped at
// 18. In a widget too small to have an inside left, the whole of it is the band.
QRegion CanvasShadowHint::bandRegion(double depth) const {
    const int d = std::min(int(std::ceil(depth)), int(std::ceil(maxGlowDepth)));
    if (d <= 0) return {};
    const QRect r = rect();
    QRegion band(r);
    band -= QRegion(r.adjusted(d, d, -d, -d));
    return band;
}

// Lays the cards out from the current status on each call, centred and stacked from 58 px down.
// With a 36 px hold card on top, the range card starts at 58 + 36 + 8 = 102; alone, it takes the
// first place.
std::vector<CanvasShadowHint::Card> CanvasShadowHint::cards() const {
    std::vector<Card> result;
    double top = 50 + kCardGap;
    auto place = [&](const Message& message, bool filledIcon) {
        const QRectF card((width() - message.width) / 2.0, top, message.width, cardHeight(message));
        result.push_back({card, message, filledIcon});
        top += card.height() + kCardGap;
    };
    // The two messages show opposite icons, so they blink in turn.
    if (const auto hold = holdMessage(TqHelper::deviceState)) place(*hold, blink_);
    if (const auto range = rangeMessage(TqHelper::previewRange)) place(*range, !blink_);
    return result;
}

QRegion CanvasShadowHint::cardsRegion() const {
    QRegion region;
    // With the card's shadow below it and the antialiased edge around it.
    for (const Card& card : cards()) region += card.rect.toAlignedRect().adjusted(-1, -1, 1, 3);
    return region;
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

// Not tied to the glow: a held engrave preview has a message but no glow, and plain engraving
// glows without a message.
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

std::optional<CanvasShadowHint::Message> CanvasShadowHint::rangeMessage(PreviewRange previewRange) {
    switch (previewRange) {
        case PreviewRange::outsideWorkArea:
            return Message{TQModule::previewRangeOut(), 200};
        case PreviewRange::strokedOnRoller:
            return Message{TQModule::previewRangeForbid(), 250};
        case PreviewRange::severalOnRoller:
            return Message{TQModule::previewRangeExceed(), 300};
        default:
            return std::nullopt;
    }
}

void CanvasShadowHint::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The glow goes first, so that a card reaching into the side bands lies on top of it.
    if (glow_) paintGlow(painter, *glow_, frameValue_);
    for (const Card& card : cards()) paintMessage(painter, card.rect, card.message, card.filledIcon);
}

void CanvasShadowHint::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Centred cards move with the width; the resize repaints the whole hint anyway.
    shownCards_ = cardsRegion();
}

// The outer third is solid and the rest fades out: at the peak value of 1.2, 6 px solid and 12 px
// fading. The early return also keeps the gradient stop from dividing by zero.
void CanvasShadowHint::paintGlow(QPainter& painter, const QColor& color, double value) {
    const double depth = 5 * value + 10 * value;
    if (depth <= 0) return;
    QColor solid = color;
    QColor clear = color;
    clear.setAlpha(0);
    // As a QRectF, right() and bottom() are the true outer edges; those of a QRect lie one pixel
    // further in.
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
    // A text that fits on one line keeps its own width, so icon and text are centred together; a
    // longer one gets the full text width and wraps.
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
        // Drawn 1 px inside the icon's square, so the 1.5 px stroke does not reach beyond it.
        painter.drawEllipse(icon.adjusted(1, 1, -1, -1));
        painter.setPen(QPen(kErrorRed, 2));
    }
    const QPointF c = icon.center();
    // The line and the dot below it form an exclamation mark in the pen chosen above: white on the
    // filled disc, red in the outlined one.
    painter.drawLine(QPointF(c.x(), c.y() - 4), QPointF(c.x(), c.y() + 1));
    painter.drawPoint(QPointF(c.x(), c.y() + 4));
    painter.setPen(QColor(0x33, 0x33, 0x33));
    const QRectF textRect(icon.right() + 6, card.top(), textWidth, card.height());
    painter.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextWordWrap, message.text);
    painter.restore();
}

}  // namespace kx
