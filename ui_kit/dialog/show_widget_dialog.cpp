/*
 * Opens a view as a dialog route over the context's window, settling the transition before the
 * push and connecting the result callback after it.
 */
#include "ui_kit/dialog/show_widget_dialog.h"

#include "ui_kit/dialog/dialog_host.h"
#include "ui_kit/dialog/dialog_page_route.h"

namespace kx::DialogExtension {

DialogPageRoute* showWidgetDialog(QWidget* context, QWidget* view, DialogOptions options,
                                  std::function<void(const QVariant&)> onResult) {
    if (!context || !view) {
        // No route will take the view over on this path, so it is freed here; deleting null is
        // harmless.
        delete view;
        if (onResult) onResult(QVariant());
        return nullptr;
    }
    const auto type = DialogTransitions::choose(options.type, view);
    DialogPageRoute* route =
        DialogHost::of(context)->push(view, type, options.barrierDismissible, options.keepAbove);
    if (onResult) QObject::connect(route, &DialogPageRoute::closed, route, onResult);
    return route;
}

}  // namespace kx::DialogExtension
