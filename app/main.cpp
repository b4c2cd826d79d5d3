#include <QScreen>
#include <QTimer>
#include <memory>

#include "app/app_window.h"
#include "app/plugin_host.h"
#include "foundation/startup/global_application.h"
#include "foundation/startup/run_global_app.h"

int main(int argc, char** argv) {
    // The per-user data folder is named after the application.
    QCoreApplication::setApplicationName(QStringLiteral("kestrix"));
    kx::GlobalApplication app(argc, argv);
    kx::runGlobalApp(
        [] {
            auto window = std::make_unique<kx::AppWindow>();
            // Without a window manager a maximise request is ignored; start at the screen's size.
            if (QScreen* screen = QGuiApplication::primaryScreen())
                window->setGeometry(screen->availableGeometry());
            window->setWindowState(Qt::WindowMaximized);
            return window;
        },
        kx::syncAction([] {}), kx::syncAction([] {}));
    // The runner registers its plug-ins once the start-up frame has run, so their log lines reach "l.log".
    QTimer::singleShot(0, &app, [&app] { kx::loadDesktopPlugins(&app); });
    return app.exec();
}
