#pragma once

#include <QWidget>

#include "design/content/property_row_widget.h"

namespace kx {

// The shape panel: a button for each shape, each adding a new 10 × 10 mm shape to the canvas.
class ShapePropertyWidget : public PropertyRowWidget {
    Q_OBJECT
public:
    explicit ShapePropertyWidget(CanvasDelegate& canvasDelegate, QWidget* parent = nullptr);

protected:
    void build(QHBoxLayout* row) override;
};

// Placeholders for variable data: each button only names itself in a toast.
class VariableTextPropertyWidget : public QWidget {
    Q_OBJECT
public:
    explicit VariableTextPropertyWidget(QWidget* parent = nullptr);
};

}  // namespace kx
