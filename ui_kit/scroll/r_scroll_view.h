#pragma once

#include <QList>
#include <QPointer>
#include <QScrollArea>

#include "ui_kit/scroll/r_scroll_controller.h"
#include "ui_kit/tile/tile_grouping.h"

namespace kx {

// A vertical scroll view over a flat list of views and tiles: grid tiles of one column count
// are laid out together, list tiles one under another, and a fill tile takes the rest of the
// viewport. With a controller in any state but none, it shows that state's view instead.
class RScrollView : public QScrollArea {
    Q_OBJECT
public:
    explicit RScrollView(QList<QWidget*> views = {}, RScrollController* controller = nullptr,
                         QWidget* parent = nullptr);

    void setViews(QList<QWidget*> views);
    QList<QWidget*> views() const;
    RScrollController* controller() const { return controller_; }
    // Lays the parts out again from the views and the controller's state.
    void rebuild();
    const std::vector<SliverPlan>& plan() const { return plan_; }
    // The view shown for the controller's state; null while the list shows.
    QWidget* stateWidget() const { return stateWidget_; }

private:
    QList<QPointer<QWidget>> views_;
    QPointer<RScrollController> controller_;
    QWidget* parking_;
    std::vector<SliverPlan> plan_;
    QPointer<QWidget> stateWidget_;
};

namespace RScrollViewEx {
RScrollView* rScroll(const QList<QWidget*>& views);
}  // namespace RScrollViewEx

}  // namespace kx
