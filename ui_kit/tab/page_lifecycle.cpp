/*
 * Tracks whether a page is on show and reports changes through the PageLifecycleAware callbacks
 * and a signal. Two sources feed setPageVisible: the show and hide events of the page itself, and
 * the navigator observer, which acts on pushes and pops. Both may report the same change, so the
 * stored flag lets only the first through. Each watcher is a child object of its page and is found
 * again by its object name.
 */
#include "ui_kit/tab/page_lifecycle.h"

#include <QEvent>
#include <QStackedWidget>

#include "foundation/nav/navigator.h"

namespace kx {

PageLifecycle::PageLifecycle(QWidget* page, int index, std::optional<bool> visible)
    : QObject(page), page_(page), index_(index) {
    setObjectName(QStringLiteral("PageLifecycle"));
    page->installEventFilter(this);
    visible_ = visible.value_or(page->isVisible());
}

PageLifecycle* PageLifecycle::of(const QWidget* page) {
    // Direct children only: a search of the whole tree could return the watcher of a nested page.
    return page ? page->findChild<PageLifecycle*>(QStringLiteral("PageLifecycle"), Qt::FindDirectChildrenOnly)
                : nullptr;
}

void PageLifecycle::setPageVisible(bool visible) {
    if (visible == visible_) return;
    // Stored before the callbacks, so a nested report of the same state is dropped.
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
        if (event->type() == QEvent::Show) setPageVisible(true);
        if (event->type() == QEvent::Hide) setPageVisible(false);
    }
    return QObject::eventFilter(watched, event);
}

namespace {

// The route page and the child pages inside it. Child pages only become visible when they are
// the ones their page views show.
void reportRoutePage(QWidget* page, bool visible) {
    if (!page) return;
    PageLifecycle* own = PageLifecycle::of(page);
    // A route page learns of its visibility here first: it was shown before it could be watched.
    if (!own) own = new PageLifecycle(page, 0, false);
    own->setPageVisible(visible);
    // The search covers the whole subtree and also returns the page's own watcher, which the loop
    // skips.
    const auto children = page->findChildren<PageLifecycle*>(QStringLiteral("PageLifecycle"));
    for (PageLifecycle* child : children) {
        auto* childPage = qobject_cast<QWidget*>(child->parent());
        if (child == own || !childPage) continue;
        // isVisibleTo does not depend on the route page itself being shown, so a child on the
        // current stack page counts even while the window is hidden.
        child->setPageVisible(visible && childPage->isVisibleTo(page));
    }
}

}  // namespace

void LifecycleNavigatorObserver::observe(Navigator* navigator) {
    if (!navigator) return;
    connect(navigator, &Navigator::routePushed, this,
            [this, nav = QPointer<Navigator>(navigator)](PageRoute* route) { didPush(nav, route); });
    connect(navigator, &Navigator::routePopped, this,
            [this, nav = QPointer<Navigator>(navigator)](PageRoute* route) { didPop(nav, route); });
    for (int i = 0; i < navigator->depth(); ++i)
        reportRoutePage(navigator->routeAt(i)->page(), i == navigator->depth() - 1);
}

void LifecycleNavigatorObserver::didPush(Navigator* navigator, PageRoute* route) {
    if (!navigator || !route) return;
    // The new route is already on the stack: at depth 3 it has index 2 and the covered one index
    // 1.
    if (PageRoute* under = navigator->routeAt(navigator->depth() - 2)) reportRoutePage(under->page(), false);
    reportRoutePage(route->page(), true);
}

void LifecycleNavigatorObserver::didPop(Navigator* navigator, PageRoute* route) {
    if (!navigator || !route) return;
    reportRoutePage(route->page(), false);
    if (PageRoute* top = navigator->topRoute()) reportRoutePage(top->page(), true);
}

LifecycleNavigatorObserver& lifecycleNavigatorObserver() {
    static LifecycleNavigatorObserver observer;
    return observer;
}

namespace WidgetLifecycleEx {

QStackedWidget* pageLifecycle(QStackedWidget* pageView) {
    return pageView;
}

QWidget* pageChildLifecycle(QWidget* page, int index) {
    // A second watcher would report every change twice; a page already wrapped keeps its first
    // index.
    if (page && !PageLifecycle::of(page)) new PageLifecycle(page, index);
    return page;
}

}  // namespace WidgetLifecycleEx

}  // namespace kx
