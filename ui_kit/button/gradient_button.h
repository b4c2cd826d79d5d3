/*
 * Declares a self-painted button whose look and behaviour come from one Config given at
 * construction; an absent optional field falls back to a default when it is read.
 */
#pragma once

#include <QColor>
#include <QMargins>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

#include "ui_kit/view/state_decoration_widget.h"
#include "ui_kit/widget_ex/tap_gesture.h"

namespace kx {

// The workspace's main action: an accent gradient while enabled, a flat beige face while not.
class GradientButton : public QWidget {
    Q_OBJECT
public:
    struct Config {
        std::optional<bool> enabled;  // absent counts as enabled
        // Used while enabled; a disabled button draws its label in a fixed translucent black
        // instead.
        std::optional<QColor> textColor;
        std::optional<QMargins> padding;
        QString text;
        std::function<void()> onTap;
        int minWidth = 0;
        int minHeight = 0;
        // paintEvent() takes the colour alone from it; the corner radius of 4 stays.
        std::optional<BoxDecoration> decoration;
    };

    explicit GradientButton(Config config, QWidget* parent = nullptr);

    bool isButtonEnabled() const { return config_.enabled.value_or(true); }
    QColor labelColor() const;
    QSize sizeHint() const override;
    // Equal to the size hint, so a layout does not squeeze the button below its text and padding.
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QMargins padding() const;
    Config config_;
    TapGesture gesture_;
};

}  // namespace kx
