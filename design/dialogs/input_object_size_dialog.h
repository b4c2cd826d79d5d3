#pragma once

#include <QString>
#include <QWidget>
#include <functional>

namespace kx {

class CanvasDelegate;
class DialogPageRoute;

// Asks for the circumference of the object on the rotary axis, in whole millimetres (10 to 250).
// Confirmed without an entry it answers 10.
class InputObjectSizeDialog {
public:
    static constexpr double kMinSize = 10;
    static constexpr double kMaxSize = 250;

    static DialogPageRoute* show(QWidget* context, CanvasDelegate* canvasDelegate,
                                 std::function<void(int)> onSizeResult, const QString& buttonText);
};

}  // namespace kx
