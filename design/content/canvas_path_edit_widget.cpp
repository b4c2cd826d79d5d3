/*
 * Builds the property row of a selected path element: number fields that depend on its kind, then
 * the choice of stroke or fill. build() reads the element's record for the values to show, and the
 * callbacks write back through changeRecord to the element captured at build time. The corner
 * length passes through the axis unit in both directions, while sides and depth are clamped to
 * whole numbers. Without a path element that has a record, build() adds nothing.
 */
#include "design/content/canvas_path_edit_widget.h"

#include <QHBoxLayout>

#include "canvas/core/canvas_delegate.h"
#include "canvas/manager/canvas_element_manager.h"
#include "design/content/content_views.h"
#include "design/content/property_values.h"
#include "design/controls/canvas_icon_widget.h"
#include "design/controls/canvas_number_input_widget.h"
#include "design/workspace/canvas_design_layout_controller.h"
#include "project/element/kx_path_element.h"
#include "ui_kit/l10n/tq_module.h"

namespace kx {

namespace {

QString plainNumber(double value) {
    return numberText(value);
}

}  // namespace

CanvasPathEditWidget::CanvasPathEditWidget(CanvasDelegate& canvasDelegate, QWidget* parent)
    : PropertyRowWidget(canvasDelegate, parent) {
    rebuild();
}

CanvasPathEditWidget::CanvasPathEditWidget(CanvasDesignLayoutController& controller, QWidget* parent)
    : CanvasPathEditWidget(controller.canvasDelegate(), parent) {}

void CanvasPathEditWidget::build(QHBoxLayout* row) {
    const ElementPtr selected = canvasDelegate().canvasElementManager().selectedElement();
    // A null selection or another type of element casts to null, so the single test on bean covers
    // both, as well as a path without a record.
    auto path = std::dynamic_pointer_cast<KXPathElement>(selected);
    ElementBean* bean = path ? path->elementBean() : nullptr;
    if (!bean) return;
    // A missing width or height counts as 1 and so does not make the shape flat. Width 40 with
    // height 0 does, whatever the mtype. paintStyle 1 is the stroke entry of the table below, and
    // it is set in the record while the row is being built.
    const bool singleLine =
        bean->mtype == ElementKind::line || bean->width.value_or(1) == 0 || bean->height.value_or(1) == 0;
    // A line has no inside to fill.
    if (singleLine) bean->paintStyle = 1;
    // The corner callbacks keep this pointer after build() returns, so the unit must live as long
    // as the row.
    const IUnit* unit = &canvasDelegate().axisUnit();

    if (bean->mtype == ElementKind::rectangle) {
        // One field stands for both radii: it shows rx, else ry, else 0. With rx unset and ry 2 it
        // shows 2, and an edit then writes the same value to both.
        row->addWidget(numberField(FieldSpec(
            TQModule::corner(), TQModule::corner(), bean->rx.value_or(bean->ry.value_or(0)),
            [unit](double mm) { return PropertyValues::formatMm(*unit, mm); },
            [selected, unit](double entered) {
                // The entry is turned into millimetres before clamping, because the corner limit
                // is a length in millimetres.
                const double mm = PropertyValues::clampCornerMm(PropertyValues::mmFromUnit(*unit, entered));
                changeRecord(selected, false, [mm](ElementBean& record) {
                    record.rx = mm;
                    record.ry = mm;
                });
            })));
    }
    // Adds a field for a whole number. The outer lambda borrows row and selected by reference and
    // is called just inside build(); the inner one runs later and therefore holds its own copies.
    auto wholeField = [&](const QString& text, double value, std::function<int(double)> clamp,
                          std::function<void(ElementBean&, int)> write) {
        row->addWidget(
            numberField(FieldSpec(text, text, value, plainNumber, [selected, clamp, write](double entered) {
                const int kept = clamp(entered);
                changeRecord(selected, false, [write, kept](ElementBean& record) { write(record, kept); });
            })));
    };
    auto writeSide = [](ElementBean& record, int value) { record.side = value; };
    if (bean->mtype == ElementKind::polygon)
        wholeField(TQModule::sides(), double(bean->side), PropertyValues::clampSides, writeSide);
    // A star keeps its number of points in side, the same member and clamp as a polygon's sides,
    // under another label.
    if (bean->mtype == ElementKind::pentagram) {
        wholeField(TQModule::angles(), double(bean->side), PropertyValues::clampSides, writeSide);
        wholeField(TQModule::depth(), double(bean->depth), PropertyValues::clampDepth,
                   [](ElementBean& record, int value) { record.depth = value; });
    }
    // Leaving here also drops the closing separator, so a plain line element has an empty row.
    if (singleLine) return;
    const std::pair<int, std::pair<const char*, QString>> styles[] = {
        {1, {"assets/svg/path_stroke.svg", TQModule::stroke()}},
        {0, {"assets/svg/path_fill.svg", TQModule::fill()}},
    };
    for (const auto& [style, look] : styles) {
        // The style in use is marked and gets an empty callback, so pressing it writes no record.
        // With paintStyle 0, fill is marked and stroke stays live.
        const bool isCurrent = bean->paintStyle == style;
        // Copied into a plain variable because a structured binding cannot be captured by a lambda
        // before C++20.
        const int value = style;
        CanvasIconWidget* button = iconButton(QString::fromLatin1(look.first), look.second,
                                              isCurrent ? std::function<void()>() : [selected, value] {
                                                  if (!std::dynamic_pointer_cast<KXPathElement>(selected)) return;
                                                  changeRecord(selected, false, [value](ElementBean& record) {
                                                      record.paintStyle = value;
                                                  });
                                              },
                                              true, isCurrent);
        row->addWidget(button);
    }
    row->addWidget(verticalSeparator());
}

}  // namespace kx
