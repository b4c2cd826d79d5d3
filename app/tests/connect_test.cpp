#include <QAbstractButton>
#include <QLabel>

#include "app/tests/shell_fixture.h"
#include "device/serial_device.h"
#include "ui_kit/l10n/tq_module.h"
#include "ui_kit/view/radar_scan_widget.h"

namespace kx::test {
namespace {

using ConnectScreen = ShellFixture;

TEST_F(ConnectScreen, ListsTheGivenEngraverPortAndConnectsIt) {
    startApp();
    startSim();
    ConnectDevice* page = openConnect();
    ASSERT_TRUE(page);
    EXPECT_EQ(route(), QStringLiteral("connect"));
    // The dialog is a quarter of the window wide and half of it high.
    EXPECT_EQ(page->size(), QSize(320, 400));
    FindDeviceInfoTile* tile = waitForTile(page);
    ASSERT_TRUE(tile);
    EXPECT_EQ(page->tiles().size(), 1);
    EXPECT_TRUE(tile->findChild<QLabel*>(QString(), Qt::FindDirectChildrenOnly));
    click(tile->button());
    ASSERT_TRUE(waitUntil([&] { return deviceModel()->isConnected(); }));
    // The page's transport became the device model's and outlives the page.
    auto* transport = deviceModel()->serialDevice();
    ASSERT_TRUE(transport);
    EXPECT_EQ(page->device(), transport);
    EXPECT_EQ(deviceModel()->deviceInfo()->scanData.name, EngraverPort::current());

    // Taps outside and back requests are refused; only the arrow closes the dialog.
    pressBack();
    QTest::keyClick(dialogs()->topRoute(), Qt::Key_Escape);
    EXPECT_TRUE(dialogs()->hasOpenDialog());
    closeConnect(page);
    EXPECT_EQ(home()->deviceLabelText(),
              deviceModel()->nickName().value_or(deviceModel()->deviceInfo()->name()));
    EXPECT_NE(home()->deviceLabelText(), TQModule::clickConnectDeviceLabel());
    ASSERT_TRUE(deviceModel()->serialDevice());
    EXPECT_TRUE(deviceModel()->isConnected());

    // A second screen works on the connected transport and lists the device ahead of the scan.
    page = openConnect();
    ASSERT_TRUE(page);
    EXPECT_EQ(page->device(), deviceModel()->serialDevice());
    ASSERT_TRUE(waitForTile(page));
    EXPECT_EQ(page->tiles().first()->button()->text(), TQModule::disconnect());
    closeConnect(page);
}

TEST_F(ConnectScreen, ScansOnOpenRescansOnRefreshAndStopsWhenClosed) {
    startApp();
    ConnectDevice* page = openConnect();
    ASSERT_TRUE(page);
    DeviceMixin* transport = page->device();
    std::vector<bool> scanning;
    transport->scanningStream.listen(
        [&](const std::optional<bool>& v) { scanning.push_back(v.value_or(false)); });
    // Without an engraver the list holds only its header, and the scan ends by itself.
    ASSERT_TRUE(waitUntil([&] { return !scanning.empty() && !scanning.back(); }));
    EXPECT_TRUE(page->tiles().isEmpty());
    EXPECT_FALSE(page->radar()->isVisible());

    click(page->refreshButton());
    ASSERT_TRUE(waitUntil([&] { return scanning.size() >= 3 && scanning.back(); }));
    EXPECT_TRUE(page->radar()->isVisible());
    // The refresh button stops a running scan.
    click(page->refreshButton());
    ASSERT_TRUE(waitUntil([&] { return !scanning.back(); }));

    click(page->refreshButton());
    ASSERT_TRUE(waitUntil([&] { return scanning.back(); }));
    QPointer<DeviceMixin> own(transport);
    closeConnect(page);
    // A page's own transport that never connected goes with the page, its scan stopped first.
    EXPECT_TRUE(waitUntil([&] { return own.isNull() || !own->scanningStream.value().value_or(false); }));
}

}  // namespace
}  // namespace kx::test
