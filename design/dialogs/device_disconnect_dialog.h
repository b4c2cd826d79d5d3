#pragma once

#include <QString>
#include <QWidget>
#include <functional>

namespace kx {

class DeviceModel;
class DialogPageRoute;

namespace ExceptionDialogs {
// The alerts' content: 28 % of the screen's width, never under 500.
double alertContentWidth(double screenWidth);
// An alert frame: red warning glyph beside the content, a divider, and the focused button at the
// right that runs the action. Back navigation is refused; only the button closes it.
DialogPageRoute* showAlert(QWidget* context, QWidget* content, const QString& buttonText,
                           std::function<void()> onButton);
}  // namespace ExceptionDialogs

// Told when a job ends while the engraver is not connected: its one button tells the device model
// (when there is one) that the job is given up, closes the dialog and runs the action with false.
class DeviceDisconnectDialog {
public:
    static DialogPageRoute* show(QWidget* context, DeviceModel* model, const QString& buttonText,
                                 std::function<void(bool)> onAction);
};

}  // namespace kx
