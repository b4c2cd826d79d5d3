#pragma once

#include <QColor>
#include <QEasingCurve>
#include <QElapsedTimer>
#include <QPointer>
#include <QRegion>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <optional>
#include <vector>

#include "device/device_enums.h"

namespace kx {

// The overlay over the whole design page, transparent to the pointer: the page's edges glow while
// the engraver previews or engraves, and the hold and preview-range messages show at the top.
class CanvasShadowHint : public QWidget {
    Q_OBJECT
public:
    struct Message {
        QString text;
        int width = 0;
    };

    static constexpr int blinkMs = 300;
    // One pulse of the glow out and back takes two periods.
    static constexpr int glowPeriodMs = 1000;
    // A soft pulse needs no more frames than this; each one repaints everything under the band.
    static constexpr int glowFrameMs = 40;
    // The glow's deepest reach into the page: its blur plus its spread at the animation's peak.
    static constexpr double maxGlowDepth = (10 + 5) * 1.2;

    explicit CanvasShadowHint(QWidget* parent = nullptr);
    ~CanvasShadowHint() override;

    // Blue while previewing, red while engraving or held; none otherwise.
    static std::optional<QColor> glowColor(DeviceState state);
    static std::optional<Message> holdMessage(DeviceState state);
    static std::optional<Message> rangeMessage(PreviewRange previewRange);

    bool blink() const { return blink_; }
    double animationValue() const;
    // Whether the glow is animating; it rests while no glow shows.
    bool isAnimating() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Card {
        QRectF rect;
        Message message;
        bool filledIcon = false;
    };

    // Starts what the engraver's status now needs, stops what it no longer needs, and repaints
    // only what changed.
    void follow();
    void onGlowFrame();
    void onBlink();
    std::vector<Card> cards() const;
    QRegion cardsRegion() const;
    QRegion bandRegion(double depth) const;
    void paintGlow(QPainter& painter, const QColor& color, double value);
    void paintMessage(QPainter& painter, const QRectF& card, const Message& message, bool filledIcon);

    QTimer glowTimer_;
    QElapsedTimer glowClock_;
    QEasingCurve glowCurve_{QEasingCurve::InOutBounce};
    QTimer blinkTimer_;
    bool blink_ = false;
    // What the last follow() found, and the glow depth (in whole pixels) last asked to be painted.
    std::optional<QColor> glow_;
    QRegion shownCards_;
    int requestedDepth_ = 0;
    // The animation's value at the last frame; painted until the next one, so that a paint never
    // reaches beyond the band asked for.
    double frameValue_ = 0;
};

}  // namespace kx
