#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>
#include <optional>

class QStackedWidget;

namespace kx {

class Navigator;
class PageRoute;

// Pages that want to know when they are seen implement this.
class PageLifecycleAware {
public:
    virtual ~PageLifecycleAware() = default;
    virtual void onPageVisible() {}
    virtual void onPageInvisible() {}
};

// Follows one page's show and hide events and reports each change of visibility once: a page
// hidden together with its window and shown again reports invisible, then visible.
class PageLifecycle : public QObject {
    Q_OBJECT
public:
    // Without a starting visibility, the page's own visibility now.
    PageLifecycle(QWidget* page, int index, std::optional<bool> visible = std::nullopt);
    int index() const { return index_; }
    bool isPageVisible() const { return visible_; }
    static PageLifecycle* of(const QWidget* page);
    // Reports a change of visibility that no show or hide event carries (a page covered by
    // another route while the window is hidden); a repeat of the current state is dropped.
    void setPageVisible(bool visible);

signals:
    void visibilityChanged(bool visible);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWidget> page_;
    int index_;
    bool visible_ = false;
};

// Tells the pages of a navigator when a route covers or uncovers them: the page of a pushed route
// becomes visible and the one under it invisible; a pop reverses that. Child pages wrapped with
// pageChildLifecycle follow their route page, the ones not on show staying invisible.
class LifecycleNavigatorObserver : public QObject {
    Q_OBJECT
public:
    // Starts following the navigator; the routes already on it are taken as they stand.
    void observe(Navigator* navigator);

private:
    void didPush(Navigator* navigator, PageRoute* route);
    void didPop(Navigator* navigator, PageRoute* route);
};

// The one observer for the application's navigator.
LifecycleNavigatorObserver& lifecycleNavigatorObserver();

namespace WidgetLifecycleEx {
// The page view itself; its pages report their visibility once wrapped with pageChildLifecycle.
QStackedWidget* pageLifecycle(QStackedWidget* pageView);
// The page itself, now reporting its visibility as the child at the index.
QWidget* pageChildLifecycle(QWidget* page, int index);
}  // namespace WidgetLifecycleEx

}  // namespace kx
