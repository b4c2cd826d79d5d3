#include <QProcessEnvironment>
#include <QTimer>
#include <memory>

#include "app/app_shell_host.h"
#include "app/app_startup.h"
#include "app/desktop_window.h"
#include "app/engraver_port.h"
#include "app/my_app.h"
#include "app/plugin_host.h"
#include "foundation/config/global_config.h"
#include "foundation/startup/global_application.h"
#include "foundation/startup/run_global_app.h"

int main(int argc, char** argv) {
    // The per-user data folder is named after the application.
    QCoreApplication::setApplicationName(QStringLiteral("kestrix"));
    kx::GlobalApplication app(argc, argv);
    // Without hardware: a simulated engraver's port, given by path.
    if (const auto port =
            kx::EngraverPort::fromArguments(app.arguments(), QProcessEnvironment::systemEnvironment()))
        kx::EngraverPort::use(*port);
    kx::GlobalConfig::def();
    // Outlives the window, which goes with the event loop.
    static kx::AppShellHost shellHost;
    kx::runGlobalApp(
        [] {
            kx::AppStartup::installHooks();
            auto window = std::make_unique<kx::MyApp>(shellHost);
            kx::DesktopWindow::prepare(window.get());
            return window;
        },
        kx::syncAction([] { kx::AppStartup::beforeRootView(); }), kx::syncAction([] {}));
    // The runner registers its plug-ins once the start-up frame has run, so their log lines reach "l.log".
    QTimer::singleShot(0, &app, [&app] { kx::loadDesktopPlugins(&app); });
    return app.exec();
}
