#pragma once

#include <QObject>
#include <functional>

class QWidget;

namespace kx {

// Decides whether a back request (Esc, a barrier tap) may close the dialog whose page holds the
// view. Without a callback it always refuses, so the dialog closes only through its own buttons.
class WillPopScope : public QObject {
    Q_OBJECT
public:
    WillPopScope(QWidget* view, std::function<bool()> onWillPop);
    bool willPop() const { return onWillPop_ ? onWillPop_() : false; }

private:
    std::function<bool()> onWillPop_;
};

namespace WidgetEx {
// Returns the view itself, now guarded by a WillPopScope.
QWidget* willPop(QWidget* view, std::function<bool()> onWillPop = {});
}  // namespace WidgetEx

}  // namespace kx
