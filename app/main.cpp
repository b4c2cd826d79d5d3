#include <QScreen>
#include <QTimer>
#include <memory>

#include "app/app_window.h"
#include "app/plugin_host.h"
#include "foundation/config/global_app.h"
#include "foundation/startup/global_application.h"
#include "foundation/startup/run_global_app.h"
#include "foundation/viewmodel/view_model_scope.h"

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
            // Toasts, notifications and the loading overlay live over this window, and its widgets
            // find the process-wide view models through it.
            kx::GlobalApp::attach(window.get());
            kx::ViewModelWidgetEx::wrapGlobalViewModelProvider(window.get());
            return window;
        },
        kx::syncAction([] {}), kx::syncAction([] {}));
    // The runner registers its plug-ins once the start-up frame has run, so their log lines reach "l.log".
    QTimer::singleShot(0, &app, [&app] { kx::loadDesktopPlugins(&app); });
    return app.exec();
}
