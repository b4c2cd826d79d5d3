// kx-bench-deps: kx_app
// Start-up to the first painted frame of the home page, against a bare Qt window shown the same way
// (maximised at the screen's size, offscreen). Each side is a fresh process of this program, so both
// pay for the process and the application object; ours also opens its settings store in a fresh
// folder, as a first start does. A side counts only when its window really painted.
#include <QApplication>
#include <QMainWindow>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <cstring>
#include <filesystem>
#include <memory>

#include "app/app_shell_host.h"
#include "app/app_startup.h"
#include "app/home_page.h"
#include "app/kestrix.h"
#include "app/main_page.h"
#include "app/my_app.h"
#include "bench/peer_programs.h"
#include "foundation/startup/global_application.h"
#include "foundation/startup/run_global_app.h"
#include "foundation/util/file_folders.h"

namespace {

constexpr int kNotPainted = 3;

// Ends the event loop with 0 at the first paint of the target or anything inside it: a page
// covered by opaque children gets no paint event of its own.
class FirstPaint : public QObject {
public:
    // Optionally the window is saved as a PNG when its first frame is painted, to compare frames.
    void watch(QWidget* target, const QString& grabTo = {}) {
        target_ = target;
        grabTo_ = grabTo;
        qApp->installEventFilter(this);
    }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && !done_ && target_) {
            auto* widget = qobject_cast<QWidget*>(watched);
            if (widget && (widget == target_ || target_->isAncestorOf(widget))) {
                done_ = true;
                QTimer::singleShot(0, qApp, [this] {
                    if (!grabTo_.isEmpty() && target_) target_->window()->grab().save(grabTo_);
                    QCoreApplication::exit(0);
                });
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QPointer<QWidget> target_;
    QString grabTo_;
    bool done_ = false;
};

void showMaximised(QWidget* window) {
    if (QScreen* screen = QGuiApplication::primaryScreen()) window->setGeometry(screen->availableGeometry());
    window->setWindowState(Qt::WindowMaximized);
}

int runShell(int argc, char** argv, const char* folder, const char* grabTo) {
    QCoreApplication::setApplicationName(QStringLiteral("kestrix"));
    kx::GlobalApplication app(argc, argv);
    kx::setFileDirectoryForTesting(QString::fromLocal8Bit(folder));
    FirstPaint firstPaint;
    // As in the program: the host outlives the window, which goes with the event loop.
    static kx::AppShellHost shellHost;
    kx::runGlobalApp(
        [&firstPaint, grabTo] {
            kx::AppStartup::installHooks();
            auto window = std::make_unique<kx::MyApp>(shellHost);
            firstPaint.watch(window->kestrix()->mainPage()->homePage(), QString::fromLocal8Bit(grabTo));
            showMaximised(window.get());
            return window;
        },
        kx::syncAction([] { kx::AppStartup::beforeRootView(); }), kx::syncAction([] {}));
    QTimer::singleShot(10000, &app, [] { QCoreApplication::exit(kNotPainted); });
    return app.exec();
}

int runBare(int argc, char** argv) {
    QApplication app(argc, argv);
    FirstPaint firstPaint;
    QMainWindow window;
    auto* central = new QWidget;
    firstPaint.watch(central);
    window.setCentralWidget(central);
    showMaximised(&window);
    window.show();
    QTimer::singleShot(10000, &app, [] { QCoreApplication::exit(kNotPainted); });
    return app.exec();
}

std::string self;

void BM_StartupToFirstFrame(benchmark::State& state) {
    const std::filesystem::path folder = kxbench::benchDir() / "files";
    auto painted = [](const char* side, int status) {
        if (status != 0) throw std::runtime_error(std::string(side) + " did not paint its first frame");
    };
    int oursStatus = 0;
    int bareStatus = 0;
    kxbench::Side ours{[&] {
                           oursStatus = kxbench::runProgram({self, "--child-shell", folder.string()});
                       },
                       [&] { painted("the home page", oursStatus); },
                       [&] {
                           std::filesystem::remove_all(folder);
                           std::filesystem::create_directories(folder);
                       }};
    kxbench::Side bare{[&] {
                           bareStatus = kxbench::runProgram({self, "--child-bare"});
                       },
                       [&] { painted("the bare window", bareStatus); }};
    const kxbench::Medians m = kxbench::compare(state, 11, ours, bare);
    if (m.ours > 0 && m.peer > 0) kxbench::reportRatio("shell-startup", m.ours / m.peer, "<= 1.5");
}
BENCHMARK(BM_StartupToFirstFrame)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // --child-shell <folder> [frame.png]
    if (argc >= 3 && std::strcmp(argv[1], "--child-shell") == 0)
        return runShell(1, argv, argv[2], argc >= 4 ? argv[3] : "");
    if (argc >= 2 && std::strcmp(argv[1], "--child-bare") == 0) return runBare(1, argv);
    self = std::filesystem::canonical("/proc/self/exe").string();
    return kxbench::runWithRatios(argc, argv);
}
