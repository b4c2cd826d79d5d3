#pragma once

#include <QLabel>
#include <QWidget>
#include <functional>

#include "ui_kit/widget_ex/tap_gesture.h"

namespace kx {

// A label that reports a click let go inside it; it reacts only while enabled.
class TapLabel : public QLabel {
    Q_OBJECT
public:
    explicit TapLabel(const QString& text = {}, QWidget* parent = nullptr);

signals:
    void tapped();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    TapGesture gesture_;
};

// A widget that reports a click let go inside it, whatever its children are.
class TapArea : public QWidget {
    Q_OBJECT
public:
    explicit TapArea(QWidget* child, QWidget* parent = nullptr);
    void setTapEnabled(bool enabled) { tapEnabled_ = enabled; }
    bool tapEnabled() const { return tapEnabled_; }

signals:
    void tapped();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    bool tapEnabled_ = true;
    TapGesture gesture_;
};

// A tap area around the child with the pointing cursor, running the action on each tap. The action
// may close the screen that holds the area.
TapArea* tapArea(QWidget* child, std::function<void()> onTap);

}  // namespace kx
