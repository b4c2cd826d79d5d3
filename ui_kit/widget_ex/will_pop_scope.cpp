/*
 * Attaches a WillPopScope to a view as its child object, so the guard is deleted together with the
 * view.
 */
#include "ui_kit/widget_ex/will_pop_scope.h"

#include <QWidget>

namespace kx {

WillPopScope::WillPopScope(QWidget* view, std::function<bool()> onWillPop)
    : QObject(view), onWillPop_(std::move(onWillPop)) {}

QWidget* WidgetEx::willPop(QWidget* view, std::function<bool()> onWillPop) {
    if (view) new WillPopScope(view, std::move(onWillPop));
    return view;
}

}  // namespace kx
