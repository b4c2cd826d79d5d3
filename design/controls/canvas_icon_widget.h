#pragma once

#include <QMargins>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

#include "ui_kit/view/state_decoration_widget.h"

namespace kx {

// The design page's primary colour: selected buttons, the current-filter dot, accents.
inline constexpr QRgb kDesignPrimaryColor = 0xFF785900u;

// The icon button of the design page's bars, panels and filter tiles: an icon with an optional
// caption under it, greyed and deaf to taps while disabled.
class CanvasIconWidget : public QWidget {
    Q_OBJECT
public:
    struct Config {
        QMargins padding{4, 4, 4, 4};
        QMargins margin;
        bool enable = true;
        bool tapActive = true;
        QWidget* icon = nullptr;
        QWidget* caption = nullptr;
        std::function<void()> onTap;
        QString tooltip;
        bool isSelected = false;
        std::optional<BoxDecoration> decoration;
        bool showDot = false;
    };

    explicit CanvasIconWidget(Config config, QWidget* parent = nullptr);

    bool isButtonEnabled() const { return config_.enable; }
    bool isSelected() const { return config_.isSelected; }
    bool showsDot() const { return config_.showDot && !config_.decoration; }
    // Runs the tap action the way a click does: nothing while disabled or without an action.
    void tap();

signals:
    void tapped();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Config config_;
};

// The caption under a canvas icon: 12 px, centred.
QWidget* canvasIconCaption(const QString& text);

// The usual bar button: an SVG asset of the canvas package (20 × 20) with a caption, the caption
// also its tooltip.
CanvasIconWidget* canvasIconButton(const QString& svgKey, const QString& caption, std::function<void()> onTap,
                                   bool enable = true, bool selected = false, QWidget* parent = nullptr);

}  // namespace kx
