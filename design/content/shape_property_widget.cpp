/*
 * Fills two rows of icon buttons from small tables local to the functions. A tap in the shape row
 * builds an element from the kind and side count its button holds and hands it to the canvas's
 * element manager. A tap in the variable-text row only shows that button's own text in a toast, so
 * that row needs no canvas delegate.
 */
#include "design/content/shape_property_widget.h"

#include <QHBoxLayout>

#include "canvas/core/canvas_delegate.h"
#include "canvas/manager/canvas_element_manager.h"
#include "design/controls/canvas_icon_widget.h"
#include "foundation/config/overlays.h"
#include "project/bean/element_kind.h"
#include "project/element/kx_path_element.h"
#include "project/io/kx_canvas_project.h"
#include "ui_kit/l10n/tq_module.h"

namespace kx {

ShapePropertyWidget::ShapePropertyWidget(CanvasDelegate& canvasDelegate, QWidget* parent)
    : PropertyRowWidget(canvasDelegate, parent) {
    // Called here and not left to the base constructor, where a virtual call would not yet reach
    // this class's build().
    rebuild();
}

void ShapePropertyWidget::build(QHBoxLayout* row) {
    struct Shape {
        const char* icon;
        QString text;
        qint64 kind;
        // Handed over with the kind: 5 for the pentagram, 3 for the others, the line and the oval
        // included.
        qint64 side;
    };
    const Shape shapes[] = {
        {"assets/svg/shape_line.svg", TQModule::dataTypeLine(), ElementKind::line, 3},
        {"assets/svg/shape_oval.svg", TQModule::dataTypeOval(), ElementKind::oval, 3},
        {"assets/svg/shape_rect.svg", TQModule::dataTypeRect(), ElementKind::rectangle, 3},
        {"assets/svg/shape_polygon.svg", TQModule::dataTypePolygon(), ElementKind::polygon, 3},
        {"assets/svg/shape_pentagram.svg", TQModule::dataTypePentagram(), ElementKind::pentagram, 5},
        {"assets/svg/shape_love.svg", TQModule::dataTypeLove(), ElementKind::heart, 3},
    };
    // The buttons keep this raw pointer, so the delegate must outlive them.
    CanvasDelegate* delegate = &canvasDelegate();
    for (const Shape& shape : shapes) {
        // Copied out because the table is gone by the time a button is tapped.
        const qint64 kind = shape.kind;
        const qint64 side = shape.side;
        row->addWidget(iconButton(QString::fromLatin1(shape.icon), shape.text, [delegate, kind, side] {
            delegate->canvasElementManager().addElement(
                KXCanvasProject::createShapeElementPainter(kind, side));
        }));
    }
}

VariableTextPropertyWidget::VariableTextPropertyWidget(QWidget* parent) : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(4, 0, 4, 0);
    // Fixed texts: these placeholders are not in the message tables.
    const std::pair<const char*, QString> buttons[] = {
        {"assets/svg/variable_text.svg", QStringLiteral("变量文本")},
        {"assets/svg/variable_qrcode.svg", QStringLiteral("变量二维码")},
        {"assets/svg/variable_barcode.svg", QStringLiteral("变量条形码")},
    };
    for (const auto& [icon, text] : buttons) {
        // A named copy, as lambdas cannot capture a structured binding before C++20.
        const QString name = text;
        row->addWidget(canvasIconButton(QString::fromLatin1(icon), text, [name] { toastInfo(name); }));
    }
    row->addStretch(1);
}

}  // namespace kx
