#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>
#include <memory>

#include "app/app_shell_host.h"
#include "app/app_startup.h"
#include "app/connect_device.h"
#include "app/engraver_port.h"
#include "app/factory_app.h"
#include "app/home_page.h"
#include "app/kestrix.h"
#include "app/main_page.h"
#include "app/my_app.h"
#include "app/s.h"
#include "design/engrave/engrave_session.h"
#include "device/device_model.h"
#include "device/device_timings.h"
#include "device/pty_serial_backend.h"
#include "device/tests/tq_status_fixture.h"
#include "device/tq_helper.h"
#include "device/ui/find_device_info_tile.h"
#include "foundation/config/global_config.h"
#include "foundation/nav/navigator.h"
#include "foundation/store/core_keys.h"
#include "foundation/store/qvs_box.h"
#include "foundation/store/qvs_ex.h"
#include "foundation/util/file_folders.h"
#include "test_support/wait_until.h"
#include "tools/engraver-sim/engraver_simulator.h"
#include "ui_kit/dialog/dialog_buttons.h"
#include "ui_kit/dialog/dialog_host.h"
#include "ui_kit/dialog/dialog_page_route.h"
#include "ui_kit/l10n/intl_lookup.h"
#include "ui_kit/l10n/localizations.h"
#include "ui_kit/l10n/tq_module.h"
#include "ui_kit/widget_ex/view_helpers.h"

namespace kx::test {

// Stands in for the design page in the shell's own tests: says what it was opened with, and
// keeps the route record as the design page does, so the back action closes it.
class PlaceholderCreationPage : public QWidget {
public:
    explicit PlaceholderCreationPage(CreationRequest request) : request_(std::move(request)) {
        setObjectName(QStringLiteral("creationPage"));
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        AppBarOptions options;
        options.title = TQModule::creation();
        options.centerTitle = true;
        // Built before the page is pushed, so the back button is asked for here.
        if (GlobalConfig::def().appBarLeadingBuilder)
            options.leading = GlobalConfig::def().appBarLeadingBuilder(this, this);
        column->addWidget(GlobalConfig::def().appBarBuilder(this, this, options));
        auto* content = new QLabel(this);
        content->setObjectName(QStringLiteral("creationContent"));
        content->setAlignment(Qt::AlignCenter);
        column->addWidget(content, 1);
        content->setText(describe());
    }

protected:
    void showEvent(QShowEvent* event) override {
        QWidget::showEvent(event);
        qvsPut(QString::fromLatin1(CoreKeys::kCurrentRoute), QStringLiteral("creation"));
    }

private:
    QString describe() const {
        if (request_.material && request_.material->englishName) return *request_.material->englishName;
        QStringList names;
        for (const QString& path : request_.filePaths) names.append(QFileInfo(path).fileName());
        return names.join(QLatin1Char('\n'));
    }

    CreationRequest request_;
};

// The program's shell host with what a test watches: each design page asked for is recorded, the
// design page is a placeholder unless `designPages` is set, and `albumPicker`, when set, answers
// the album's file dialog.
class TestShellHost : public AppShellHost {
public:
    bool designPages = false;
    std::vector<CreationRequest> creations;
    std::function<QFuture<std::optional<FilePickerResult>>()> albumPicker;

    QWidget* creationPage(const CreationRequest& request) override {
        creations.push_back(request);
        if (designPages) return AppShellHost::creationPage(request);
        return new PlaceholderCreationPage(request);
    }
    QFuture<std::optional<FilePickerResult>> pickAlbumFiles() override {
        return albumPicker ? albumPicker() : AppShellHost::pickAlbumFiles();
    }
};

// The real root view in a file folder of its own, at a fixed window size, with transitions that
// end at once. Toasts and the exit are recorded instead of shown or done.
class ShellFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder_.isValid());
        previousFolder_ = fileDirectory();
        setFileDirectoryForTesting(folder_.path());
        initQvs();
        IntlLookup::resetForTesting();
        AppLocalizations::instance().resetForTesting();
        S::mergeIntl();
        ViewMetrics::setScreenSizeSource([] { return QSizeF(1280, 800); });
        ViewMetrics::setPlatformLocaleSource([this] { return platformLocale; });
        savedToast_ = HomePage::toastHook();
        savedExit_ = Kestrix::exitHook();
        HomePage::toastHook() = [this](const QString& text) { toasts << text; };
        Kestrix::exitHook() = [this](int code) { exits << code; };
        test::TqStatusFixture::reset();
        PtySerialBackend::removeAllPorts();
        EngraverPort::clear();
        DeviceTimings fast;
        // Ten checks, ten seconds: on a busy machine under the sanitizers the simulated engraver's
        // greeting took over the one second of shorter checks, and the connection failed.
        fast.handshakeCheckMs = 1000;
        fast.connectFailPauseMs = 50;
        fast.scanDurationMs = 300;
        fast.portWatchMs = 50;
        fast.vibrateResetDelayMs = 50;
        // No window test makes the engraver fall silent; a starved test process, which on a busy
        // machine under the sanitizers misses the engraver's answers for seconds, is no silent
        // engraver either.
        fast.jobSilenceTimeoutMs = kWaitLimitMs;
        DeviceTimings::current() = fast;
    }

    void TearDown() override {
        closeApp();
        sim.reset();
        HomePage::toastHook() = savedToast_;
        Kestrix::exitHook() = savedExit_;
        FactoryApp::myapp().updateLocale = {};
        EngraverPort::clear();
        PtySerialBackend::removeAllPorts();
        DeviceTimings::current() = DeviceTimings{};
        ViewMetrics::setScreenSizeSource({});
        ViewMetrics::setPlatformLocaleSource({});
        QvsBox::instance().close();
        setFileDirectoryForTesting(previousFolder_);
    }

    MyApp* startApp(QSize size = {1280, 800}) {
        app = std::make_unique<MyApp>(shellHost);
        app->resize(size);
        navigator()->setTransitionDuration(0);
        app->show();
        EXPECT_TRUE(waitUntil([&] { return home()->isVisible(); }));
        settle();
        return app.get();
    }

    // Lets pending layouts and deferred work run, so widgets stand where they are drawn.
    static void settle() {
        for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    }

    void closeApp() {
        if (!app) return;
        app.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    HomePage* home() const { return app->kestrix()->mainPage()->homePage(); }
    Navigator* navigator() const { return app->kestrix()->navigator(); }
    DeviceModel* deviceModel() const { return app->kestrix()->mainPage()->deviceModel().get(); }
    DialogHost* dialogs() const { return DialogHost::of(app.get()); }
    QString route() const { return coreKeys().currentRoute(); }

    // The dialog on top once its way in has ended; null when none opens.
    DialogPageRoute* waitForDialog(int count = 1) {
        if (!waitUntil([&] { return dialogs()->openDialogCount() == count; })) return nullptr;
        DialogPageRoute* route = dialogs()->topRoute();
        route->finishTransition();
        return route;
    }

    static void click(QWidget* widget) {
        ASSERT_TRUE(widget);
        QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
    }

    void pressBack() { QTest::keyClick(app.get(), Qt::Key_Escape); }

    // A simulated engraver whose port the shell lists, as with --engraver-port.
    void startSim(sim::SimOptions options = {}) {
        sim = std::make_unique<sim::EngraverSimulator>(std::move(options));
        std::string error;
        ASSERT_TRUE(sim->start(&error)) << error;
        ASSERT_TRUE(EngraverPort::use(QString::fromStdString(sim->portPath())));
    }

    // The connect screen opened from the device card's label.
    ConnectDevice* openConnect() {
        const int before = dialogs()->openDialogCount();
        click(home()->labelButton());
        DialogPageRoute* route = waitForDialog(before + 1);
        return route ? route->page()->findChild<ConnectDevice*>() : nullptr;
    }

    // The screen makes its list anew whenever a scan starts or ends, so a tile is good only until
    // the event loop runs again: find it right before using it.
    static FindDeviceInfoTile* waitForTile(ConnectDevice* page) {
        if (!waitUntil([&] { return !page->tiles().isEmpty(); })) return nullptr;
        return page->tiles().first();
    }

    // Presses the button of the engraver the screen lists at this moment.
    static void pressListedDevice(ConnectDevice* page) {
        FindDeviceInfoTile* tile = waitForTile(page);
        ASSERT_TRUE(tile);
        click(tile->button());
    }

    // Closes the connect screen through its back arrow, the only way out.
    void closeConnect(ConnectDevice* page) {
        click(page->findChild<ConfirmButton*>());
        ASSERT_TRUE(waitUntil([&] { return !dialogs()->hasOpenDialog(); }));
        // Its way out has played once the host hides.
        ASSERT_TRUE(waitUntil([&] { return !dialogs()->isVisible(); }));
    }

    // The whole connection as a user makes it: open the screen, press the engraver's button.
    void connectThroughScreen(sim::SimOptions options = {}) {
        startSim(std::move(options));
        ConnectDevice* page = openConnect();
        ASSERT_TRUE(page);
        ASSERT_NO_FATAL_FAILURE(pressListedDevice(page));
        ASSERT_TRUE(waitUntil([&] { return deviceModel()->isConnected(); }));
        closeConnect(page);
    }

    // Keeps the picture under KX_SCREENSHOT_DIR when set, for a person to look at.
    static QImage keep(QWidget* widget, const QString& name) {
        const QImage shot = widget->grab().toImage();
        const QString dir = qEnvironmentVariable("KX_SCREENSHOT_DIR");
        if (!dir.isEmpty()) {
            QDir().mkpath(dir);
            shot.save(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
        }
        return shot;
    }

    // The design page's engraving phase now.
    EngraveType phase() { return shellHost.engraveSession().phase(); }

    QLocale platformLocale{QStringLiteral("zh_CN")};
    // Declared before the window, which borrows it.
    TestShellHost shellHost;
    std::vector<CreationRequest>& creations = shellHost.creations;
    std::unique_ptr<MyApp> app;
    QStringList toasts;
    QList<int> exits;
    std::unique_ptr<sim::EngraverSimulator> sim;

private:
    QTemporaryDir folder_;
    QString previousFolder_;
    std::function<void(const QString&)> savedToast_;
    std::function<void(int)> savedExit_;
};

}  // namespace kx::test
