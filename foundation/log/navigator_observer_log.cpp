/*
 * Turns each navigation event into a single L::v text made of the event's name and the route names
 * it was given. It keeps no state, so the calls may come in any order.
 */
#include "foundation/log/navigator_observer_log.h"

#include "foundation/log/l.h"

namespace kx {

// The old route comes first here, while didPop starts with the popped one: going from home to
// detail reads "old->home", then "push->detail".
void NavigatorObserverLog::didPush(const QString& route, const QString& previousRoute) {
    L::v(QStringLiteral("Navigator didPush↓\nold->") + previousRoute + QStringLiteral("\npush->") + route);
}

void NavigatorObserverLog::didPop(const QString& route, const QString& previousRoute) {
    L::v(QStringLiteral("Navigator didPop↓\npop->") + route + QStringLiteral("\nold->") + previousRoute);
}

void NavigatorObserverLog::didRemove(const QString& route, const QString& previousRoute) {
    L::v(QStringLiteral("Navigator didRemove↓\n") + route + QLatin1Char('\n') + previousRoute);
}

void NavigatorObserverLog::didReplace(const QString& newRoute, const QString& oldRoute) {
    L::v(QStringLiteral("Navigator didReplace:") + newRoute + QLatin1Char(' ') + oldRoute);
}

void NavigatorObserverLog::didStartUserGesture(const QString& route, const QString& previousRoute) {
    L::v(QStringLiteral("Navigator didStartUserGesture↓\n") + route + QLatin1Char('\n') + previousRoute);
}

void NavigatorObserverLog::didStopUserGesture() {
    L::v(QStringLiteral("Navigator didStopUserGesture"));
}

}  // namespace kx
