#pragma once

#include <QColor>
#include <QWidget>
#include <functional>
#include <optional>

#include "ui_kit/dialog/dialog_mixin.h"
#include "ui_kit/widget_ex/tap_gesture.h"

namespace kx {

// The round check box of the layer list; inactive without a change handler.
class CheckButton : public QWidget {
    Q_OBJECT
public:
    CheckButton(bool value, std::function<void(bool)> onChanged,
                std::optional<QColor> borderColor = std::nullopt, QWidget* parent = nullptr);
    bool value() const { return value_; }
    bool isActive() const { return bool(onChanged_); }
    QColor borderColor() const;
    QSize sizeHint() const override { return {24, 24}; }
    void toggle();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    TapGesture gesture_;
    bool value_;
    std::function<void(bool)> onChanged_;
    std::optional<QColor> borderColor_;
};

// Shows what a rebuild put into the holder's layout at once, not after the next event, so a
// picture taken right after the rebuild holds it.
void showLayoutWidgets(QWidget* holder);

// Lays the content out in the page as a bottom sheet at most 500 wide, centred: the sheets of the
// design page live in a centred column. Each sheet chooses its handle, radius and opacity.
void placeCentredSheet(QWidget* page, QWidget* content, BottomSheetOptions options);

// A thin grey line between the buttons of a bar: vertical, inset 8 at both ends, round caps.
QWidget* verticalSeparator(QWidget* parent = nullptr);
// The thin line under a list row.
QWidget* horizontalLine(QWidget* parent = nullptr);

}  // namespace kx
