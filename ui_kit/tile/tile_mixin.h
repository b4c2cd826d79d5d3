#pragma once

#include <QColor>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

class QLabel;

#include "foundation/config/global_theme.h"
#include "ui_kit/widget_ex/tap_gesture.h"

namespace kx {

class RSlider;
class TapLabel;

// An on/off switch with the accent track, 45 x 30.
class RSwitch : public QWidget {
    Q_OBJECT
public:
    explicit RSwitch(bool value = false, QWidget* parent = nullptr);
    bool value() const { return value_; }
    void setValue(bool value);
    QSize sizeHint() const override { return {45, 30}; }

signals:
    void toggled(bool value);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    // Any button flips a switch.
    TapGesture gesture_{Qt::AllButtons};
    bool value_;
};

// Builders of the parts of a setting row, shared by the tiles and dialogs of the workspace.
class TileMixin {
public:
    static constexpr QRgb kTextColor = 0xFF333333u;
    static constexpr QRgb kAccent = 0xFF785900u;
    static constexpr QRgb kSliderActive = 0xFFFABD00u;
    static QColor disabledColor() { return QColor(0, 0, 0, 66); }

    static QLabel* buildLabelWidget(const QString& label);
    static TapLabel* buildNumberWidget(const QString& number, std::function<void()> onTap);
    // The indicator shows the label, else the value with 2 decimals.
    static RSlider* buildSliderWidget(const QColor& activeColor, const std::optional<QString>& label,
                                      std::function<void(double)> onChangeEnd,
                                      std::function<void(double)> onChanged, double value, double maximum,
                                      double minimum);
    static RSwitch* buildSwitchWidget(bool value, std::function<void(bool)> onChanged);
    static QWidget* buildSegmentTextWidget(bool enabled, bool selected, const QColor& selectedColor,
                                           const TextStyle& selectedTextStyle, const QString& text);
    // The child-view form: always enabled; null without a child.
    static QWidget* buildSegmentTextWidget(bool selected, const QColor& selectedColor, QWidget* child);
    // The child when given, else the text in the row style, else null.
    static QWidget* buildTextWidget(const std::optional<QString>& text, QWidget* child = nullptr);
    static QWidget* buildIconWidget(QWidget* icon) { return icon; }
};

}  // namespace kx
