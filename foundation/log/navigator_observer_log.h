#pragma once

#include <QString>

namespace kx {

// Logs page navigation at level 1: the texts are built for a debugger's eyes and then dropped.
class NavigatorObserverLog {
public:
    virtual ~NavigatorObserverLog() = default;

    virtual void didPush(const QString& route, const QString& previousRoute);
    virtual void didPop(const QString& route, const QString& previousRoute);
    virtual void didRemove(const QString& route, const QString& previousRoute);
    virtual void didReplace(const QString& newRoute, const QString& oldRoute);
    virtual void didStartUserGesture(const QString& route, const QString& previousRoute);
    virtual void didStopUserGesture();
};

}  // namespace kx
