#include "foundation/startup/run_global_app.h"

#include <QApplication>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include "foundation/config/share_app_log_hook.h"
#include "foundation/file_log/log_ex.h"
#include "foundation/log/l.h"
#include "foundation/log/l_time.h"
#include "foundation/log_share/share_app_log.h"
#include "foundation/startup/app_lifecycle_log.h"
#include "foundation/startup/compliance.h"
#include "foundation/startup/error_capture.h"
#include "foundation/startup/kestrix_core.h"
#include "foundation/store/qvs_ex.h"
#include "foundation/util/file_string_pub_ex.h"
#include "foundation/util/image_ex.h"

namespace kx {

namespace {

std::unique_ptr<QWidget>& rootSlot() {
    static std::unique_ptr<QWidget> root;
    return root;
}

void defaultStartupFailure(const QString& errorLogPath) {
    const QString text =
        QStringLiteral(
            "启动失败，错误已记录在：\n%1\n\nKestrix could not start. The error is recorded in:\n%1")
            .arg(errorLogPath);
    const QString platform = QGuiApplication::platformName();
    // Nobody could answer a box on a platform without a screen.
    if (qobject_cast<QApplication*>(QCoreApplication::instance()) && platform != QLatin1String("offscreen") &&
        platform != QLatin1String("minimal")) {
        QMessageBox::critical(nullptr, QStringLiteral("Kestrix"), text);
    } else {
        consolePrint(text);
    }
    QCoreApplication::exit(1);
}

// Qt fills its font database when a text is first measured: fontconfig then reads its settings
// and the cache of every installed font, which took the UI thread most of ten milliseconds before
// the first frame. Done on a worker while the store opens and the root view is built, the UI
// thread finds it ready. The database goes with the application object, so the end of the event
// loop waits for the worker.
void warmFontDatabase(QCoreApplication* app) {
    static QFuture<void> warming;
    if (warming.isValid() || !qobject_cast<QGuiApplication*>(app)) return;
    warming = QtConcurrent::run([] { QFontDatabase::families(); });
    QObject::connect(app, &QCoreApplication::aboutToQuit, [] { warming.waitForFinished(); });
}

StartupFailureHandler& failureSlot() {
    static StartupFailureHandler handler = defaultStartupFailure;
    return handler;
}

// One start-up run. Each step runs inside the guarded scope; a step's failure records the error
// and, before the root view is shown, ends the run through the failure handler.
class StartupRun : public std::enable_shared_from_this<StartupRun> {
public:
    StartupRun(RootViewBuilder root, StartupAction before, StartupAction after)
        : root_(std::move(root)), before_(std::move(before)), after_(std::move(after)) {}

    void start() {
        auto self = shared_from_this();
        if (!step([&] { prepare(); })) return;
        awaitAction(before_, [self] {
            if (!self->step([&] { self->showRoot(); })) return;
            self->awaitAction(self->after_, [self] {
                self->step([] {
                    LogEx::writeToLog(QStringLiteral("启动完成:") + LTime::def().time(), LogEx::kDefaultLog,
                                      3);
                });
            });
        });
    }

private:
    void prepare() {
        initQvs();
        LogEx::writeToLog(QStringLiteral("开始启动[main]:/"), LogEx::kDefaultLog, 3);
        initKestrixCore();
        AppLifecycleLog::install();
        initDebugLastInfo();
    }

    void showRoot() {
        std::unique_ptr<QWidget> view = root_ ? root_() : nullptr;
        if (!view) throw std::runtime_error("no root view");
        if (!view->isVisible()) view->show();
        rootSlot() = std::move(view);
        rootShown_ = true;
        // The root goes with the event loop: left to static destruction after the application
        // object, the window would crash the program on its way out.
        QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit,
                         [shown = QPointer<QWidget>(rootSlot().get())] {
                             if (shown && rootSlot().get() == shown) rootSlot().reset();
                         });
    }

    bool step(const std::function<void()>& function) {
        try {
            function();
            return true;
        } catch (...) {
            fail(std::current_exception());
            return false;
        }
    }

    void fail(const std::exception_ptr& error) {
        handleUncaughtError(error);
        if (rootShown_) return;
        if (const StartupFailureHandler& handler = failureSlot()) {
            handler(FileStringPubEx::filePathOf(LogEx::kErrorLog, LogEx::kLogFolder));
        }
    }

    // Runs the action and continues with next on the UI thread once its future has finished.
    void awaitAction(const StartupAction& action, std::function<void()> next) {
        QFuture<void> future;
        if (!step([&] { future = action ? action() : QtFuture::makeReadyFuture(); })) return;
        auto self = shared_from_this();
        QObject* context = QCoreApplication::instance();
        future.then(context, [next] { next(); }).onFailed(context, [self] {
            self->fail(std::current_exception());
        });
    }

    RootViewBuilder root_;
    StartupAction before_;
    StartupAction after_;
    bool rootShown_ = false;
};

}  // namespace

StartupAction syncAction(std::function<void()> action) {
    return [action = std::move(action)]() {
        if (action) action();
        return QtFuture::makeReadyFuture();
    };
}

void setStartupFailureHandler(StartupFailureHandler handler) {
    failureSlot() = std::move(handler);
}

QWidget* globalRootView() {
    return rootSlot().get();
}

void runGlobalApp(RootViewBuilder rootView, StartupAction before, StartupAction after) {
    LTime::def().tick();
    setShareAppLog([](QWidget*, const QString&) { shareAppLog(); });
    installFrameworkErrorHook();
    installTerminateHandler();
    installImageReaderAllocationLimit();
    auto run = std::make_shared<StartupRun>(std::move(rootView), std::move(before), std::move(after));
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) {
        // Without an application object there is no event loop to start on.
        handleUncaughtError(
            std::make_exception_ptr(std::logic_error("runGlobalApp needs the application object")));
        return;
    }
    warmFontDatabase(app);
    QTimer::singleShot(0, app, [run] { run->start(); });
}

}  // namespace kx
