/*
 * Takes items off the front of a layout until only the kept ones remain, freeing each item on the
 * way.
 */
#include "ui_kit/layout/clear_layout.h"

#include <QLayout>
#include <QWidget>

namespace kx {

void clearLayout(QLayout* layout, int keepLast) {
    if (!layout) return;
    while (layout->count() > keepLast) {
        QLayoutItem* item = layout->takeAt(0);
        if (!item) break;
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->setParent(nullptr);
            widget->deleteLater();
        } else if (QLayout* inner = item->layout()) {
            clearLayout(inner);
        }
        // A nested layout is its own item, so this deletes the layout itself, after the call above
        // has emptied it.
        delete item;
    }
}

}  // namespace kx
