/*
 * Keeps a page stack in two structures that change together: routes_ owns the routes, stack_ shows
 * their widgets. Push and pop first end a running transition, then switch the stack at once and
 * let a PageTransitionView play snapshots of both pages above it. The result travels through the
 * route: push hands out its future and pop completes it. The NavigatorEx functions find their
 * navigator or route by climbing a widget's parents.
 */
#include "foundation/nav/navigator.h"

#include <QVBoxLayout>

#include "foundation/log/navigator_observer_log.h"

namespace kx {

namespace {

// A type and its fading variant count as one kind, so scale matches scaleFade but not
// translationFade.
bool sameKind(TranslationType a, TranslationType b) {
    auto kind = [](TranslationType t) {
        switch (t) {
            case TranslationType::scaleFade:
                return TranslationType::scale;
            case TranslationType::translationFade:
                return TranslationType::translation;
            default:
                return t;
        }
    };
    return kind(a) == kind(b);
}

}  // namespace

Navigator::Navigator(QWidget* parent) : QWidget(parent), stack_(new QStackedWidget(this)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(stack_);
}

Navigator::~Navigator() {
    // Callers still waiting on a page hear "no result" rather than waiting forever.
    for (auto& route : routes_) route->complete(QVariant());
}

PageRoute* Navigator::routeAt(int index) const {
    return index >= 0 && index < depth() ? routes_[std::size_t(index)].get() : nullptr;
}

QFuture<QVariant> Navigator::push(QWidget* page, std::optional<TranslationType> type) {
    const TranslationType chosen =
        type ? *type : RouteWidgetEx::getWidgetTranslationType(page).value_or(TranslationType::slide);
    return pushRoute(std::make_unique<PageRoute>(page, chosen));
}

QFuture<QVariant> Navigator::pushRoute(std::unique_ptr<PageRoute> route) {
    // Settles the previous transition first, so that two of them never overlap.
    finishTransition();
    QWidget* page = route->page();
    const QFuture<QVariant> result = route->popped();
    // A route without a page never enters the stack; the caller gets a future that is already
    // finished.
    if (!page) {
        route->complete(QVariant());
        return result;
    }
    PageRoute* under = topRoute();
    const QPixmap underShot = under ? snapshot(under->page()) : QPixmap();

    stack_->addWidget(page);
    stack_->setCurrentWidget(page);
    routes_.push_back(std::move(route));
    // The raw pointer stays good when routes_ grows, since the vector moves the owning pointers
    // and not the routes.
    PageRoute* pushed = routes_.back().get();

    // The first page has nothing under it and so appears without a transition.
    if (under && animates(pushed->translationType())) {
        // The lower page moves along only if it allows this and both routes use the same kind of
        // transition.
        const bool secondary = under->enableSecondaryAnimation() &&
                               sameKind(under->translationType(), pushed->translationType());
        startTransition(underShot, snapshot(page), pushed->translationType(), secondary, false, nullptr);
    }
    if (observer_) observer_->didPush(pushed->name(), under ? under->name() : QStringLiteral("null"));
    emit routePushed(pushed);
    return result;
}

bool Navigator::pop(const QVariant& result) {
    if (!canPop()) return false;
    finishTransition();
    // Taken off before the observer and the signal, so both see the new top and depth, while the
    // local owner keeps the route alive until the end of pop.
    std::unique_ptr<PageRoute> popped = std::move(routes_.back());
    routes_.pop_back();
    // canPop asked for two routes or more, so one is left and under is not null.
    PageRoute* under = topRoute();
    // A slot of routePopped may delete the page; the guarded pointer then turns null and the steps
    // below skip it.
    QPointer<QWidget> page = popped->page();
    const QPixmap overShot = snapshot(page);

    if (under->page()) stack_->setCurrentWidget(under->page());
    if (observer_) observer_->didPop(popped->name(), under->name());
    emit routePopped(popped.get());

    auto dropPage = [page] {
        if (page) page->deleteLater();
    };
    if (animates(popped->translationType())) {
        const bool secondary = under->enableSecondaryAnimation() &&
                               sameKind(under->translationType(), popped->translationType());
        // The page widget is handed over through dropPage, to be deleted when the transition ends
        // rather than now.
        startTransition(snapshot(under->page()), overShot, popped->translationType(), secondary, true,
                        dropPage);
        // The page leaves the stack now; its snapshot plays the way out.
        if (page) stack_->removeWidget(page);
        if (page) page->hide();
    } else {
        if (page) stack_->removeWidget(page);
        dropPage();
    }
    // Last: whoever waits on the page may push the next one at once, and that page must end up
    // on top of the one shown now, not under it.
    popped->complete(result);
    return true;
}

// pop does not ask the will-pop callbacks itself, so an action that a page may refuse has to come
// through here.
bool Navigator::maybePop(const QVariant& result) {
    PageRoute* top = topRoute();
    if (!top || !canPop() || !top->willPop()) return false;
    return pop(result);
}

void Navigator::finishTransition() {
    if (transition_) transition_->finish();
}

// A duration of 0 turns animation off; a hidden or zero-sized navigator has nothing to show and
// switches directly.
bool Navigator::animates(TranslationType type) const {
    return transitionDuration_ > 0 && type != TranslationType::none && isVisible() && width() > 0 &&
           height() > 0;
}

QPixmap Navigator::snapshot(QWidget* page) const {
    if (!page) return {};
    // A page that was not laid out yet can have another size: one of 640x480 in a 1024x768 stack
    // is resized first, so both pictures cover the same area.
    if (page->size() != stack_->size()) page->resize(stack_->size());
    return page->grab();
}

void Navigator::startTransition(QPixmap under, QPixmap over, TranslationType type, bool secondary,
                                bool reverse, std::function<void()> onFinished) {
    PageTransitionView::Setup setup;
    setup.under = std::move(under);
    setup.over = std::move(over);
    setup.type = type;
    setup.secondary = secondary;
    setup.reverse = reverse;
    setup.duration = transitionDuration_;
    auto* view = new PageTransitionView(this, std::move(setup), std::move(onFinished));
    view->setGeometry(stack_->geometry());
    // Stored before start, so isTransitioning and finishTransition already know the view while it
    // starts.
    transition_ = view;
    view->start();
}

Navigator* Navigator::of(const QObject* context) {
    for (const QObject* o = context; o; o = o->parent()) {
        if (auto* nav = qobject_cast<Navigator*>(const_cast<QObject*>(o))) return nav;
    }
    return nullptr;
}

PageRoute* Navigator::routeOf(const QObject* context) {
    for (const QObject* o = context; o; o = o->parent()) {
        const QObject* parent = o->parent();
        // Pages are children of the QStackedWidget, so a page is recognised by its parent and
        // grandparent. A stacked widget used inside a page has no Navigator as its parent and is
        // passed over.
        if (!parent || !qobject_cast<const QStackedWidget*>(parent)) continue;
        auto* nav = qobject_cast<Navigator*>(parent->parent());
        if (!nav) continue;
        for (const auto& route : nav->routes_) {
            if (route->page() == o) return route.get();
        }
    }
    return nullptr;
}

namespace NavigatorEx {

QFuture<QVariant> push(const QWidget* context, std::unique_ptr<PageRoute> route) {
    if (Navigator* nav = Navigator::of(context)) return nav->pushRoute(std::move(route));
    // Without a navigator the page is not shown, and the caller gets a finished future with an
    // empty result instead of waiting.
    route->complete(QVariant());
    return route->popped();
}

QFuture<QVariant> pushWidget(const QWidget* context, QWidget* page) {
    return push(context, std::make_unique<PageRoute>(page));
}

bool pop(const QWidget* context, const QVariant& result) {
    Navigator* nav = Navigator::of(context);
    return nav && nav->pop(result);
}

PageRoute* modalRoute(const QWidget* context) {
    return Navigator::routeOf(context);
}

bool isAppBarDismissal(const QWidget* context) {
    PageRoute* route = modalRoute(context);
    if (!route) return false;
    Navigator* nav = Navigator::of(route->page());
    // Only the bottom route lacks a way back: with three pages, index 0 answers false, 1 and 2
    // true.
    return nav && nav->routeAt(0) != route;
}

}  // namespace NavigatorEx

}  // namespace kx
