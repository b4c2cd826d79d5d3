#pragma once

#include <QObject>
#include <QStringList>

class QScreen;

namespace kx {

// Writes the application's lifecycle events into "log.log" (level 1: the file only). Events Qt has
// no counterpart for (memory pressure, route pops and pushes, accessibility) never fire.
class AppLifecycleLog : public QObject {
    Q_OBJECT
public:
    // Creates the listener as a child of the application object; the caller keeps no reference.
    static AppLifecycleLog* install();

    void didChangeAppLifecycleState(Qt::ApplicationState state);
    void didChangeTextScaleFactor();
    void didHaveMemoryPressure();
    bool didPopRoute();
    void didChangeAccessibilityFeatures();
    void didChangeLocales(const QStringList& locales);
    void didChangePlatformBrightness();
    void didPushRouteInformation(const QString& information);
    bool didPushRoute(const QString& route);
    void didChangeMetrics();
    bool didRequestAppExit();

    static QString stateText(Qt::ApplicationState state);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit AppLifecycleLog(QObject* parent);
    void watchScreen(QScreen* screen);
};

}  // namespace kx
