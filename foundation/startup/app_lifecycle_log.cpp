/*
 * Turns changes of application state, screens, language, font and palette into one log line each.
 * Qt signals bring the state, window and screen changes, while an event filter on the application
 * object catches the rest. Both paths end in the handlers named did..., which share one writing
 * helper and keep no state. The application object must exist first, as it is the source of the
 * events and owns the listener.
 */
#include "foundation/startup/app_lifecycle_log.h"

#include <QApplication>
#include <QEvent>
#include <QLocale>
#include <QScreen>

#include "foundation/file_log/log_ex.h"

namespace kx {

namespace {

void record(const QString& text) {
    LogEx::writeToLog(text, LogEx::kDefaultLog, 1);
}

}  // namespace

// Call it once per application object: a second listener would write each event again. Without an
// application object it answers null and creates nothing.
AppLifecycleLog* AppLifecycleLog::install() {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) return nullptr;
    return new AppLifecycleLog(app);
}

AppLifecycleLog::AppLifecycleLog(QObject* parent) : QObject(parent) {
    auto* gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    // Set before the check below, so a console application gets the filter too, though it has no
    // windows or screens to connect.
    QCoreApplication::instance()->installEventFilter(this);
    if (!gui) return;
    connect(gui, &QGuiApplication::applicationStateChanged, this,
            &AppLifecycleLog::didChangeAppLifecycleState);
    // The handler's answer is dropped here: it records the closing but does not decide whether the
    // application quits.
    connect(gui, &QGuiApplication::lastWindowClosed, this, [this] { didRequestAppExit(); });
    // Screens already present send no screenAdded signal, so they are connected here and later
    // ones by the handler below.
    for (QScreen* screen : QGuiApplication::screens()) watchScreen(screen);
    connect(gui, &QGuiApplication::screenAdded, this, [this](QScreen* screen) {
        watchScreen(screen);
        didChangeMetrics();
    });
    connect(gui, &QGuiApplication::screenRemoved, this, [this] { didChangeMetrics(); });
}

// A removed screen needs no counterpart: Qt drops these connections when the QScreen or this
// listener is destroyed.
void AppLifecycleLog::watchScreen(QScreen* screen) {
    connect(screen, &QScreen::geometryChanged, this, [this] { didChangeMetrics(); });
    connect(screen, &QScreen::logicalDotsPerInchChanged, this, [this] { didChangeMetrics(); });
}

bool AppLifecycleLog::eventFilter(QObject* watched, QEvent* event) {
    // A filter on the application object sees the events of other objects in its thread too.
    // Without this test, a change also delivered to widgets would be logged once per widget.
    if (watched == QCoreApplication::instance()) {
        switch (event->type()) {
            case QEvent::LocaleChange:
                didChangeLocales(QLocale().uiLanguages());
                break;
            case QEvent::ApplicationFontChange:
                didChangeTextScaleFactor();
                break;
            case QEvent::ApplicationPaletteChange:
                didChangePlatformBrightness();
                break;
            default:
                break;
        }
    }
    // The base class answers false, so the event still reaches its receiver.
    return QObject::eventFilter(watched, event);
}

QString AppLifecycleLog::stateText(Qt::ApplicationState state) {
    switch (state) {
        case Qt::ApplicationActive:
            return QStringLiteral("resumed");
        case Qt::ApplicationInactive:
            return QStringLiteral("inactive");
        case Qt::ApplicationHidden:
            return QStringLiteral("hidden");
        case Qt::ApplicationSuspended:
            return QStringLiteral("paused");
    }
    // Reached only by a value outside the four above.
    return QStringLiteral("unknown");
}

void AppLifecycleLog::didChangeAppLifecycleState(Qt::ApplicationState state) {
    record(QStringLiteral("AppLifecycle didChangeAppLifecycleState:") + stateText(state));
}

void AppLifecycleLog::didChangeTextScaleFactor() {
    record(QStringLiteral("AppLifecycle didChangeTextScaleFactor"));
}

void AppLifecycleLog::didHaveMemoryPressure() {
    record(QStringLiteral("AppLifecycle didHaveMemoryPressure"));
}

bool AppLifecycleLog::didPopRoute() {
    record(QStringLiteral("AppLifecycle didPopRoute"));
    return false;
}

void AppLifecycleLog::didChangeAccessibilityFeatures() {
    record(QStringLiteral("AppLifecycle didChangeAccessibilityFeatures"));
}

// For example, "de-DE" and "de" are written as "[de-DE, de]", and an empty list as "[]".
void AppLifecycleLog::didChangeLocales(const QStringList& locales) {
    record(QStringLiteral("AppLifecycle didChangeLocales:[") + locales.join(QStringLiteral(", ")) +
           QLatin1Char(']'));
}

void AppLifecycleLog::didChangePlatformBrightness() {
    record(QStringLiteral("AppLifecycle didChangePlatformBrightness"));
}

void AppLifecycleLog::didPushRouteInformation(const QString& information) {
    record(QStringLiteral("AppLifecycle didPushRouteInformation:") + information);
}

bool AppLifecycleLog::didPushRoute(const QString& route) {
    record(QStringLiteral("AppLifecycle didPushRoute:") + route);
    return false;
}

void AppLifecycleLog::didChangeMetrics() {
    record(QStringLiteral("AppLifecycle didChangeMetrics"));
}

bool AppLifecycleLog::didRequestAppExit() {
    record(QStringLiteral("AppLifecycle didRequestAppExit"));
    return true;
}

}  // namespace kx
