/*
 * Checks that a write to the live status wakes the right followers, and that a status value
 * compares and dereferences like the value it wraps. Writes go through TqStatusFixture to the
 * process-wide TqHelper fields, and signal spies on the shared notifier count what was announced.
 * Because the fields are static, the fixture resets them around each test.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <functional>
#include <memory>
#include <vector>

#include "device/net/dov_version_bean.h"
#include "device/tests/tq_status_fixture.h"
#include "device/tq_helper.h"

using namespace kx;

namespace {

using Signal = void (TqHelperNotifier::*)();

class TqStatusSignals : public ::testing::Test {
protected:
    void SetUp() override { test::TqStatusFixture::reset(); }
    // resetDeviceStatus() leaves versionBean alone, so it is cleared here by hand; otherwise the
    // bean would remain set for later tests.
    void TearDown() override {
        test::TqStatusFixture::reset();
        test::TqStatusFixture::set(TqHelper::versionBean, nullptr);
    }
};

// A screen follows the one value it shows: a change of one value must not wake the followers of
// the others, and the aggregate signal still hears of every change.
TEST_F(TqStatusSignals, EachValueAnnouncesItsOwnChangeOnce) {
    using test::TqStatusFixture;
    // Pairs a value's own signal with a write that triggers it. The written value must differ from
    // the reset value, or nothing is announced: audioHint may use false because it starts absent,
    // not false.
    struct Case {
        const char* name;
        Signal own;
        std::function<void()> write;
    };
    // Shared by both writes of its case. Shared pointers compare by address, so a new bean for
    // each write would count as two changes.
    const auto bean = std::make_shared<const DovVersionBean>();
    const Case cases[] = {
        {"deviceState", &TqHelperNotifier::deviceStateChanged,
         [] { TqStatusFixture::set(TqHelper::deviceState, DeviceState::DEVICE_STATE_ENGRAVE); }},
        {"deviceMode", &TqHelperNotifier::deviceModeChanged,
         [] { TqStatusFixture::set(TqHelper::deviceMode, DeviceMode::DEVICE_MODE_Y_ROLLER1); }},
        {"deviceFree", &TqHelperNotifier::deviceFreeChanged,
         [] { TqStatusFixture::set(TqHelper::deviceFree, DeviceFree::DEVICE_FREE_FREE); }},
        {"deviceName", &TqHelperNotifier::deviceNameChanged,
         [] { TqStatusFixture::set(TqHelper::deviceName, QStringLiteral("Laser")); }},
        {"temperature", &TqHelperNotifier::temperatureChanged,
         [] { TqStatusFixture::set(TqHelper::temperature, 36); }},
        {"firmwareVersion", &TqHelperNotifier::firmwareVersionChanged,
         [] { TqStatusFixture::set(TqHelper::firmwareVersion, QStringLiteral("1.0.5")); }},
        {"audioHint", &TqHelperNotifier::audioHintChanged,
         [] { TqStatusFixture::set(TqHelper::audioHint, false); }},
        {"macAddress", &TqHelperNotifier::macAddressChanged,
         [] { TqStatusFixture::set(TqHelper::macAddress, QStringLiteral("A0:B1")); }},
        {"rs485", &TqHelperNotifier::rs485Changed, [] { TqStatusFixture::set(TqHelper::rs485, true); }},
        {"sendProgress", &TqHelperNotifier::sendProgressChanged,
         [] { TqStatusFixture::set(TqHelper::sendProgress, 40); }},
        {"currentSerialPort", &TqHelperNotifier::currentSerialPortChanged,
         [] { TqStatusFixture::set(TqHelper::currentSerialPort, QStringLiteral("/dev/pts/3")); }},
        {"versionBean", &TqHelperNotifier::versionBeanChanged,
         [bean] { TqStatusFixture::set(TqHelper::versionBean, bean); }},
        {"previewRange", &TqHelperNotifier::previewRangeChanged,
         [] { TqHelper::setPreviewRange(PreviewRange::strokedOnRoller); }},
    };
    // The status is not reset between cases. That works because each case writes a field of its
    // own, which still holds its reset value when its turn comes.
    for (const Case& c : cases) {
        QSignalSpy any(&TqHelper::notifier(), &TqHelperNotifier::statusChanged);
        // New spies for each case start at zero, and spies[i] listens to the signal of cases[i].
        // For "temperature" its own spy must read 1 after the two writes, the others 0, and the
        // aggregate spy 1.
        std::vector<std::unique_ptr<QSignalSpy>> spies;
        for (const Case& other : cases)
            spies.push_back(std::make_unique<QSignalSpy>(&TqHelper::notifier(), other.own));
        c.write();
        // The same value again is no news.
        c.write();
        for (size_t i = 0; i < spies.size(); ++i) {
            EXPECT_EQ(spies[i]->count(), cases[i].own == c.own ? 1 : 0)
                << c.name << " woke " << cases[i].name;
        }
        EXPECT_EQ(any.count(), 1) << c.name;
    }
}

// The values compare like the plain values they hold; two absent values are equal.
TEST_F(TqStatusSignals, ValuesCompareLikeThePlainValues) {
    // Typed as the optional itself, so the comparisons below use TqStatus's own operators, where
    // absent equals absent.
    const std::optional<int> none;
    EXPECT_FALSE(TqHelper::temperature != none);
    EXPECT_TRUE(TqHelper::temperature == none);
    EXPECT_FALSE(TqHelper::temperature);
    test::TqStatusFixture::set(TqHelper::temperature, 36);
    EXPECT_TRUE(TqHelper::temperature != none);
    EXPECT_EQ(*TqHelper::temperature, 36);
    EXPECT_EQ(TqHelper::temperature, std::optional<int>(36));
    EXPECT_FALSE(TqHelper::deviceName.has_value());
    EXPECT_EQ(TqHelper::deviceName.value_or(QStringLiteral("none")), QStringLiteral("none"));
    test::TqStatusFixture::set(TqHelper::deviceName, QStringLiteral("LaserM12-01"));
    // The arrow chains: TqStatus returns its optional, whose own arrow then reaches the QString.
    EXPECT_TRUE(TqHelper::deviceName->contains(QLatin1String("M12")));
}

}  // namespace
