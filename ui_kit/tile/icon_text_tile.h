#pragma once

#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

#include "ui_kit/widget_ex/tap_gesture.h"

namespace kx {

// A row of an icon, a text and a trailing control (a switch, for example), at least 40 high.
class IconTextTile : public QWidget {
    Q_OBJECT
public:
    struct Config {
        QWidget* icon = nullptr;
        QWidget* textWidget = nullptr;
        std::optional<QString> text;
        QWidget* trailing = nullptr;
        bool enabled = true;
        // False leaves the row visible but deaf to taps (the font already chosen, for example).
        bool tapEnabled = true;
        std::function<void()> onTap;
    };

    explicit IconTextTile(Config config, QWidget* parent = nullptr);
    QWidget* textPart() const { return textPart_; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    Config config_;
    QWidget* textPart_ = nullptr;
    TapGesture gesture_;
};

}  // namespace kx
