/*
 * Ties a page to the promise of its result and to the callbacks that can refuse a pop. The promise
 * starts in the constructor and is completed once, by pop or at the latest by the destructor, so a
 * waiting caller always gets an answer. RouteWillPopScope registers a callback for its own
 * lifetime and takes it back by id.
 */
#include "foundation/nav/page_route.h"

#include "foundation/nav/navigator.h"

namespace kx {

PageRoute::PageRoute(QWidget* page, TranslationType type, bool enableSecondaryAnimation)
    : page_(page),
      type_(type),
      enableSecondaryAnimation_(enableSecondaryAnimation),
      promise_(std::make_shared<QPromise<QVariant>>()) {
    promise_->start();
    future_ = promise_->future();
}

PageRoute::~PageRoute() {
    complete(QVariant());
}

QString PageRoute::name() const {
    if (!page_) return QStringLiteral("null");
    return page_->objectName().isEmpty() ? QString::fromLatin1(page_->metaObject()->className())
                                         : page_->objectName();
}

int PageRoute::addScopedWillPopCallback(WillPopCallback callback) {
    const int id = ++lastCallbackId_;
    willPopCallbacks_.emplace_back(id, std::move(callback));
    return id;
}

void PageRoute::removeScopedWillPopCallback(int id) {
    std::erase_if(willPopCallbacks_, [id](const auto& e) { return e.first == id; });
}

bool PageRoute::willPop() const {
    // Works on a copy, so a callback may add or remove callbacks during the loop.
    const auto callbacks = willPopCallbacks_;
    for (const auto& [id, callback] : callbacks) {
        // The first refusal ends the round and later callbacks are not asked; an empty callback
        // counts as consent.
        if (callback && !callback()) return false;
    }
    return true;
}

void PageRoute::complete(const QVariant& result) {
    // The first result wins: after a pop with 5, the destructor's empty value is ignored.
    if (completed_) return;
    completed_ = true;
    promise_->addResult(result);
    promise_->finish();
}

RouteWillPopScope::RouteWillPopScope(QWidget* owner, PageRoute* route, PageRoute::WillPopCallback callback)
    : QObject(owner), route_(route ? route : Navigator::routeOf(owner)) {
    setCallback(std::move(callback));
}

RouteWillPopScope::~RouteWillPopScope() {
    if (route_ && id_) route_->removeScopedWillPopCallback(id_);
}

void RouteWillPopScope::setCallback(PageRoute::WillPopCallback callback) {
    if (!route_) return;
    if (id_) route_->removeScopedWillPopCallback(id_);
    id_ = route_->addScopedWillPopCallback(std::move(callback));
}

}  // namespace kx
