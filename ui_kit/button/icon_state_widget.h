#pragma once

#include <QColor>
#include <QMargins>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

#include "ui_kit/view/state_decoration_widget.h"

namespace kx {

// A tool icon with an optional caption below, tinted, with normal, pressed and selected faces.
class IconStateWidget : public QWidget {
    Q_OBJECT
public:
    struct Config {
        QWidget* icon = nullptr;
        QWidget* text = nullptr;
        bool enabled = true;
        std::optional<QColor> tintColor;
        std::optional<QMargins> padding;
        std::function<void()> onTap;
        std::optional<QString> tooltip;
        std::optional<BoxDecoration> decoration;
        std::optional<BoxDecoration> pressedDecoration;
        std::optional<BoxDecoration> selectedDecoration;
    };

    explicit IconStateWidget(Config config, QWidget* parent = nullptr);
    // The colour icon and caption are drawn in now; invalid when they keep their own.
    QColor drawnColor() const;

private:
    Config config_;
};

}  // namespace kx
