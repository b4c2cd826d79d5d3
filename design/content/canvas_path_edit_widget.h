#pragma once

#include "design/content/property_row_widget.h"

namespace kx {

class CanvasDesignLayoutController;
class DesignDialogs;

// The row of a selected shape: corner, sides, star points and depth, stroke or fill.
class CanvasPathEditWidget : public PropertyRowWidget {
    Q_OBJECT
public:
    explicit CanvasPathEditWidget(CanvasDelegate& canvasDelegate, QWidget* parent = nullptr);
    explicit CanvasPathEditWidget(CanvasDesignLayoutController& controller, QWidget* parent = nullptr);

protected:
    void build(QHBoxLayout* row) override;
};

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
