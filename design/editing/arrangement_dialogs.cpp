/*
 * Builds the sheets that align, restack and even out the selected elements. In each dialog, open
 * checks the size of the selection, build turns a table of rows into choices, and buildSheet turns
 * those into tiles inside a sheet. A tap runs one operation on the canvas element manager and then
 * closes the sheet. The tiles share a reference to the sheet that is empty while they are made and
 * must be filled before one is tapped.
 */
#include "design/editing/arrangement_dialogs.h"

#include <QPointer>

#include "canvas/core/canvas_delegate.h"
#include "canvas/manager/canvas_arrange_types.h"
#include "canvas/manager/canvas_element_manager.h"
#include "canvas/manager/element_select_component.h"
#include "design/editing/editing_sheet.h"
#include "ui_kit/dialog/dialog_mixin.h"
#include "ui_kit/l10n/tq_module.h"
#include "ui_kit/tile/icon_text_tile.h"

namespace kx {

namespace {

// Tiles are made before the sheet that holds them; they all close it through this reference,
// filled once the sheet exists.
using SheetRef = std::shared_ptr<QPointer<QWidget>>;

// The reference is captured by value but read only at the tap, by which time buildSheet has filled
// it. The operation runs first, while the sheet is still there, and the close follows whatever the
// operation did.
std::function<void()> actThenClose(const SheetRef& sheet, std::function<void()> act) {
    return [sheet, act] {
        act();
        DialogMixin::closeDialogIf(*sheet);
    };
}

QWidget* buildSheet(const QList<EditingSheet::Choice>& choices, const SheetRef& sheet) {
    QList<QWidget*> tiles;
    for (const auto& choice : choices) tiles << EditingSheet::choiceTile(choice);
    // The row stands for the sheet: it lies inside the view returned below, which is enough for
    // the tiles to name the dialog they want closed. As a QPointer it turns null if the row is
    // destroyed.
    QWidget* row = EditingSheet::tileRow(tiles);
    *sheet = row;
    // The arrangement sheets slide up without fading.
    return EditingSheet::build(row, TranslationType::translation);
}

int selectedCount(CanvasDelegate& canvasDelegate) {
    return canvasDelegate.canvasElementManager().selectedElementCount();
}

}  // namespace

QWidget* AlignDialog::build(CanvasDelegate& canvasDelegate) {
    // The callbacks outlive this call and may outlive the canvas, so they hold a guarded pointer
    // and test it at the tap instead of keeping the reference.
    QPointer<CanvasDelegate> delegate(&canvasDelegate);
    // Asked for once here and handed to the callbacks, which do not ask the manager for the
    // selection again when tapped.
    const auto selection = canvasDelegate.canvasElementManager().elementSelectComponent();
    auto sheet = std::make_shared<QPointer<QWidget>>();
    struct Row {
        const char* svg;
        QString text;
        CanvasAlignType type;
    };
    // The order of this table is the order of the tiles from left to right.
    const Row rows[] = {
        {"align_left.svg", TQModule::leftAlign(), CanvasAlignType::left},
        {"align_top.svg", TQModule::topAlign(), CanvasAlignType::top},
        {"align_right.svg", TQModule::rightAlign(), CanvasAlignType::right},
        {"align_bottom.svg", TQModule::bottomAlign(), CanvasAlignType::bottom},
        {"align_horizontal.svg", TQModule::horizontalCenter(), CanvasAlignType::horizontalCenter},
        {"align_vertical.svg", TQModule::verticalCenter(), CanvasAlignType::verticalCenter},
        {"align_center.svg", TQModule::center(), CanvasAlignType::center},
    };
    QList<EditingSheet::Choice> choices;
    for (const Row& row : rows) {
        // The table ends with this function, so the callback captures its own copy of the type and
        // never the row.
        const CanvasAlignType type = row.type;
        choices << EditingSheet::Choice{.svgKey = QString::fromLatin1(row.svg),
                                        .text = row.text,
                                        .onTap = actThenClose(sheet, [delegate, selection, type] {
                                            if (delegate)
                                                delegate->canvasElementManager().alignElement(selection,
                                                                                              type);
                                        })};
    }
    return buildSheet(choices, sheet);
}

DialogPageRoute* AlignDialog::open(QWidget* context, CanvasDelegate& canvasDelegate) {
    // Tested before build, so that no widgets are made for a sheet that will not open. Callers
    // must expect null here.
    if (selectedCount(canvasDelegate) < 2) return nullptr;
    return EditingSheet::show(context, build(canvasDelegate));
}

// Works like the align sheet, but each tile may also be disabled. That is decided once, while the
// sheet is built, by asking the manager whether the selection can move that way.
QWidget* ArrangeDialog::build(CanvasDelegate& canvasDelegate) {
    QPointer<CanvasDelegate> delegate(&canvasDelegate);
    CanvasElementManager& manager = canvasDelegate.canvasElementManager();
    const auto selection = manager.elementSelectComponent();
    auto sheet = std::make_shared<QPointer<QWidget>>();
    struct Row {
        const char* svg;
        QString text;
        CanvasArrangeType type;
    };
    const Row rows[] = {
        {"arrange_top.svg", TQModule::arrangeUp(), CanvasArrangeType::up},
        {"arrange_down.svg", TQModule::arrangeDown(), CanvasArrangeType::down},
        {"arrange_top.svg", TQModule::arrangeTop(), CanvasArrangeType::top},
        {"arrange_bottom.svg", TQModule::arrangeBottom(), CanvasArrangeType::bottom},
    };
    QList<EditingSheet::Choice> choices;
    for (const Row& row : rows) {
        const CanvasArrangeType type = row.type;
        choices << EditingSheet::Choice{
            .svgKey = QString::fromLatin1(row.svg),
            .text = row.text,
            .onTap = actThenClose(sheet,
                                  [delegate, selection, type] {
                                      if (delegate)
                                          delegate->canvasElementManager().arrangeElement(selection, type);
                                  }),
            .enabled = manager.canArrangeElement(selection, type)};
    }
    return buildSheet(choices, sheet);
}

DialogPageRoute* ArrangeDialog::open(QWidget* context, CanvasDelegate& canvasDelegate) {
    // One element is enough here, since it is restacked against the others on the canvas and not
    // against the rest of the selection.
    if (selectedCount(canvasDelegate) < 1) return nullptr;
    return EditingSheet::show(context, build(canvasDelegate));
}

QWidget* AverageDialog::build(CanvasDelegate& canvasDelegate) {
    QPointer<CanvasDelegate> delegate(&canvasDelegate);
    const auto selection = canvasDelegate.canvasElementManager().elementSelectComponent();
    // Spacing needs at least two gaps to compare: three elements have two, while two elements have
    // a single gap and nothing to even out. Matching width, height or size already makes sense for
    // two, so those rows stay enabled.
    const bool gapsPossible = selectedCount(canvasDelegate) > 2;
    auto sheet = std::make_shared<QPointer<QWidget>>();
    struct Row {
        const char* svg;
        QString text;
        CanvasAverageType type;
        bool enabled;
    };
    const Row rows[] = {
        {"average_horizontal.svg", TQModule::averageHorizontal(), CanvasAverageType::horizontal,
         gapsPossible},
        {"average_vertical.svg", TQModule::averageVertical(), CanvasAverageType::vertical, gapsPossible},
        {"average_width.svg", TQModule::averageWidth(), CanvasAverageType::width, true},
        {"average_height.svg", TQModule::averageHeight(), CanvasAverageType::height, true},
        {"average_size.svg", TQModule::averageSize(), CanvasAverageType::size, true},
    };
    QList<EditingSheet::Choice> choices;
    for (const Row& row : rows) {
        const CanvasAverageType type = row.type;
        // Closes through checkClose rather than actThenClose, with the same order: the operation
        // first, then the sheet. Capturing the shared reference keeps it valid until the tap.
        choices << EditingSheet::Choice{.svgKey = QString::fromLatin1(row.svg),
                                        .text = row.text,
                                        .onTap =
                                            [delegate, selection, type, sheet] {
                                                if (delegate)
                                                    delegate->canvasElementManager().averageElement(selection,
                                                                                                    type);
                                                // Outside the test above, so the sheet closes even
                                                // when the canvas has gone and nothing was done.
                                                checkClose(*sheet);
                                            },
                                        .enabled = row.enabled};
    }
    return buildSheet(choices, sheet);
}

DialogPageRoute* AverageDialog::open(QWidget* context, CanvasDelegate& canvasDelegate) {
    // With two elements selected the sheet opens with both spacing tiles disabled; with fewer,
    // nothing is built.
    if (selectedCount(canvasDelegate) < 2) return nullptr;
    return EditingSheet::show(context, build(canvasDelegate));
}

void AverageDialog::checkClose(const QWidget* context) {
    DialogMixin::closeDialogIf(context);
}

}  // namespace kx
