#pragma once

#include <QColor>
#include <QElapsedTimer>
#include <QPointer>
#include <QString>
#include <QVariantAnimation>
#include <QWidget>
#include <optional>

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

    explicit CanvasShadowHint(QWidget* parent = nullptr);
    ~CanvasShadowHint() override;

    // Blue while previewing, red while engraving or held; none otherwise.
    static std::optional<QColor> glowColor(DeviceState state);
    static std::optional<Message> holdMessage(DeviceState state);
    static std::optional<Message> rangeMessage(int previewRange);

    bool blink() const { return blink_; }
    double animationValue() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void paintGlow(QPainter& painter, const QColor& color, double value);
    void paintMessage(QPainter& painter, const QRectF& card, const Message& message, bool filledIcon);

    QPointer<QVariantAnimation> animation_;
    QElapsedTimer lastBlink_;
    bool blink_ = false;
};

}  // namespace kx
