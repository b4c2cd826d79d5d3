#include <QTest>
#include <QThreadPool>
#include <QTimer>
#include <QWindow>
#include <cstdio>
#include <memory>

#include "app/app_shell_host.h"
#include "app/app_startup.h"
#include "app/desktop_window.h"
#include "app/home_page.h"
#include "app/kestrix.h"
#include "app/main_page.h"
#include "app/my_app.h"
#include "app/tests/design_flow_support.h"
#include "app/tests/parse_gate.h"
#include "foundation/config/global_config.h"
#include "foundation/startup/global_application.h"
#include "foundation/startup/run_global_app.h"
#include "foundation/util/file_folders.h"
#include "project/import/import_svg.h"
#include "test_support/wait_until.h"

// The program as its main() runs it, started by the program-end tests, which watch how it ends.
// Arguments: a file folder of its own and either a drawing, which the album answers with, or
// "--restore", which opens the design page over the project stored in that folder. The reading
// (the drawing's, or the stored project's) is held at the worker's gate while the window is closed
// and let go once the event loop has ended, so its continuation is still queued when the
// application object goes. Each step reached is printed on its own line.

namespace {

void step(const char* name) {
    std::printf("%s\n", name);
    std::fflush(stdout);
}

class ChildShellHost : public kx::AppShellHost {
public:
    QString drawing;
    QFuture<std::optional<kx::FilePickerResult>> pickAlbumFiles() override {
        return kx::test::picked(drawing);
    }
};

constexpr const char* kRestore = "--restore";

void closeDuringTheRead(kx::test::ParseGate& gate, bool restore) {
    auto* window = qobject_cast<kx::MyApp*>(kx::globalRootView());
    if (!kx::waitUntil([&] {
            window = qobject_cast<kx::MyApp*>(kx::globalRootView());
            return window && window->kestrix()->mainPage()->homePage()->isVisible();
        })) {
        step("no home page");
        QCoreApplication::exit(2);
        return;
    }
    kx::HomePage* home = window->kestrix()->mainPage()->homePage();
    QWidget* tile = restore ? home->creationTile() : home->albumTile();
    QTest::mouseClick(tile, Qt::LeftButton, {}, tile->rect().center());
    if (!kx::waitUntil([&] { return gate.arrived(); })) {
        step(restore ? "the stored project was never read" : "the drawing was never read");
        QCoreApplication::exit(3);
        return;
    }
    step("held");
    window->windowHandle()->close();
    step("closed");
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication::setApplicationName(QStringLiteral("kestrix"));
    kx::GlobalApplication app(argc, argv);
    if (app.arguments().size() < 3) return 64;
    kx::setFileDirectoryForTesting(app.arguments().at(1));
    static ChildShellHost shellHost;
    const bool restore = app.arguments().at(2) == QLatin1String(kRestore);
    if (!restore) shellHost.drawing = app.arguments().at(2);
    kx::test::ParseGate gate(restore ? "project" : kx::ImportSvg::kWorkName);
    kx::GlobalConfig::def();
    kx::runGlobalApp(
        [] {
            kx::AppStartup::installHooks();
            auto window = std::make_unique<kx::MyApp>(shellHost);
            kx::DesktopWindow::prepare(window.get());
            return window;
        },
        kx::syncAction([] { kx::AppStartup::beforeRootView(); }), kx::syncAction([] {}));
    QTimer::singleShot(0, &app, [&gate, restore] { closeDuringTheRead(gate, restore); });
    QObject::connect(&app, &QCoreApplication::aboutToQuit, [&gate] {
        // The reading ends after the loop: its answer is queued for an application that is going.
        gate.release();
        QThreadPool::globalInstance()->waitForDone();
        step("quit");
    });
    return app.exec();
}
