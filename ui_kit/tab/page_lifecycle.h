#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

class QStackedWidget;

namespace kx {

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
    PageLifecycle(QWidget* page, int index);
    int index() const { return index_; }
    bool isPageVisible() const { return visible_; }
    static PageLifecycle* of(const QWidget* page);

signals:
    void visibilityChanged(bool visible);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setVisible(bool visible);
    QPointer<QWidget> page_;
    int index_;
    bool visible_ = false;
};

namespace WidgetLifecycleEx {
// The page view itself; its pages report their visibility once wrapped with pageChildLifecycle.
QStackedWidget* pageLifecycle(QStackedWidget* pageView);
// The page itself, now reporting its visibility as the child at the index.
QWidget* pageChildLifecycle(QWidget* page, int index);
}  // namespace WidgetLifecycleEx

}  // namespace kx
