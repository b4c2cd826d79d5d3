#include "ui_kit/tab/page_lifecycle.h"

#include <QEvent>
#include <QStackedWidget>

namespace kx {

PageLifecycle::PageLifecycle(QWidget* page, int index) : QObject(page), page_(page), index_(index) {
    setObjectName(QStringLiteral("PageLifecycle"));
    page->installEventFilter(this);
    visible_ = page->isVisible();
}

PageLifecycle* PageLifecycle::of(const QWidget* page) {
    return page ? page->findChild<PageLifecycle*>(QStringLiteral("PageLifecycle"), Qt::FindDirectChildrenOnly)
                : nullptr;
}

void PageLifecycle::setVisible(bool visible) {
    if (visible == visible_) return;
    visible_ = visible;
    if (auto* aware = dynamic_cast<PageLifecycleAware*>(page_.data())) {
        if (visible)
            aware->onPageVisible();
        else
            aware->onPageInvisible();
    }
    emit visibilityChanged(visible);
}

bool PageLifecycle::eventFilter(QObject* watched, QEvent* event) {
    if (watched == page_) {
        if (event->type() == QEvent::Show) setVisible(true);
        if (event->type() == QEvent::Hide) setVisible(false);
    }
    return QObject::eventFilter(watched, event);
}

namespace WidgetLifecycleEx {

QStackedWidget* pageLifecycle(QStackedWidget* pageView) {
    return pageView;
}

QWidget* pageChildLifecycle(QWidget* page, int index) {
    if (page && !PageLifecycle::of(page)) new PageLifecycle(page, index);
    return page;
}

}  // namespace WidgetLifecycleEx

}  // namespace kx
