/*
 * Lets a row of labels and a stack of pages follow one selected index. A mouse release on a label
 * goes to TabController::setIndex, whose signal restyles the labels, moves the indicator and
 * switches the page. The mixin owns the controller and creates it on the first call of
 * tabController, while the bar keeps only a raw pointer to it.
 */
#include "ui_kit/tab/tab_bar_mixin.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QStackedWidget>
#include <algorithm>

namespace kx {

void TabController::setIndex(int index) {
    // Dropping the current index too avoids a signal without a change.
    if (index < 0 || index >= length_ || index == index_) return;
    index_ = index;
    emit indexChanged(index_);
}

RTabBar::RTabBar(const QList<QWidget*>& labels, TabController* controller, QWidget* parent)
    : QWidget(parent), controller_(controller) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    // Together with the stretch after the labels, this keeps the tabs centred.
    row->addStretch(1);
    for (QWidget* label : labels) {
        if (!label) continue;
        label->setContentsMargins(12, 6, 12, 6);
        label->installEventFilter(this);
        tabs_.append(label);
        row->addWidget(label);
    }
    row->addStretch(1);
    connect(controller_, &TabController::indexChanged, this, [this] { restyle(); });
    restyle();
}

void RTabBar::restyle() {
    for (int i = 0; i < tabs_.size(); ++i) {
        if (auto* label = qobject_cast<QLabel*>(tabs_[i])) {
            const bool selected = i == controller_->index();
            label->setStyleSheet(
                QStringLiteral("QLabel { color: #333333; font-size: 14px; font-weight: %1; }")
                    .arg(selected ? 700 : 400));
        }
    }
    update();
}

bool RTabBar::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonRelease) {
        // The position in tabs_ is the tab's index; -1 means the object is no tab.
        const int i = tabs_.indexOf(static_cast<QWidget*>(watched));
        if (i >= 0) controller_->setIndex(i);
    }
    return QWidget::eventFilter(watched, event);
}

void RTabBar::paintEvent(QPaintEvent*) {
    const int i = controller_->index();
    if (i < 0 || i >= tabs_.size()) return;
    QPainter p(this);
    const QRect g = tabs_[i]->geometry();
    p.fillRect(QRect(g.left(), height() - 2, g.width(), 2), QColor(0xFF785900u));
}

TabController* TabBarMixin::tabController() {
    // The shorter list sets the length: 3 labels and 2 pages give 2 tabs, and setIndex ignores a
    // click on the third label.
    if (!tabController_)
        tabController_ =
            std::make_unique<TabController>(int(std::min(tabItemList.size(), tabPageList.size())));
    return tabController_.get();
}

RTabBar* TabBarMixin::buildTabBar() {
    return new RTabBar(tabItemList, tabController());
}

QStackedWidget* TabBarMixin::buildTabBarView() {
    auto* stack = new QStackedWidget;
    TabController* controller = tabController();
    for (int i = 0; i < controller->length(); ++i) stack->addWidget(tabPageList[i]);
    // The controller may have moved before the stack was built, and the signal only tells of later
    // changes.
    stack->setCurrentIndex(controller->index());
    QObject::connect(controller, &TabController::indexChanged, stack, &QStackedWidget::setCurrentIndex);
    return stack;
}

}  // namespace kx
