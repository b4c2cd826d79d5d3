#pragma once

#include <QFuture>
#include <QObject>
#include <QPointer>
#include <QPromise>
#include <QVariant>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

#include "foundation/nav/translation_type.h"

namespace kx {

// One page on a Navigator's stack. The future of push() completes with the value the page is
// popped with (an empty QVariant when popped without one, or when the navigator goes first).
class PageRoute : public QObject {
    Q_OBJECT
public:
    using WillPopCallback = std::function<bool()>;

    explicit PageRoute(QWidget* page, TranslationType type = TranslationType::slide,
                       bool enableSecondaryAnimation = true);
    ~PageRoute() override;

    QWidget* page() const { return page_; }
    TranslationType translationType() const { return type_; }
    // Whether this page moves aside with its own transition while a page of the same kind comes
    // in over it.
    bool enableSecondaryAnimation() const { return enableSecondaryAnimation_; }
    QString name() const;

    // A page (or an overlay guarding it) may refuse the back action; every callback must agree.
    int addScopedWillPopCallback(WillPopCallback callback);
    void removeScopedWillPopCallback(int id);
    bool willPop() const;
    bool hasScopedWillPopCallback() const { return !willPopCallbacks_.empty(); }

    QFuture<QVariant> popped() const { return future_; }
    bool isCompleted() const { return completed_; }
    void complete(const QVariant& result);

private:
    QPointer<QWidget> page_;
    TranslationType type_;
    bool enableSecondaryAnimation_;
    std::vector<std::pair<int, WillPopCallback>> willPopCallbacks_;
    int lastCallbackId_ = 0;
    std::shared_ptr<QPromise<QVariant>> promise_;
    QFuture<QVariant> future_;
    bool completed_ = false;
};

// Keeps a will-pop callback on a route for as long as its owner widget lives. Without a route,
// the route enclosing the owner is taken.
class RouteWillPopScope : public QObject {
    Q_OBJECT
public:
    RouteWillPopScope(QWidget* owner, PageRoute* route, PageRoute::WillPopCallback callback);
    ~RouteWillPopScope() override;

    PageRoute* route() const { return route_; }
    void setCallback(PageRoute::WillPopCallback callback);

private:
    QPointer<PageRoute> route_;
    int id_ = 0;
};

}  // namespace kx
