/*
 * Tests the connect screen's widgets and the lookup of the device model. The dialog test drives a
 * real dialog with events, the tile tests press the button of a tile whose transport talks to a
 * simulated engraver, and the last test fetches the model through the widget tree. Connecting runs
 * asynchronously, so those tests wait on conditions and record stream events instead of reading
 * the state right after the click.
 */
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>

#include "device/tests/sim_fixture.h"
#include "device/ui/connect_failed_dialog.h"
#include "device/ui/find_device_info_tile.h"
#include "foundation/viewmodel/view_model_factory.h"
#include "foundation/viewmodel/view_model_scope.h"
#include "ui_kit/l10n/tq_module.h"

namespace kx {
namespace {

TEST(ConnectFailedDialog, ShowsCausesAndRemedyAndClosesOnlyByItsButton) {
    // Parent of the dialog, so it would also delete the dialog if the test ended before the
    // confirm click.
    QWidget screen;
    ConnectFailedDialog* dialog = ConnectFailedDialog::showOver(&screen);
    ASSERT_TRUE(dialog->isVisible());
    EXPECT_GE(dialog->minimumWidth(), 420);
    QStringList texts;
    // The icon is a label as well and adds a text of its own, so the test looks for the expected
    // texts rather than comparing whole lists.
    for (const QLabel* label : dialog->findChildren<QLabel*>()) texts << label->text();
    for (const QString& expected : {TQModule::connectFail(), TQModule::reason(), TQModule::reasonTip1(),
                                    TQModule::reasonTip2(), TQModule::solution(), TQModule::solutionTip()}) {
        EXPECT_TRUE(texts.contains(expected)) << expected.toStdString();
    }
    // Checks the literal wording in either language, as the loop above only compares TQModule with
    // itself.
    EXPECT_TRUE(texts.contains(QStringLiteral("Replug the power supply & usb cable!!!")) ||
                texts.contains(QStringLiteral("重新插拔电源及USB线!!!")));

    // Both ways of dismissing are tried before the single visibility check: Escape goes to
    // keyPressEvent(), close() to closeEvent().
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(dialog, &escape);
    dialog->close();
    EXPECT_TRUE(dialog->isVisible());

    auto* confirm = dialog->findChild<QPushButton*>(QStringLiteral("confirm"));
    ASSERT_TRUE(confirm);
    EXPECT_EQ(confirm->text(), TQModule::confirm());
    confirm->click();
    // The pointer is still valid here because the deletion on close is deferred to the event loop.
    EXPECT_FALSE(dialog->isVisible());
}

class DeviceTile : public SimFixture {};

TEST_F(DeviceTile, ButtonFollowsTheConnectionAndDisconnects) {
    startSim();
    makeLink();
    const WrapDeviceInfoPtr info = scanOne();
    ASSERT_TRUE(info);
    QWidget screen;
    auto* tile = new FindDeviceInfoTile(transport.get(), info, &screen);
    EXPECT_EQ(tile->button()->text(), TQModule::connect());

    // "connecting" lasts only as long as the handshake, so the button is recorded at every
    // connection event (the tile listens first and has refreshed by then) instead of polled.
    QStringList texts;
    // Runs parallel to texts: enabled[i] is the button's state when texts[i] was first seen.
    QList<bool> enabled;
    auto seen = transport->connectEventStream.listen(
        &screen,
        [&](const auto&) {
            // Events that leave the text unchanged add no entry, so a run may read Connecting,
            // Disconnect.
            if (texts.isEmpty() || texts.last() != tile->button()->text()) {
                texts << tile->button()->text();
                enabled << tile->button()->isEnabled();
            }
        },
        false);
    tile->button()->click();
    // Waits for both conditions, since the model can be connected before the event that records
    // the new text. The wait must also cover the tile's one-second delay before it connects.
    ASSERT_TRUE(waitUntil([&] { return model->isConnected() && texts.contains(TQModule::disconnect()); }))
        << texts.join(QStringLiteral(" > ")).toStdString();
    const qsizetype connecting = texts.indexOf(TQModule::connecting());
    ASSERT_GE(connecting, 0) << texts.join(QStringLiteral(" > ")).toStdString();
    EXPECT_FALSE(enabled[connecting]);
    EXPECT_EQ(texts.last(), TQModule::disconnect());
    // Searches from the end, so a "Disconnect" recorded earlier could not satisfy the order check.
    EXPECT_GT(texts.lastIndexOf(TQModule::disconnect()), connecting);
    seen.cancel();

    QString deleted;
    // The hook is static and this lambda refers to a local, so it is cleared right after the click
    // that uses it.
    FindDeviceInfoTile::deleteStoredKey = [&](const QString& key) { deleted = key; };
    tile->button()->click();
    FindDeviceInfoTile::deleteStoredKey = nullptr;
    // No wait is needed: the press disconnects, deletes the key and refreshes the button before
    // click() returns.
    EXPECT_FALSE(model->isConnected());
    EXPECT_EQ(info->reason, QStringLiteral("手动断开连接"));
    EXPECT_EQ(deleted, QStringLiteral("LastConnectedDevice"));
    EXPECT_EQ(tile->button()->text(), TQModule::connect());
}

// The screen's rebuild deletes the tile that was pressed; the failure still reaches whoever shows
// the transport, once per attempt, with the device back to disconnect. The link shows no dialog.
TEST_F(DeviceTile, AFailedConnectionIsReportedByTheTransportAfterItsTileIsGone) {
    sim::SimOptions options;
    // The simulated engraver stays silent to the greeting, which makes the attempt fail.
    options.answerGreeting = false;
    startSim(options);
    makeLink();
    const WrapDeviceInfoPtr info = scanOne();
    ASSERT_TRUE(info);
    QList<DeviceConnectState> reported;
    QWidget screen;
    auto subscription = transport->connectFailedStream.listen(
        [&](const std::optional<WrapDeviceInfoPtr>& failed) {
            // The stream's value may be absent or hold a null pointer; neither counts as a
            // failure.
            if (failed && *failed) reported << (*failed)->connectState;
        },
        false);
    auto* tile = new FindDeviceInfoTile(transport.get(), info, &screen);
    tile->button()->click();
    // Deleted while the one-second timer is still pending, so the attempt itself starts without
    // the tile.
    delete tile;
    ASSERT_TRUE(waitUntil([&] { return !reported.isEmpty(); }));
    // Comparing the whole list also proves that there was just one report by then.
    EXPECT_EQ(reported, QList<DeviceConnectState>{DeviceConnectState::disconnect});
    EXPECT_EQ(info->connectState, DeviceConnectState::disconnect);
    // Top-level widgets include hidden ones, so a dialog that was created but not visible would be
    // found too.
    for (QWidget* top : QApplication::topLevelWidgets())
        EXPECT_FALSE(qobject_cast<ConnectFailedDialog*>(top)) << "the link showed a dialog";
    subscription.cancel();
}

TEST(DeviceModelLookup, ScreensFindTheOneModelByType) {
    registerGlobalViewModel<DeviceModel>();
    QWidget root;
    ViewModelWidgetEx::wrapGlobalViewModelProvider(&root);
    QWidget page(&root);
    const auto model = getViewModel<DeviceModel>(&page);
    ASSERT_TRUE(model);
    EXPECT_EQ(getViewModel<DeviceModel>(&root), model);
    QList<bool> told;
    // Absent and null both become false, so true means the model really holds a device.
    model->deviceLiveData.observe([&](const auto& bean) { told << bool(bean.value_or(nullptr)); });
    model->initDeviceModel();
    ASSERT_FALSE(told.isEmpty());
    EXPECT_TRUE(told.last());
    // A model that holds a device keeps it.
    told.clear();
    model->initDeviceModel();
    // The second call must not notify at all, not even with the same device.
    EXPECT_TRUE(told.isEmpty());
    EXPECT_TRUE(model->deviceLiveData.value().value_or(nullptr));
}

}  // namespace
}  // namespace kx
