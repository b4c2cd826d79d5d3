#include "ui_kit/dialog/dialog_host.h"

#include <QApplication>
#include <QEvent>
#include <QKeyEvent>

#include "foundation/overlay/overlay_host.h"
#include "ui_kit/dialog/dialog_page_route.h"

namespace kx {

namespace {

const char* const kFocusHome = "kxDialogFocusHome";

bool canTakeFocus(const QWidget* widget) {
    return widget && widget->isVisible() && widget->isEnabled();
}

QWidget* focusHomeIn(QWidget* window) {
    for (QWidget* widget : window->findChildren<QWidget*>())
        if (widget->property(kFocusHome).toBool() && canTakeFocus(widget)) return widget;
    return nullptr;
}

}  // namespace

DialogHost::DialogHost(QWidget* window) : QWidget(window) {
    setObjectName(QStringLiteral("DialogHost"));
    setGeometry(window->rect());
    window->installEventFilter(this);
    connect(qApp, &QApplication::focusChanged, this,
            [this](QWidget*, QWidget* now) { keepFocusInside(now); });
    hide();
}

DialogHost::~DialogHost() {
    // The routes go with the host, after this destructor: their going, and the focus moving as they
    // go, must not reach a host that is no longer one.
    for (QObject* child : children()) disconnect(child, nullptr, this, nullptr);
    if (qApp) disconnect(qApp, nullptr, this, nullptr);
    if (parentWidget()) parentWidget()->removeEventFilter(this);
}

DialogHost* DialogHost::of(QWidget* context) {
    if (!context) return nullptr;
    QWidget* window = context->window();
    if (auto* host = window->findChild<DialogHost*>(QString(), Qt::FindDirectChildrenOnly)) return host;
    return new DialogHost(window);
}

bool DialogHost::isDialogOpen(const QWidget* context) {
    if (!context) return false;
    auto* host = context->window()->findChild<DialogHost*>(QString(), Qt::FindDirectChildrenOnly);
    return host && host->hasOpenDialog();
}

void DialogHost::setFocusHome(QWidget* widget) {
    if (widget) widget->setProperty(kFocusHome, true);
}

bool DialogHost::giveFocusHome(QWidget* context) {
    QWidget* home = context ? focusHomeIn(context->window()) : nullptr;
    if (home) home->setFocus(Qt::OtherFocusReason);
    return home != nullptr;
}

DialogPageRoute* DialogHost::push(QWidget* page, std::optional<TranslationType> type, bool barrierDismissible,
                                  bool keepAbove) {
    setGeometry(parentWidget()->rect());
    show();
    raise();
    // Toasts and the loading overlay stay above dialogs.
    if (auto* overlays = OverlayHost::of(parentWidget())) overlays->raise();
    QWidget* before = parentWidget()->focusWidget();
    auto* route = new DialogPageRoute(this, page, type, barrierDismissible);
    route->focusBefore_ = before;
    route->setGeometry(rect());
    route->keepAbove_ = keepAbove;
    // Below the open routes that keep above; they are raised again over the new one.
    size_t at = routes_.size();
    while (!keepAbove && at > 0 && routes_[at - 1] && routes_[at - 1]->keepAbove_) --at;
    routes_.insert(routes_.begin() + std::ptrdiff_t(at), route);
    connect(route, &QObject::destroyed, this, &DialogHost::routeGone);
    route->show();
    route->raise();
    for (size_t above = at + 1; above < routes_.size(); ++above)
        if (routes_[above]) routes_[above]->raise();
    if (DialogPageRoute* top = topRoute()) top->takeFocus();
    route->start();
    emit openDialogCountChanged(openDialogCount());
    return route;
}

DialogPageRoute* DialogHost::topRoute() const {
    return routes_.empty() ? nullptr : routes_.back().data();
}

void DialogHost::forget(DialogPageRoute* route) {
    const auto before = routes_.size();
    std::erase_if(routes_, [route](const QPointer<DialogPageRoute>& r) { return r == route || r.isNull(); });
    if (routes_.size() != before) emit openDialogCountChanged(openDialogCount());
    returnFocus(route);
}

void DialogHost::returnFocus(const DialogPageRoute* closed) {
    QWidget* before = closed->focusBefore_;
    if (DialogPageRoute* top = topRoute()) {
        if (canTakeFocus(before) && top->isAncestorOf(before))
            before->setFocus(Qt::OtherFocusReason);
        else
            top->takeFocus();
        return;
    }
    // Left in the closing dialog, the focus would pass to the next widget of the window when the
    // dialog hides: a number field behind it, which would then swallow the hot keys.
    QWidget* target = focusHome();
    if (!target && canTakeFocus(before) && !isAncestorOf(before)) target = before;
    if (target) {
        target->setFocus(Qt::OtherFocusReason);
    } else if (QWidget* focus = parentWidget()->focusWidget(); focus && isAncestorOf(focus)) {
        focus->clearFocus();
    }
}

QWidget* DialogHost::focusHome() const {
    return focusHomeIn(parentWidget());
}

void DialogHost::keepFocusInside(QWidget* now) {
    DialogPageRoute* top = topRoute();
    if (!top || !now || now->window() != parentWidget()) return;
    if (now == top || top->isAncestorOf(now)) return;
    // Toasts and the loading overlay lie above the dialogs.
    for (QWidget* w = now; w; w = w->parentWidget())
        if (qobject_cast<OverlayHost*>(w)) return;
    top->takeFocus();
}

void DialogHost::routeGone() {
    std::erase_if(routes_, [](const QPointer<DialogPageRoute>& r) { return r.isNull(); });
    // The route that is going may still be listed among the children.
    const QObject* going = sender();
    for (QObject* child : children())
        if (child != going && child->inherits("kx::DialogPageRoute")) return;
    hide();
}

bool DialogHost::eventFilter(QObject* watched, QEvent* event) {
    // Esc that reaches the window itself, with no widget focused, still closes the dialog on top
    // rather than acting on the screen behind it.
    if (watched == parentWidget() && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        if (DialogPageRoute* top = topRoute()) {
            top->maybePop();
            return true;
        }
    }
    if (watched == parentWidget() && event->type() == QEvent::Resize) {
        setGeometry(parentWidget()->rect());
        for (auto* route : findChildren<DialogPageRoute*>(QString(), Qt::FindDirectChildrenOnly))
            route->setGeometry(rect());
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace kx
