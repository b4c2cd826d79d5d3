#pragma once

#include <QWidget>
#include <functional>

namespace kx {

class DialogPageRoute;

// Asks whether an oversize import is scaled down (true) or kept at its size (false).
class TooLargeWarnDialog {
public:
    static constexpr int kWidth = 400;

    static DialogPageRoute* show(QWidget* context, std::function<void(bool)> onScaleResult);
};

}  // namespace kx
