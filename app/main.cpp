#include <QScreen>
#include <memory>

#include "app/app_window.h"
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
    return app.exec();
}
