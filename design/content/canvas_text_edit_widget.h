#pragma once

#include "design/content/property_row_widget.h"

namespace kx {

class CanvasDesignLayoutController;
class DesignDialogs;

// The row of a selected text: font, style, alignment, size and spacing, curve and orientation.
class CanvasTextEditWidget : public PropertyRowWidget {
    Q_OBJECT
public:
    explicit CanvasTextEditWidget(CanvasDesignLayoutController& controller, QWidget* parent = nullptr);

protected:
    void build(QHBoxLayout* row) override;

private:
    DesignDialogs& dialogs_;
};

}  // namespace kx
