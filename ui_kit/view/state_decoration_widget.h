#pragma once

#include <QColor>
#include <QPointF>
#include <QWidget>
#include <optional>

#include "ui_kit/widget_ex/tap_gesture.h"

namespace kx {

// A filled, optionally rounded and bordered box painted behind a view.
struct BoxDecoration {
    QColor color;
    double radius = 0;
    QColor borderColor;
    double borderWidth = 0;
};

// Paints a decoration behind its child, a pressed one while a press lasts, and a selected one
// above both. Only an enabled box reacts to presses; a disabled one lets them pass to what is
// behind it.
class StateDecorationWidget : public QWidget {
    Q_OBJECT
public:
    StateDecorationWidget(QWidget* child, std::optional<BoxDecoration> decoration, bool enable = true,
                          std::optional<BoxDecoration> pressedDecoration = {},
                          std::optional<BoxDecoration> selectedDecoration = {}, QWidget* parent = nullptr);

    bool isPressed() const { return pressed_; }
    void setSelectedDecoration(std::optional<BoxDecoration> decoration);

signals:
    // A press that was let go inside the box.
    void tapped();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void setPressed(bool pressed);

    std::optional<BoxDecoration> decoration_;
    bool enable_;
    std::optional<BoxDecoration> pressedDecoration_;
    std::optional<BoxDecoration> selectedDecoration_;
    // Any button taps a box.
    TapGesture gesture_{Qt::AllButtons};
    // The pressed look, which a drag ends before the release does.
    bool pressed_ = false;
    QPointF downPosition_;
};

namespace StateDecorationWidgetEx {
// The view itself without a decoration.
QWidget* backgroundDecoration(QWidget* view, std::optional<BoxDecoration> decoration);
}  // namespace StateDecorationWidgetEx

}  // namespace kx
