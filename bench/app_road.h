// The real program's window driven as a user drives it, for benches that measure a road through it
// in a child process: the window at a fixed size, the shell's album picker answering a given file,
// clicks on visible widgets and the pages and dialogs reached on the way.
#pragma once

#include <sys/resource.h>
#include <unistd.h>

#include <QEventLoop>
#include <QPromise>
#include <QTest>
#include <QTimer>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/app_shell_host.h"
#include "app/app_startup.h"
#include "app/connect_device.h"
#include "app/home_page.h"
#include "app/kestrix.h"
#include "app/main_page.h"
#include "app/my_app.h"
#include "bench/under_xvfb.h"
#include "design/workspace/kx_creation_page.h"
#include "device/device_model.h"
#include "device/ui/find_device_info_tile.h"
#include "foundation/nav/navigator.h"
#include "foundation/startup/run_global_app.h"
#include "test_support/wait_until.h"
#include "ui_kit/dialog/dialog_buttons.h"
#include "ui_kit/dialog/dialog_host.h"
#include "ui_kit/dialog/dialog_page_route.h"

namespace kxbench {

// The album picker answers the file set here, as the system's picker would.
class BenchShellHost : public kx::AppShellHost {
public:
    QString picture;
    QFuture<std::optional<kx::FilePickerResult>> pickAlbumFiles() override {
        QPromise<std::optional<kx::FilePickerResult>> promise;
        promise.start();
        promise.addResult(
            std::optional<kx::FilePickerResult>(kx::FilePickerResult{picture, QStringLiteral("pic.png")}));
        promise.finish();
        return promise.future();
    }
};

inline double cpuSeconds() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// The event loop runs as the program's own does, untouched, for the given wall time.
inline void runFor(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

inline void click(QWidget* widget) {
    if (!widget) throw std::runtime_error("nothing to click");
    QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
}

inline void need(bool condition, const char* what) {
    if (!condition) throw std::runtime_error(what);
}

// The window startWindow made; null until start-up has run on the event loop.
inline kx::MyApp*& shownWindow() {
    static kx::MyApp* shown = nullptr;
    return shown;
}

// Starts the program's window at 1280 x 800 in the top-left corner, on the event loop: shownWindow()
// answers it once made (the caller waits for it to show).
inline void startWindow(kx::AppShellHost& shellHost) {
    kx::runGlobalApp(
        [&shellHost] {
            kx::AppStartup::installHooks();
            auto window = std::make_unique<kx::MyApp>(shellHost);
            window->setFixedSize(1280, 800);
            window->move(0, 0);
            shownWindow() = window.get();
            return window;
        },
        kx::syncAction([] { kx::AppStartup::beforeRootView(); }), kx::syncAction([] {}));
}

// In the child: the window started and, once it shows, `road` walked on it on the event loop. A road
// that throws ends the child with status 4, its reason on the standard error after `bench`; the
// figures written so far are flushed either way. `endAtOnce` ends the process without tearing
// anything down, for a road that leaves work running that needs no orderly end.
inline int walkRoad(kx::AppShellHost& shellHost, const char* bench, std::ofstream& results,
                    const std::function<void(kx::MyApp&)>& road, bool endAtOnce = false) {
    startWindow(shellHost);
    int status = 0;
    QTimer::singleShot(0, QCoreApplication::instance(), [&] {
        try {
            kx::MyApp* shown = shownWindow();
            need(shown && kx::waitUntil([&] { return shown->isVisible(); }), "no window");
            road(*shown);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "%s: %s\n", bench, e.what());
            status = 4;
        }
        results.flush();
        if (endAtOnce) std::_Exit(status);
        QCoreApplication::exit(status);
    });
    QCoreApplication::exec();
    return status;
}

// The pages and dialogs of the window a road goes through.
struct AppPages {
    kx::MyApp& window;

    kx::DeviceModel* deviceModel() const { return window.kestrix()->mainPage()->deviceModel().get(); }

    kx::HomePage* home() const { return window.kestrix()->mainPage()->homePage(); }
    kx::DialogHost* dialogs() const { return kx::DialogHost::of(&window); }
    kx::KXCreationPage* page() const {
        kx::Navigator* nav = window.kestrix()->navigator();
        return nav->depth() == 2 ? qobject_cast<kx::KXCreationPage*>(nav->topRoute()->page()) : nullptr;
    }
    template <class T>
    T* topDialogPage() const {
        if (!dialogs()->hasOpenDialog()) return nullptr;
        kx::DialogPageRoute* route = dialogs()->topRoute();
        if (auto* page = qobject_cast<T*>(route->page())) return page;
        return route->findChild<T*>();
    }

    // From the home page's connect screen to the first engraver it lists.
    void connectFirstEngraver() const {
        click(home()->labelButton());
        need(kx::waitUntil([&] { return topDialogPage<kx::ConnectDevice>() != nullptr; }),
             "no connect screen");
        dialogs()->topRoute()->finishTransition();
        auto* screen = topDialogPage<kx::ConnectDevice>();
        // The screen makes its list anew as scans start and end: a tile is good only until the
        // event loop runs again.
        need(kx::waitUntil([&] { return !screen->tiles().isEmpty(); }), "no engraver listed");
        click(screen->tiles().first()->button());
        need(kx::waitUntil([&] { return deviceModel() && deviceModel()->isConnected(); }), "not connected");
        click(screen->findChild<kx::ConfirmButton*>());
        need(kx::waitUntil([&] { return !dialogs()->hasOpenDialog() && !dialogs()->isVisible(); }),
             "the connect screen stayed");
    }
};

}  // namespace kxbench
