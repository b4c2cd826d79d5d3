#pragma once

#include "design/content/property_row_widget.h"

namespace kx {

class CanvasDesignLayoutController;
class CanvasIconWidget;
class DesignDialogs;

// The geometry row of the property panel: sort, flips, centring, width, ratio lock, height,
// position and rotation of the selection.
class CanvasBasicsEditWidget : public PropertyRowWidget {
    Q_OBJECT
public:
    explicit CanvasBasicsEditWidget(CanvasDesignLayoutController& controller, QWidget* parent = nullptr);

    CanvasIconWidget* ratioLockButton() const { return ratioLock_; }

protected:
    void build(QHBoxLayout* row) override;

private:
    DesignDialogs& dialogs_;
    CanvasIconWidget* ratioLock_ = nullptr;
};

}  // namespace kx
