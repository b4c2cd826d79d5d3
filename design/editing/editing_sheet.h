#pragma once

#include <QList>
#include <QString>
#include <QWidget>
#include <functional>

#include "foundation/nav/translation_type.h"
#include "ui_kit/dialog/dialog_mixin.h"

namespace kx {

class DialogPageRoute;
class IconTextTile;

// The bottom sheets of the arrangement and text property dialogs share their frame: an exit
// button, a thin shadow strip, then the dialog's own content.
namespace EditingSheet {

// The whole dialog view around the content; it comes in with the transition it declares.
QWidget* build(QWidget* content, TranslationType type = TranslationType::translationFade,
               BottomSheetOptions options = {});
// Shows the view as a dialog over the context's window.
DialogPageRoute* show(QWidget* context, QWidget* dialogView);

struct Choice {
    QString svgKey;
    QString text;
    std::function<void()> onTap;
    // False greys the tile and makes it deaf.
    bool enabled = true;
    // False leaves the tile as it looks but deaf (the choice already made).
    bool tapEnabled = true;
    // The check mark of the current choice.
    bool checked = false;
};
IconTextTile* choiceTile(const Choice& choice);
// The tiles side by side, as the arrangement dialogs lay them out.
QWidget* tileRow(const QList<QWidget*>& tiles);
// The tiles one under the other, as the text property dialogs lay them out.
QWidget* tileColumn(const QList<QWidget*>& tiles);

}  // namespace EditingSheet

}  // namespace kx
