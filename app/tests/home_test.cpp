#include <QFile>
#include <QPromise>
#include <QTemporaryDir>
#include <QToolButton>

#include "app/local_materials_page.h"
#include "app/serial_driver_check.h"
#include "app/settings/settings.h"
#include "app/tests/shell_fixture.h"
#include "device/serial_device.h"
#include "foundation/file_log/log_ex.h"
#include "ui_kit/l10n/tq_module.h"

namespace kx::test {
namespace {

using Home = ShellFixture;

// The settings screen rebuilds its page as it shows; the arrow is the one on screen.
void closeSettings(QWidget* dialogPage) {
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    QToolButton* back = nullptr;
    for (QToolButton* button : dialogPage->findChildren<QToolButton*>(QStringLiteral("back")))
        if (button->isVisible()) back = button;
    ASSERT_TRUE(back);
    QTest::mouseClick(back, Qt::LeftButton);
}

QFuture<std::optional<FilePickerResult>> answer(std::optional<FilePickerResult> result) {
    QPromise<std::optional<FilePickerResult>> promise;
    promise.start();
    promise.addResult(std::move(result));
    promise.finish();
    return promise.future();
}

TEST_F(Home, EachEntryOpensTheDesignPageWithItsContent) {
    startApp();
    click(home()->creationTile());
    ASSERT_TRUE(waitUntil([&] { return navigator()->depth() == 2; }));
    ASSERT_EQ(creations.size(), 1u);
    EXPECT_TRUE(creations[0].filePaths.isEmpty());
    EXPECT_FALSE(creations[0].material);
    navigator()->pop();

    // The album with a cancelled dialog leaves the home page as it is.
    shellHost.albumPicker = [] { return answer(std::nullopt); };
    click(home()->albumTile());
    QCoreApplication::processEvents();
    EXPECT_EQ(navigator()->depth(), 1);
    EXPECT_EQ(creations.size(), 1u);

    shellHost.albumPicker = [] {
        return answer(FilePickerResult{QStringLiteral("/pictures/cat.svg"), QStringLiteral("cat.svg")});
    };
    click(home()->albumTile());
    ASSERT_TRUE(waitUntil([&] { return navigator()->depth() == 2; }));
    ASSERT_EQ(creations.size(), 2u);
    EXPECT_EQ(creations[1].filePaths, QStringList{QStringLiteral("/pictures/cat.svg")});
    navigator()->pop();

    // A material page closed without a choice opens nothing; a chosen material opens the design page.
    click(home()->materialTile());
    ASSERT_TRUE(waitUntil([&] { return navigator()->depth() == 2; }));
    navigator()->pop();
    QCoreApplication::processEvents();
    EXPECT_EQ(creations.size(), 2u);

    click(home()->materialTile());
    ASSERT_TRUE(waitUntil([&] { return navigator()->depth() == 2; }));
    auto* materials = qobject_cast<LocalMaterialsPage*>(navigator()->topRoute()->page());
    ASSERT_TRUE(materials);
    ASSERT_TRUE(waitUntil([&] { return materials->tileOf(15) != nullptr; }));
    click(materials->tileOf(15)->parentWidget());
    click(materials->confirmButton());
    ASSERT_TRUE(waitUntil([&] { return creations.size() == 3u; }));
    ASSERT_TRUE(creations[2].material);
    EXPECT_EQ(creations[2].material->id, 15);
    EXPECT_EQ(navigator()->depth(), 2);
}

TEST_F(Home, TheDeviceCardOpensTheConnectAndSettingsDialogs) {
    startApp();
    // The avatar opens the connect dialog and leaves the route record as it was.
    click(home()->avatarButton());
    DialogPageRoute* dialog = waitForDialog();
    ASSERT_TRUE(dialog);
    auto* page = dialog->page()->findChild<ConnectDevice*>();
    ASSERT_TRUE(page);
    EXPECT_EQ(route(), QStringLiteral("home"));
    closeConnect(page);
    // Once the dialog has gone the page is active again.
    EXPECT_EQ(route(), QStringLiteral("home"));

    page = openConnect();
    ASSERT_TRUE(page);
    EXPECT_EQ(route(), QStringLiteral("connect"));
    closeConnect(page);

    click(home()->settingsButton());
    dialog = waitForDialog();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(route(), QStringLiteral("settings"));
    auto* settings = dialog->page()->findChild<Settings*>();
    ASSERT_TRUE(settings);
    // 800 high: the settings box takes half of the window's height.
    EXPECT_EQ(settings->height(), 400);
    dialog->maybePop();
    EXPECT_TRUE(dialogs()->hasOpenDialog());
    closeSettings(dialog->page());
    ASSERT_TRUE(waitUntil([&] { return !dialogs()->hasOpenDialog(); }));
}

// Every activation of the page (after each dialog over it) used to add one more listener to the
// serial link, so each change was heard, logged and rebuilt once per activation.
TEST_F(Home, KeepsOneSerialStateSubscriptionAndWarnsOncePerDisconnection) {
    startApp();
    connectThroughScreen();
    SerialDevice* transport = deviceModel()->serialDevice();
    ASSERT_TRUE(transport);
    // The nick name, else the port.
    EXPECT_EQ(home()->deviceLabelText(),
              deviceModel()->nickName().value_or(deviceModel()->deviceInfo()->name()));
    const int listeners = transport->connectedStream.listenerCount();
    for (int i = 0; i < 3; ++i) {
        click(home()->settingsButton());
        DialogPageRoute* dialog = waitForDialog();
        ASSERT_TRUE(dialog);
        closeSettings(dialog->page());
        ASSERT_TRUE(waitUntil([&] { return !dialogs()->hasOpenDialog(); }));
        ASSERT_EQ(route(), QStringLiteral("home"));
    }
    EXPECT_EQ(transport->connectedStream.listenerCount(), listeners);
    EXPECT_TRUE(toasts.isEmpty());

    sim->unplug();
    ASSERT_TRUE(waitUntil([&] { return !deviceModel()->isConnected(); }));
    ASSERT_TRUE(waitUntil([&] { return !toasts.isEmpty(); }));
    QCoreApplication::processEvents();
    EXPECT_EQ(toasts, QStringList{TQModule::disconnectSerialTip()});
    EXPECT_EQ(home()->deviceLabelText(), TQModule::clickConnectDeviceLabel());
}

class DriverCheck : public Home {
protected:
    // A stand-in installer that ends with the given code.
    QString installer(int exitCode) {
        const QString path = dir.filePath(QStringLiteral("setup-%1.sh").arg(exitCode));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray("#!/bin/sh\n[ \"$1\" = /S ] || exit 9\nexit ") + QByteArray::number(exitCode) +
                   "\n");
        file.close();
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return path;
    }
    QString bleLog() const {
        QFile file(QDir(fileDirectory()).filePath(QStringLiteral("log/ble.log")));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }
    QTemporaryDir dir;
};

TEST_F(DriverCheck, InstallsOnlyWhenTheDriverIsMissingAndReportsTheOutcome) {
    QObject owner;
    QStringList notices;
    auto toast = [&](const QString& text) { notices << text; };

    // The driver is there: nothing is run or shown.
    SerialDriverCheck::run(&owner, {dir.path(), installer(0)}, toast);
    QCoreApplication::processEvents();
    EXPECT_TRUE(notices.isEmpty());

    const QString missing = dir.filePath(QStringLiteral("no-driver"));
    SerialDriverCheck::run(&owner, {missing, installer(1)}, toast);
    ASSERT_TRUE(waitUntil([&] { return bleLog().contains(QStringLiteral("CH340驱动安装失败.")); }));
    EXPECT_EQ(notices, QStringList{TQModule::missingCh340()});

    notices.clear();
    SerialDriverCheck::run(&owner, {missing, installer(0)}, toast);
    ASSERT_TRUE(waitUntil([&] { return notices.size() == 2; }));
    EXPECT_EQ(notices, (QStringList{TQModule::missingCh340(), TQModule::installCh340()}));
}

}  // namespace
}  // namespace kx::test
