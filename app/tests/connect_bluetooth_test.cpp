#include <QFile>
#include <nlohmann/json.hpp>

#include "app/tests/shell_fixture.h"
#include "device/bluetooth/blue_ble_device.h"
#include "device/bluetooth/blue_spp_device.h"
#include "device/bluetooth/bluetooth_stacks.h"
#include "device/config/tq_config_helper.h"
#include "device/config/tq_device_keys.h"
#include "device/device_errors.h"
#include "device/tests/fake_bluetooth_stacks.h"
#include "ui_kit/dialog/dialog_mixin.h"
#include "ui_kit/dialog/show_widget_dialog.h"
#include "ui_kit/l10n/tq_module.h"

namespace kx::test {
namespace {

const QString kService = QStringLiteral("0000FFE0-0000-1000-8000-00805F9B34FB");
const QString kWrite = QStringLiteral("0000FFE1-0000-1000-8000-00805F9B34FB");
const QString kNotify = QStringLiteral("0000FFE2-0000-1000-8000-00805F9B34FB");

// The screens offer the serial link only, so these drive the connect page with the Bluetooth
// types directly, on stacks that the test answers for.
class ConnectBluetooth : public ShellFixture {
protected:
    void SetUp() override {
        ShellFixture::SetUp();
        BluetoothStacks::setForTesting(&central, &classic);
        // The BLE engravers' service, as a downloaded configuration names it.
        DeviceSettingBean config = DeviceSettingBean::fromJson(nlohmann::ordered_json::object());
        BleServiceUuidBean entry;
        entry.serviceId = kService;
        entry.writeId = kWrite;
        entry.notifyId = kNotify;
        config.bleServiceUuidList = QList<BleServiceUuidBean>{entry};
        QFile file(cacheFilePath(TqConfigHelper::kConfigFileName));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray::fromStdString(config.toJson().dump()));
    }
    void TearDown() override {
        closeApp();
        BluetoothStacks::setForTesting(nullptr, nullptr);
        ShellFixture::TearDown();
    }

    // The connect page of the type in a dialog of the window, as the connect dialog holds it.
    ConnectDevice* openPage(DeviceConnectType type) {
        auto* page = new ConnectDevice(home(), type);
        route_ = DialogExtension::showWidgetDialog(home(), centeredDialogBox(page, QSize(320, 400)));
        route_->finishTransition();
        settle();
        return page;
    }
    void closePage() {
        route_->complete();
        route_->finishTransition();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // Presses the only device's button and waits for the transport to be asked.
    void press(ConnectDevice* page, const QStringList& calls, const QString& call) {
        FindDeviceInfoTile* tile = waitForTile(page);
        ASSERT_TRUE(tile);
        click(tile->button());
        ASSERT_TRUE(waitUntil([&] { return calls.contains(call); })) << call.toStdString();
    }
    void connectBle(ConnectDevice* page) {
        central.calls.clear();
        press(page, central.calls, "connect AA:BB");
        emit central.connected("AA:BB");
        emit central.servicesDiscovered("AA:BB", {{kService, {kWrite, kNotify}}});
        // The page hears of the connection on its next turn of the event loop.
        ASSERT_TRUE(waitUntil([&] { return deviceModel()->isConnected(); }));
        settle();
    }

    FakeCentral central;
    FakeClassic classic;
    DialogPageRoute* route_ = nullptr;
};

TEST_F(ConnectBluetooth, ABleEngraverBecomesTheCurrentDeviceAndIsForgottenWhenLost) {
    startApp();
    ConnectDevice* page = openPage(DeviceConnectType::blueBle);
    EXPECT_TRUE(qobject_cast<BlueBleDevice*>(page->device()));
    EXPECT_TRUE(central.calls.contains("scan Laser|"));
    emit central.scanResultsChanged(
        {BleScanResult{"Laser1", "AA:BB", "Laser1", {{2605, "\x0A\x0F"}}, {}, -40}});
    connectBle(page);

    // The page's transport is the device model's now, with the engraver's name and address.
    EXPECT_EQ(deviceModel()->blueBleDevice(), page->device());
    EXPECT_FALSE(deviceModel()->serialDevice());
    EXPECT_EQ(deviceModel()->nickName(), QStringLiteral("Laser1"));
    EXPECT_EQ(TqHelper::deviceName, QStringLiteral("Laser1"));
    EXPECT_EQ(TqDeviceKeys::lastConnectedDevice(), QStringLiteral("AA:BB"));
    // Its replies reach the status parser.
    emit central.valueNotified("AA:BB", kNotify.toLower(), "[FW:1.2.3,AudioHint:1]\n");
    ASSERT_TRUE(waitUntil([] { return TqHelper::firmwareVersion == QStringLiteral("1.2.3"); }));
    // The link only listens: a job is refused before it starts, and a command goes nowhere.
    EXPECT_THROW(deviceModel()->sendFile(QStringLiteral("job.nc"), {}).waitForFinished(), RException);
    const QFuture<void> command = deviceModel()->sendCommand(CommandType::QUERY_DEVICE_INFO);
    ASSERT_TRUE(waitUntil([&] { return command.isFinished(); }));

    // The user's disconnect tells nothing, but forgets the device and its bond.
    FindDeviceInfoTile* tile = waitForTile(page);
    ASSERT_TRUE(tile);
    EXPECT_EQ(tile->button()->text(), TQModule::disconnect());
    click(tile->button());
    EXPECT_FALSE(deviceModel()->isConnected());
    EXPECT_TRUE(central.calls.contains("disconnect AA:BB"));
    EXPECT_TRUE(central.calls.contains("unbond AA:BB"));
    EXPECT_FALSE(TqDeviceKeys::lastConnectedDevice());
    EXPECT_TRUE(toasts.isEmpty());

    // A link lost on its own is told while the page is open.
    connectBle(page);
    EXPECT_EQ(TqDeviceKeys::lastConnectedDevice(), QStringLiteral("AA:BB"));
    emit central.disconnected("AA:BB");
    EXPECT_FALSE(deviceModel()->isConnected());
    EXPECT_FALSE(TqDeviceKeys::lastConnectedDevice());
    EXPECT_EQ(toasts, QStringList({TQModule::disconnectBlueTip()}));
    closePage();
}

TEST_F(ConnectBluetooth, AClassicEngraverConnectsAndItsLossAfterThePageClosedIsQuiet) {
    startApp();
    ConnectDevice* page = openPage(DeviceConnectType::blueSpp);
    EXPECT_TRUE(qobject_cast<BlueSppDevice*>(page->device()));
    EXPECT_TRUE(classic.calls.contains("discover"));
    emit classic.discovered({"LaserM12-ABCDEF", "00:11", BlueDeviceType::classic, true});
    press(page, classic.calls, "open 00:11");
    classic.openOutputs << "00:11";
    emit classic.connectionOpened("00:11");
    ASSERT_TRUE(waitUntil([&] { return deviceModel()->isConnected(); }));
    settle();
    EXPECT_EQ(deviceModel()->blueSppDevice(), page->device());
    EXPECT_EQ(deviceModel()->nickName(), QStringLiteral("LaserM12-ABCDEF"));
    EXPECT_EQ(TqHelper::deviceName, QStringLiteral("LaserM12-ABCDEF"));
    EXPECT_EQ(TqDeviceKeys::lastConnectedDevice(), QStringLiteral("00:11"));
    emit classic.dataReceived("00:11", "[FW:2.0.1,AudioHint:0]\n");
    ASSERT_TRUE(waitUntil([] { return TqHelper::firmwareVersion == QStringLiteral("2.0.1"); }));

    // The transport outlives the page; a loss nobody asked for is noticed but not told.
    QPointer<DeviceMixin> transport(page->device());
    closePage();
    ASSERT_TRUE(transport);
    classic.openOutputs.clear();
    ASSERT_TRUE(waitUntil([&] { return !deviceModel()->isConnected(); }));
    EXPECT_TRUE(classic.calls.contains("close 00:11"));
    EXPECT_FALSE(TqDeviceKeys::lastConnectedDevice());
    EXPECT_TRUE(toasts.isEmpty());
}

}  // namespace
}  // namespace kx::test
