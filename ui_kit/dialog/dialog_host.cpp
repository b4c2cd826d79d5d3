#include "ui_kit/dialog/dialog_host.h"

#include <QEvent>

#include "foundation/overlay/overlay_host.h"
#include "ui_kit/dialog/dialog_page_route.h"

namespace kx {

DialogHost::DialogHost(QWidget* window) : QWidget(window) {
    setObjectName(QStringLiteral("DialogHost"));
    setGeometry(window->rect());
    window->installEventFilter(this);
    hide();
}

DialogHost::~DialogHost() {
    // The routes go with the host; their going must not reach a host that is half gone.
    dying_ = true;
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

DialogPageRoute* DialogHost::push(QWidget* page, std::optional<TranslationType> type,
                                  bool barrierDismissible) {
    setGeometry(parentWidget()->rect());
    show();
    raise();
    // Toasts and the loading overlay stay above dialogs.
    if (auto* overlays = OverlayHost::of(parentWidget())) overlays->raise();
    auto* route = new DialogPageRoute(this, page, type, barrierDismissible);
    route->setGeometry(rect());
    routes_.push_back(route);
    connect(route, &QObject::destroyed, this, &DialogHost::routeGone);
    route->show();
    route->raise();
    route->setFocus();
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
    if (auto* top = topRoute()) top->setFocus();
}

void DialogHost::routeGone() {
    if (dying_) return;
    std::erase_if(routes_, [](const QPointer<DialogPageRoute>& r) { return r.isNull(); });
    // The route that is going may still be listed among the children.
    const QObject* going = sender();
    for (QObject* child : children())
        if (child != going && child->inherits("kx::DialogPageRoute")) return;
    hide();
}

bool DialogHost::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize) {
        setGeometry(parentWidget()->rect());
        for (auto* route : findChildren<DialogPageRoute*>(QString(), Qt::FindDirectChildrenOnly))
            route->setGeometry(rect());
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace kx
