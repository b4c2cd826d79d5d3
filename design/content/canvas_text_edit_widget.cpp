/*
 * Builds the property row of a selected text, with buttons that open dialogs and fields that edit
 * the record directly. The row is laid out even when no text is selected; the numbers are then
 * unset and the writes do nothing. Dialog buttons share one factory around member functions of
 * DesignDialogs, and direct edits share one write function bound to the element captured at build
 * time. Font size and character spacing are stored in millimetres, so their fields convert both on
 * display and on entry.
 */
#include "design/content/canvas_text_edit_widget.h"

#include <QHBoxLayout>
#include <QLabel>

#include "canvas/core/canvas_delegate.h"
#include "canvas/manager/canvas_element_manager.h"
#include "design/content/content_views.h"
#include "design/content/property_values.h"
#include "design/controls/canvas_icon_widget.h"
#include "design/controls/canvas_number_input_widget.h"
#include "design/workspace/canvas_design_layout_controller.h"
#include "design/host/design_dialogs.h"
#include "project/element/kx_text_element.h"
#include "ui_kit/l10n/tq_module.h"

namespace kx {

CanvasTextEditWidget::CanvasTextEditWidget(CanvasDesignLayoutController& controller, QWidget* parent)
    : PropertyRowWidget(controller.canvasDelegate(), parent), dialogs_(controller.dialogs()) {
    // build() takes the address of dialogs_, so the row is built after the reference has been
    // bound from the controller.
    rebuild();
}

void CanvasTextEditWidget::build(QHBoxLayout* row) {
    CanvasDelegate* delegate = &canvasDelegate();
    const ElementPtr selected = delegate->canvasElementManager().selectedElement();
    auto text = std::dynamic_pointer_cast<KXTextElement>(selected);
    // A null bean does not end the build here; the code below tests it wherever a value is read.
    const ElementBean* bean = text ? text->elementBean() : nullptr;
    const IUnit* unit = &delegate->axisUnit();
    QPointer<CanvasTextEditWidget> self(this);
    DesignDialogs* dialogs = &dialogs_;
    // Turns a pointer to a DesignDialogs member into a click handler, which works because the four
    // text dialogs share one signature. The handler captures what it needs by value, since it runs
    // after build() has returned, and does nothing once the widget is gone.
    auto dialog = [self, delegate, dialogs](void (DesignDialogs::*open)(QWidget*, CanvasDelegate&)) {
        return [self, delegate, dialogs, open] {
            if (self) (dialogs->*open)(self, *delegate);
        };
    };

    // The icon is a text label and not an SVG asset, so the configuration is filled by hand
    // instead of through iconButton.
    CanvasIconWidget::Config font;
    auto* word = new QLabel(QStringLiteral("Kestrix"));
    word->setAlignment(Qt::AlignCenter);
    font.icon = word;
    font.caption = canvasIconCaption(TQModule::font());
    font.tooltip = TQModule::font();
    font.onTap = dialog(&DesignDialogs::openTextFontsDialog);
    row->addWidget(new CanvasIconWidget(std::move(font)));
    row->addWidget(iconButton(QStringLiteral("assets/svg/text_style.svg"), TQModule::style(),
                              dialog(&DesignDialogs::openTextStyleDialog)));
    row->addWidget(iconButton(QStringLiteral("assets/svg/text_algin.svg"), TQModule::align(),
                              dialog(&DesignDialogs::openTextAlignDialog)));
    row->addWidget(verticalSeparator());

    // The common way into the record for the three number fields and the orientation buttons. The
    // cast stops the edit when the captured element is null or not a text, which is what makes the
    // row harmless without a selection.
    auto write = [selected](std::function<void(ElementBean&)> change) {
        if (!std::dynamic_pointer_cast<KXTextElement>(selected)) return;
        changeRecord(selected, true, std::move(change));
    };
    // The field is given the stored millimetres and shows points through its formatter; the
    // callback receives points and converts back. The two conversions have to stay a pair, or an
    // edit would store a size other than the one shown.
    row->addWidget(numberField(FieldSpec(
                                   TQModule::fontSize(), TQModule::fontSize(),
                                   bean ? std::optional<double>(bean->fontSize) : std::nullopt,
                                   [](double mm) { return PropertyValues::formatPt(mm); },
                                   [write](double pt) {
                                       const double mm = PropertyValues::mmFromPt(pt);
                                       write([mm](ElementBean& record) { record.fontSize = mm; });
                                   })
                                   .range(1.0, 50.0)
                                   .withSuffix(QStringLiteral(" pt"))));
    // Shown and entered in the axis unit but stored in millimetres. The range reaches below zero,
    // so negative spacing is allowed.
    row->addWidget(numberField(FieldSpec(
                                   TQModule::charSpacing(), TQModule::charSpacing(),
                                   bean ? std::optional<double>(bean->charSpacing) : std::nullopt,
                                   [unit](double mm) { return PropertyValues::formatMm(*unit, mm); },
                                   [write, unit](double entered) {
                                       const double mm = PropertyValues::mmFromUnit(*unit, entered);
                                       write([mm](ElementBean& record) { record.charSpacing = mm; });
                                   })
                                   .range(-50.0, 50.0)));
    // Unlike character spacing, the entered value is stored as it is, with no conversion from the
    // axis unit.
    row->addWidget(numberField(
        FieldSpec(
            TQModule::lineSpacing(), TQModule::lineSpacing(),
            bean ? std::optional<double>(bean->lineSpacing) : std::nullopt,
            [unit](double value) { return PropertyValues::formatPlain(*unit, value); },
            [write](double value) { write([value](ElementBean& record) { record.lineSpacing = value; }); })
            .range(0.0, 5.0)));
    row->addWidget(verticalSeparator());
    row->addWidget(iconButton(QStringLiteral("assets/svg/text_curve.svg"), TQModule::curvature(),
                              dialog(&DesignDialogs::openTextCurvatureDialog)));
    // Without a text the value is -1, which matches neither 0 nor 1, so no orientation is marked
    // as current.
    const int orientation = bean ? int(bean->orientation) : -1;
    const std::pair<int, QString> orientations[] = {{0, TQModule::horizontal()}, {1, TQModule::vertical()}};
    for (const auto& [value, title] : orientations) {
        // The orientation in use gets an empty callback. For a horizontal text, value 0 is marked
        // and just the vertical button can write, storing 1.
        const bool isCurrent = orientation == value;
        // A copy the callback can capture, which a structured binding does not allow before C++20.
        const int chosen = value;
        row->addWidget(iconButton(
            QStringLiteral("assets/svg/text_horizontal.svg"), title,
            isCurrent
                ? std::function<void()>()
                : [write, chosen] { write([chosen](ElementBean& record) { record.orientation = chosen; }); },
            true, isCurrent));
    }
    row->addWidget(verticalSeparator());
}

}  // namespace kx
