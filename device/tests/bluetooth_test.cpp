/*
 * Tests the Bluetooth side without hardware: the rules that pick and name engravers, then the
 * classic and low-energy devices on fake stacks. A device test calls the device, plays the
 * system's part by emitting the fake stack's signals, and checks the device's state, its streams
 * and the calls the stack recorded. The order of the emitted signals is the connection sequence
 * under test. Where a result arrives later through the event loop, the test waits with waitUntil
 * instead of checking at once.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <nlohmann/json.hpp>

#include "device/bluetooth/blue_ble_device.h"
#include "device/bluetooth/blue_filters.h"
#include "device/bluetooth/blue_spp_device.h"
#include "device/config/tq_config_helper.h"
#include "device/config/tq_device_keys.h"
#include "device/device_errors.h"
#include "device/tests/fake_bluetooth_stacks.h"
#include "device/tests/store_fixture.h"
#include "test_support/wait_until.h"

using namespace kx;

namespace {

using test::FakeCentral;
using test::FakeClassic;

// The defaults describe a classic, already bonded device, so a test spells out only what differs.
BlueClassicResult classic(const QString& name, const QString& address,
                          BlueDeviceType type = BlueDeviceType::classic, bool bonded = true) {
    return BlueClassicResult{name, address, type, bonded};
}

// A name passes with exactly 15 characters and "Laser" anywhere in it, in that case, on a purely
// classic device. "LaserM12-ABCDEF" has 15; the variants with 14 and 16 fail, and
// "ABCDEFGHIJLaser" shows that the word need not come first.
TEST(BlueFilters, SppListsOnlyFifteenCharacterClassicLaserNames) {
    const struct {
        BlueClassicResult result;
        bool listed;
    } cases[] = {
        {classic("LaserM12-ABCDEF", "A"), true},
        {classic("LaserM12-ABCDEF", "A", BlueDeviceType::le), false},
        {classic("LaserM12-ABCDEF", "A", BlueDeviceType::dual), false},
        {classic("LaserM12-ABCDE", "A"), false},
        {classic("LaserM12-ABCDEFG", "A"), false},
        {classic("laserM12-ABCDEF", "A"), false},
        {classic("ABCDEFGHIJLaser", "A"), true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(BlueFilters::isSppLaserDevice(c.result), c.listed) << c.result.name.toStdString();
    }
}

// The third result shares address 00:11 with the first and takes over its place in the list, so
// the count stays 2 and 00:22 keeps index 1. The name and bond state are those of the newer
// result.
TEST(BlueFilters, SecondResultWithTheSameAddressReplacesTheFirst) {
    QList<BlueClassicResult> kept;
    BlueFilters::keepSppResult(kept, classic("LaserM12-AAAAAA", "00:11"));
    BlueFilters::keepSppResult(kept, classic("LaserM12-BBBBBB", "00:22"));
    BlueFilters::keepSppResult(kept, classic("LaserM12-CCCCCC", "00:11", BlueDeviceType::classic, false));
    ASSERT_EQ(kept.size(), 2);
    EXPECT_EQ(kept[0].name, "LaserM12-CCCCCC");
    EXPECT_FALSE(kept[0].bonded);
    EXPECT_EQ(kept[1].address, "00:22");
    EXPECT_EQ(BlueFilters::sppDeviceInfo(kept[0])->deviceId, "LaserM12-CCCCCC/00:11");
}

// The bytes are read back from the scan result's text form, where they stand as decimal numbers
// after the company id 2605. They come out as two-digit upper-case hex, so 171 becomes AB and 16
// becomes 10.
TEST(BlueFilters, MacTextFromManufacturerData) {
    BleScanResult result{"Laser1", "AA:BB", "Laser1", {{2605, QByteArray("\x0a\x0f\xff", 3)}}, {}, -40};
    EXPECT_EQ(BlueFilters::getMacFromManufacturerData(result.toString()), "0A, 0F, FF");
    EXPECT_EQ(BlueFilters::macTileText("0A, 0F, FF"), "0A:0F:FF");
    EXPECT_EQ(BlueFilters::bleDeviceInfo(result)->deviceId, "Laser1/AA:BB");

    // Malformed text must give an empty string rather than part of an address: in "[1, x]" the
    // valid 1 is dropped too.
    const struct {
        const char* text;
        const char* mac;
    } cases[] = {
        {"x{2605: [0, 1, 171, 205, 239, 16]}, serviceData: {}", "00, 01, AB, CD, EF, 10"},
        {"manufacturerData: {}, serviceData: {}", ""},
        {"{2605: [1, 2]}", ""},                     // no end marker
        {"{2605: []}, serviceData", ""},            // no bytes
        {"{2605: [1, x]}, serviceData", ""},        // not a number
        {"{2605: [256]}, serviceData", ""},         // not a byte
        {"{76: [1], 2605: [9]}, serviceData", ""},  // read only as the first company
    };
    for (const auto& c : cases) EXPECT_EQ(BlueFilters::getMacFromManufacturerData(c.text), c.mac) << c.text;
}

// The service id is in lower case and the characteristic ids in upper case, so a match depends on
// comparing them without regard to case.
BleServiceUuidBean serviceEntry() {
    BleServiceUuidBean entry;
    entry.serviceId = "0000ffe0-0000-1000-8000-00805f9b34fb";
    entry.writeId = "0000FFE1-0000-1000-8000-00805F9B34FB";
    entry.notifyId = "0000FFE2-0000-1000-8000-00805F9B34FB";
    entry.atWriteId = "0000FFE3-0000-1000-8000-00805F9B34FB";
    entry.atNotifyId = "0000FFE4-0000-1000-8000-00805F9B34FB";
    return entry;
}

TEST(BlueFilters, ServiceAndCharacteristicsMatchByUpperCaseUuid) {
    EXPECT_EQ(BlueFilters::canonicalUuid("{0000ffe0-0000-1000-8000-00805f9b34fb}"),
              "0000FFE0-0000-1000-8000-00805F9B34FB");
    // A four-digit id is short for a full one and is completed with the standard Bluetooth base
    // UUID.
    EXPECT_EQ(BlueFilters::canonicalUuid("ffe0"), "0000FFE0-0000-1000-8000-00805F9B34FB");

    // The characteristics are listed in a different order from the configuration and in another
    // spelling, so they can be paired by id alone, not by position.
    const QList<BleServiceDescription> services = {
        {"{00001800-0000-1000-8000-00805f9b34fb}", {"2A00"}},
        {"{0000FFE0-0000-1000-8000-00805F9B34FB}",
         {"{0000ffe3-0000-1000-8000-00805f9b34fb}", "{0000ffe4-0000-1000-8000-00805f9b34fb}",
          "{0000ffe2-0000-1000-8000-00805f9b34fb}", "{0000ffe1-0000-1000-8000-00805f9b34fb}"}},
    };
    const auto match = BlueFilters::matchBleService(services, {serviceEntry()});
    ASSERT_TRUE(match);
    EXPECT_EQ(match->serviceIndex, 1);
    // The match returns the id as the stack spelled it, braces and lower case included, not the
    // canonical form.
    EXPECT_EQ(match->writeCharacteristic, "{0000ffe1-0000-1000-8000-00805f9b34fb}");
    EXPECT_EQ(match->notifyCharacteristic, "{0000ffe2-0000-1000-8000-00805f9b34fb}");
    EXPECT_EQ(match->atNotifyCharacteristic, "{0000ffe4-0000-1000-8000-00805f9b34fb}");

    // Neither a device without the configured service nor an empty configuration may produce a
    // match.
    EXPECT_FALSE(BlueFilters::matchBleService(services.mid(0, 1), {serviceEntry()}));
    EXPECT_FALSE(BlueFilters::matchBleService(services, {}));
}

QStringList ids(const WrapDeviceInfoList& list) {
    QStringList out;
    for (const auto& info : list) out << info->deviceId;
    return out;
}

TEST(BlueSppDevice, DiscoveryListsEngraversOncePerAddress) {
    FakeClassic stack;
    BlueSppDevice device(&stack);
    device.scanDevices();
    EXPECT_EQ(device.scanningStream.value(), true);
    emit stack.discovered(classic("LaserM12-AAAAAA", "00:11"));
    // This name also has 15 characters, so it is the missing "Laser" that keeps it off the list.
    emit stack.discovered(classic("Headphones12345", "00:33"));
    emit stack.discovered(classic("LaserM12-AAAAAB", "00:11"));
    // Both accepted results carry address 00:11, so one entry remains, under the later name.
    EXPECT_EQ(ids(device.scanListStream.value().value()), QStringList({"LaserM12-AAAAAB/00:11"}));
    emit stack.discoveryFinished();
    EXPECT_EQ(device.scanningStream.value(), false);
}

TEST(BlueSppDevice, ConnectsBondsFirstAndReportsALostLink) {
    FakeClassic stack;
    BlueSppDevice device(&stack);
    int lost = 0;
    device.onLinkLost = [&] { ++lost; };
    QList<QByteArray> received;
    device.deviceDataStream.listen(
        &device,
        [&](const std::optional<QByteArray>& bytes) {
            if (bytes) received << *bytes;
        },
        false);

    // Not bonded yet, so connecting has to start with a bond request; the recorded calls hold that
    // request and nothing else until bondFinished arrives.
    const WrapDeviceInfoPtr info =
        BlueFilters::sppDeviceInfo(classic("LaserM12-AAAAAA", "00:11", BlueDeviceType::classic, false));
    device.connectDevice(info, "test");
    EXPECT_EQ(info->connectState, DeviceConnectState::connecting);
    EXPECT_EQ(stack.calls, QStringList({"bond 00:11"}));
    emit stack.bondFinished("00:11", true);
    // The fake's output must be listed as open before connectionOpened is emitted, since the
    // device is expected to count as connected right after the signal.
    stack.openOutputs << "00:11";
    emit stack.connectionOpened("00:11");
    EXPECT_EQ(info->connectState, DeviceConnectState::connected);
    emit stack.dataReceived("00:11", "ok\n");
    ASSERT_TRUE(waitUntil([&] { return !received.isEmpty(); }));
    EXPECT_EQ(received, QList<QByteArray>({"ok\n"}));

    // No signal announces this loss. The device has to notice by itself that its output is gone,
    // hence the wait.
    stack.openOutputs.clear();
    ASSERT_TRUE(waitUntil([&] { return info->connectState == DeviceConnectState::disconnect; }));
    EXPECT_EQ(lost, 1);

    // A device info with nothing filled in is refused by an exception, not by a failed connection.
    EXPECT_THROW(device.connectDevice(std::make_shared<WrapDeviceInfo>(), "test"), RInvalidException);
}

// Gives each test a configuration file that names the service to look for, and a fake central. The
// central is a fixture member, so it outlives the device each test creates on it.
class BlueBleDeviceTest : public test::StoreFixture {
protected:
    void SetUp() override {
        StoreFixture::SetUp();
        DeviceSettingBean config = DeviceSettingBean::fromJson(nlohmann::ordered_json::object());
        config.bleServiceUuidList = QList<BleServiceUuidBean>{serviceEntry()};
        // The file is closed, and its content flushed, when SetUp returns, before a test body
        // creates its device.
        QFile file(cacheFilePath(TqConfigHelper::kConfigFileName));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray::fromStdString(config.toJson().dump()));
    }

    // Every call builds a new info object, so connection state does not leak from one test to
    // another.
    WrapDeviceInfoPtr engraver() {
        return BlueFilters::bleDeviceInfo(BleScanResult{"Laser1", "AA:BB", "Laser1", {}, {}, -40});
    }

    FakeCentral central;
};

TEST_F(BlueBleDeviceTest, ConnectsOnTheSecondTryAndSetsUpTheConfiguredService) {
    BlueBleDevice device(&central);
    QList<QByteArray> received;
    device.deviceDataStream.listen(
        &device,
        [&](const std::optional<QByteArray>& bytes) {
            if (bytes) received << *bytes;
        },
        false);
    const WrapDeviceInfoPtr info = engraver();
    const QFuture<ConnectOutcome> outcome = device.connectDevice(info, "test");
    emit central.connectFailed("AA:BB", "timeout");
    // The second attempt does not follow within the failure signal itself, so the test waits until
    // the central has recorded two connect calls.
    ASSERT_TRUE(waitUntil([&] { return central.calls.count("connect AA:BB") == 2; }));
    emit central.connected("AA:BB");
    // The configured write id ending in FFE3 is absent here, and the connection must succeed all
    // the same.
    emit central.servicesDiscovered(
        "AA:BB", {{"0000FFE0-0000-1000-8000-00805F9B34FB",
                   {"0000FFE1-0000-1000-8000-00805F9B34FB", "0000FFE2-0000-1000-8000-00805F9B34FB",
                    "0000FFE4-0000-1000-8000-00805F9B34FB"}}});
    EXPECT_EQ(info->connectState, DeviceConnectState::connected);
    ASSERT_TRUE(outcome.isFinished());
    EXPECT_EQ(outcome.result(), ConnectOutcome::connected);
    EXPECT_EQ(info->writeCharacteristic, "0000FFE1-0000-1000-8000-00805F9B34FB");
    // The full sequence matters: both connects, then discovery, then notifications for the data
    // characteristic before the one ending in FFE4.
    EXPECT_EQ(central.calls, QStringList({"connect AA:BB", "connect AA:BB", "discover AA:BB",
                                          "notify 0000FFE2-0000-1000-8000-00805F9B34FB",
                                          "notify 0000FFE4-0000-1000-8000-00805F9B34FB"}));
    // This value is emitted first, so if it reached deviceDataStream it would stand ahead of "ok"
    // in the list compared below. Only the FFE2 characteristic feeds that stream.
    emit central.valueNotified("AA:BB", "0000ffe4-0000-1000-8000-00805f9b34fb", "at\n");
    emit central.valueNotified("AA:BB", "0000ffe2-0000-1000-8000-00805f9b34fb", "ok\n");
    ASSERT_TRUE(waitUntil([&] { return !received.isEmpty(); }));
    EXPECT_EQ(received, QList<QByteArray>({"ok\n"}));

    int lost = 0;
    device.onLinkLost = [&] { ++lost; };
    device.disconnectDevice(info, QStringLiteral("user"));
    emit central.disconnected("AA:BB");
    EXPECT_EQ(lost, 0) << "a close the user asked for shows nothing";
}

// The link itself comes up, but the one service found is not the configured one. The outcome must
// then be failed, not left open, and a new scan must have started without the caller asking.
TEST_F(BlueBleDeviceTest, MissingServiceFailsTheConnectionAndScansAgain) {
    BlueBleDevice device(&central);
    const WrapDeviceInfoPtr info = engraver();
    const QFuture<ConnectOutcome> outcome = device.connectDevice(info, "test");
    emit central.connected("AA:BB");
    emit central.servicesDiscovered("AA:BB", {{"00001800-0000-1000-8000-00805F9B34FB", {}}});
    EXPECT_EQ(info->connectState, DeviceConnectState::disconnect);
    ASSERT_TRUE(outcome.isFinished());
    EXPECT_EQ(outcome.result(), ConnectOutcome::failed);
    EXPECT_EQ(device.scanningStream.value(), true);
    EXPECT_EQ(central.calls.last(), "scan Laser|");
}

TEST_F(BlueBleDeviceTest, EveryDisconnectForgetsTheLastDeviceAndItsBond) {
    BlueBleDevice device(&central);
    const WrapDeviceInfoPtr info = engraver();
    device.connectDevice(info, "test");
    emit central.connected("AA:BB");
    // A configured service without any characteristics is enough to count as connected, which
    // keeps the setup short here and in the next tests.
    emit central.servicesDiscovered("AA:BB", {{"0000FFE0-0000-1000-8000-00805F9B34FB", {}}});
    ASSERT_EQ(info->connectState, DeviceConnectState::connected);
    // Set by hand so that the test can see it being removed.
    TqDeviceKeys::setLastConnectedDevice("AA:BB");
    // Clearing the record leaves only the calls made by disconnectDevice to compare: the link is
    // dropped first, then the bond.
    central.calls.clear();
    device.disconnectDevice(info, QStringLiteral("user"));
    EXPECT_EQ(central.calls, QStringList({"disconnect AA:BB", "unbond AA:BB"}));
    EXPECT_FALSE(TqDeviceKeys::lastConnectedDevice());

    // A link lost on its own is forgotten as well.
    device.connectDevice(info, "test");
    emit central.connected("AA:BB");
    emit central.servicesDiscovered("AA:BB", {{"0000FFE0-0000-1000-8000-00805F9B34FB", {}}});
    ASSERT_EQ(info->connectState, DeviceConnectState::connected);
    TqDeviceKeys::setLastConnectedDevice("AA:BB");
    // This time the stack reports the loss and nobody called disconnectDevice, yet the stored
    // address and the bond must go as well.
    emit central.disconnected("AA:BB");
    EXPECT_FALSE(TqDeviceKeys::lastConnectedDevice());
    EXPECT_EQ(central.calls.last(), "unbond AA:BB");
}

// The counterpart of the disconnect the user asked for: the same signal without a preceding
// disconnectDevice must call onLinkLost exactly once and leave the info without a reason.
TEST_F(BlueBleDeviceTest, UnexpectedLossIsReported) {
    BlueBleDevice device(&central);
    int lost = 0;
    device.onLinkLost = [&] { ++lost; };
    const WrapDeviceInfoPtr info = engraver();
    device.connectDevice(info, "test");
    emit central.connected("AA:BB");
    emit central.servicesDiscovered("AA:BB", {{"0000FFE0-0000-1000-8000-00805F9B34FB", {}}});
    ASSERT_EQ(info->connectState, DeviceConnectState::connected);
    emit central.disconnected("AA:BB");
    EXPECT_EQ(info->connectState, DeviceConnectState::disconnect);
    EXPECT_FALSE(info->reason);
    EXPECT_EQ(lost, 1);
}

}  // namespace
