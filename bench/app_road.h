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
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/app_shell_host.h"
#include "app/app_startup.h"
#include "app/home_page.h"
#include "app/kestrix.h"
#include "app/main_page.h"
#include "app/my_app.h"
#include "bench/under_xvfb.h"
#include "design/workspace/kx_creation_page.h"
#include "foundation/nav/navigator.h"
#include "foundation/startup/run_global_app.h"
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

// The pages and dialogs of the window a road goes through.
struct AppPages {
    kx::MyApp& window;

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
};

}  // namespace kxbench
