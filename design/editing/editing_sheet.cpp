/*
 * Provides the common parts of the editing sheets. Callers turn choices into tiles, lay them out
 * in a row or a column, wrap that with build, which adds an exit row above the content, and pass
 * the result to show. SheetView carries the chosen entry animation to the dialog code through
 * DialogMixin.
 */
#include "design/editing/editing_sheet.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

#include "canvas/core/canvas_assets.h"
#include "ui_kit/dialog/dialog_buttons.h"
#include "ui_kit/dialog/dialog_mixin.h"
#include "ui_kit/dialog/show_widget_dialog.h"
#include "ui_kit/l10n/tq_module.h"
#include "ui_kit/tile/icon_text_tile.h"
#include "ui_kit/widget_ex/view_helpers.h"

namespace kx::EditingSheet {

namespace {

// The sheet as a dialog view that says how it comes in.
class SheetView : public QWidget, public DialogMixin {
public:
    // The layout makes this view the parent of the sheet, so the two are destroyed together.
    SheetView(QWidget* sheet, TranslationType type) : type_(type) {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(sheet);
    }
    TranslationType translationType() const override { return type_; }

private:
    TranslationType type_;
};

}  // namespace

QWidget* build(QWidget* content, TranslationType type, BottomSheetOptions options) {
    auto* exitRow = new QWidget;
    auto* exitLayout = new QHBoxLayout(exitRow);
    exitLayout->setContentsMargins(4, 0, 4, 0);
    // The exit row names the dialog to close, because the view around it does not exist yet. The
    // guarded pointer turns null if the row goes first.
    QPointer<QWidget> self(exitRow);
    exitLayout->addWidget(
        new CancelButton(false, TQModule::exit(), [self] { DialogMixin::closeDialogIf(self); }));
    exitLayout->addStretch(1);
    return new SheetView(DialogMixin::buildBottomChildrenDialog({exitRow, btt(), content}, options), type);
}

DialogPageRoute* show(QWidget* context, QWidget* dialogView) {
    return DialogExtension::showWidgetDialog(context, dialogView);
}

IconTextTile* choiceTile(const Choice& choice) {
    IconTextTile::Config config;
    config.icon = canvasSvgWidget(choice.svgKey);
    config.text = choice.text;
    if (choice.checked) config.trailing = canvasSvgWidget(QStringLiteral("canvas_selected.svg"));
    config.enabled = choice.enabled;
    config.tapEnabled = choice.tapEnabled;
    config.onTap = choice.onTap;
    auto* tile = new IconTextTile(std::move(config));
    // Puts the tile's state where it can be read from outside. A choice that is enabled but not
    // tappable reports false here.
    tile->setProperty("choiceEnabled", choice.enabled && choice.tapEnabled);
    tile->setProperty("choiceChecked", choice.checked);
    return tile;
}

QWidget* tileRow(const QList<QWidget*>& tiles) {
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->setSpacing(4);
    for (QWidget* tile : tiles) layout->addWidget(tile);
    // The stretch takes up the spare width, so a few tiles stay together at the left edge.
    layout->addStretch(1);
    return row;
}

QWidget* tileColumn(const QList<QWidget*>& tiles) {
    auto* column = new QWidget;
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 4, 0, 8);
    layout->setSpacing(0);
    for (QWidget* tile : tiles) layout->addWidget(tile);
    return column;
}

}  // namespace kx::EditingSheet
