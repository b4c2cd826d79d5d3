/*
 * Carries a progress report up the parent chain as a synchronous custom event.
 */
#include "foundation/nav/progress_state_notification.h"

#include <QCoreApplication>
#include <QWidget>

namespace kx {

ProgressStateNotification::ProgressStateNotification(const QMetaObject* viewType, double progress)
    : QEvent(eventType()), viewType_(viewType), progress_(progress) {}

QEvent::Type ProgressStateNotification::eventType() {
    static const auto type = QEvent::Type(QEvent::registerEventType());
    return type;
}

bool ProgressStateNotification::dispatch(QWidget* from) {
    for (QWidget* w = from ? from->parentWidget() : nullptr; w; w = w->parentWidget()) {
        // An event starts out accepted and keeps its flag between receivers; without this reset an
        // ancestor that ignores it would count as accepting.
        setAccepted(false);
        QCoreApplication::sendEvent(w, this);
        if (isAccepted()) return true;
    }
    return false;
}

}  // namespace kx
