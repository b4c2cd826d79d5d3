/*
 * Checks the preview layer by the commands it sends to the engraver. Showing the panel starts a
 * delay, after which the layer selects, saves the project on a worker, checks the range and traces
 * the frame; a repeating refresh then queries the device. Timers are advanced by hand, so delays
 * and refreshes happen exactly when a test says, while results of the save have to be waited for.
 * Link state and device status are set by the tests, and the sent list records what went out.
 */
#include "design/layers/preview_layer.h"

#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QTest>

#include "canvas/manager/canvas_element_control_manager.h"
#include "design/engrave/engrave_type.h"
#include "design/tests/workspace_test_support.h"
#include "device/tests/tq_status_fixture.h"
#include "foundation/units/i_unit.h"
#include "project/product/tq_canvas_keys.h"
#include "test_support/wait_until.h"
#include "ui_kit/l10n/tq_module.h"

namespace kx {
namespace {

using test::mmRect;

// The layer is given references to the product, the host and the timers. It is therefore declared
// after the timers and released first in TearDown, before the base fixture takes its own parts
// down.
class PreviewLayerTest : public test::WorkspaceFixture {
protected:
    void SetUp() override {
        WorkspaceFixture::SetUp();
        controller = std::make_shared<CanvasDesignLayoutController>(delegate(), host);
        product().setLayoutController(controller);
        test::TqStatusFixture::set(TqHelper::deviceName, QStringLiteral("Laser"));
        layer = std::make_unique<PreviewLayer>(product(), host, host, nullptr, timers);
        layer->resize(480, 700);
    }
    void TearDown() override {
        layer.reset();
        WorkspaceFixture::TearDown();
    }

    // The layer reads the controller's flag when it is rebuilt, so the flag is set first. Nothing
    // is sent yet; a test has to advance the timers by startDelayMs for the preview to start.
    void show() {
        controller->setIsShowPreviewPanel(1);
        layer->rebuild();
    }
    void hide() {
        controller->setIsShowPreviewPanel(0);
        layer->rebuild();
    }

    ManualTimerSource timers;
    std::shared_ptr<CanvasDesignLayoutController> controller;
    std::unique_ptr<PreviewLayer> layer;
};

TEST_F(PreviewLayerTest, ShowingWithNothingSelectedSelectsAllAndTracesTheFrame) {
    elements().addElement(mmRect(10, 20, 10, 10));
    elements().addElement(mmRect(30, 40, 10, 10));
    // The selection is emptied so that the count of 2 below can come only from the layer selecting
    // everything.
    elements().clearSelectedElement();
    show();
    EXPECT_TRUE(sent.empty());
    timers.advance(PreviewLayer::startDelayMs);
    EXPECT_EQ(elements().selectedElementCount(), 2);
    // The project is saved on the save worker, not on this thread; the frame follows the save.
    EXPECT_TRUE(sent.empty());
    // The numbers are brightness, left, vertical position, width and height. The two squares span
    // 10 to 40 across and 20 to 50 down, giving left 10 and size 30 by 30. The vertical position
    // counts up from the bottom of a 100 mm area: 100 - 50 = 50.
    EXPECT_TRUE(waitUntil([&] {
        return lastSent(CommandType::ACTION_ENGRAVE_PREVIEW) == QList<int>{50, 10, 50, 30, 30};
    }));
    EXPECT_EQ(TqHelper::previewRange, PreviewRange::inRange);
    EXPECT_TRUE(layer->nextButton()->isEnabled());
    // The project was saved before the frame went out.
    EXPECT_TRUE(product().canvasProject().projectBean.has_value());
}

TEST_F(PreviewLayerTest, ShowingAgainKeepsOneRefreshLoop) {
    elements().addElement(mmRect(10, 20, 10, 10));
    show();
    timers.advance(PreviewLayer::startDelayMs);
    // Hiding has to end the first loop, or the second show would leave two running.
    hide();
    show();
    timers.advance(PreviewLayer::startDelayMs);
    EXPECT_EQ(timers.pendingCount(), 1);
    sent.clear();
    // Three intervals give three queries from one loop; two loops would give six.
    timers.advance(PreviewLayer::refreshIntervalMs * 3);
    EXPECT_EQ(countSent(CommandType::QUERY_DEVICE_INFO), 3);
}

TEST_F(PreviewLayerTest, OutOfRangeSendsNothingAndDisablesNext) {
    // The right edge lies at 90 + 20 = 110 mm, past the work area's 100.
    elements().addElement(mmRect(90, 20, 20, 10));
    show();
    timers.advance(PreviewLayer::startDelayMs);
    // Checked once the save before it is done.
    EXPECT_TRUE(waitUntil([] { return TqHelper::previewRange == PreviewRange::outsideWorkArea; }));
    // Meaningful only after the wait above, since before it a frame might simply not have been
    // sent yet.
    EXPECT_EQ(countSent(CommandType::ACTION_ENGRAVE_PREVIEW), 0);
    EXPECT_FALSE(layer->nextButton()->isEnabled());

    // Moving it back in range traces it again once the move is seen.
    elements().canvasElementControlManager().translateElement(elements().selectedElement(),
                                                              -UnitNumEx::toDpFromMm(50), 0);
    // The move raises this flag, and the rebuild below traces again because of it and lowers it.
    EXPECT_TRUE(delegate().isElementPropertyChanged);
    layer->rebuild();
    // Moved 50 mm left, the rectangle starts at 40 and its bottom edge at 30 mm becomes 100 - 30 =
    // 70.
    EXPECT_TRUE(waitUntil([&] {
        return lastSent(CommandType::ACTION_ENGRAVE_PREVIEW) == QList<int>{50, 40, 70, 20, 10};
    }));
    EXPECT_EQ(TqHelper::previewRange, PreviewRange::inRange);
    EXPECT_FALSE(delegate().isElementPropertyChanged);
}

TEST_F(PreviewLayerTest, ModesIntensityAndRollerContinue) {
    elements().addElement(mmRect(10, 20, 30, 30));
    show();
    timers.advance(PreviewLayer::startDelayMs);

    QTest::mouseClick(layer->modeButton(PreviewMode::centerPoint), Qt::LeftButton);
    EXPECT_EQ(layer->previewMode(), PreviewMode::centerPoint);
    // The centre of the 30 mm square is at 10 + 15 = 25 and 20 + 15 = 35, sent as 100 - 35 = 65. A
    // point has no size, hence the two zeros.
    EXPECT_EQ(lastSent(CommandType::ACTION_ENGRAVE_PREVIEW), (QList<int>{50, 25, 65, 0, 0}));

    // A new brightness is stored and sent at once in the current mode, so only the first number
    // changes.
    layer->intensitySlider()->setValue(70);
    EXPECT_EQ(tqCanvasKeys.previewBrightness(), 70);
    EXPECT_EQ(lastSent(CommandType::ACTION_ENGRAVE_PREVIEW), (QList<int>{70, 25, 65, 0, 0}));

    // In a roller mode the frame is followed by continue; pause holds.
    test::TqStatusFixture::set(TqHelper::deviceMode, DeviceMode::DEVICE_MODE_Y_ROLLER1);
    layer->setPreviewMode(PreviewMode::range);
    layer->onAdjustmentChanged();
    // With the roller set, the vertical position is sent as 0 instead of the 50 a flat work area
    // would give.
    EXPECT_EQ(lastSent(CommandType::ACTION_ENGRAVE_PREVIEW), (QList<int>{70, 10, 0, 30, 30}));
    // Sending the frame moves the mode on by itself, so the same call made again sends continue
    // and not a second frame.
    EXPECT_EQ(layer->previewMode(), PreviewMode::continueAction);
    layer->onAdjustmentChanged();
    EXPECT_EQ(sentTypes().back(), CommandType::ACTION_ENGRAVE_CONTINUE);
    // Qt reports a child as visible only when its parents are shown too.
    layer->show();
    EXPECT_TRUE(layer->modeButton(PreviewMode::pause)->isVisible());
    QTest::mouseClick(layer->modeButton(PreviewMode::pause), Qt::LeftButton);
    EXPECT_EQ(sentTypes().back(), CommandType::ACTION_ENGRAVE_HOLD);
}

TEST_F(PreviewLayerTest, ExitAndNextFollowTheLink) {
    elements().addElement(mmRect(10, 20, 30, 30));
    int refreshed = 0;
    product().refreshParent = [&] { ++refreshed; };
    int opened = 0;
    host.onOpenEngraveingLayer = [&](KXProduct&, QWidget*) { ++opened; };
    show();
    timers.advance(PreviewLayer::startDelayMs);

    // While the link is being made, neither button acts.
    connectState = DeviceConnectState::connecting;
    // False is the exit button and true is the next button.
    layer->onPressed(false);
    layer->onPressed(true);
    EXPECT_EQ(controller->getIsShowPreviewPanel(), 1);

    // Without a link, exit closes and next still does nothing.
    connectState = DeviceConnectState::disconnect;
    layer->onPressed(true);
    EXPECT_EQ(controller->getIsShowPreviewPanel(), 1);
    layer->onPressed(false);
    EXPECT_EQ(controller->getIsShowPreviewPanel(), 0);
    EXPECT_EQ(layer->previewMode(), PreviewMode::closed);
    // The stop, then one status query: the engraver's answer is what ends the preview's glow.
    const auto types = sentTypes();
    // Guards the index below: with fewer than two commands, size() - 2 would wrap around, as the
    // type is unsigned.
    ASSERT_GE(types.size(), 2u);
    EXPECT_EQ(types[types.size() - 2], CommandType::ACTION_ENGRAVE_PREVIEW_STOP);
    EXPECT_EQ(types.back(), CommandType::QUERY_DEVICE_INFO);
    EXPECT_EQ(refreshed, 1);
    EXPECT_EQ(opened, 0);

    connectState = DeviceConnectState::connected;
    show();
    timers.advance(PreviewLayer::startDelayMs);
    layer->onPressed(true);
    // The panel closes at once, but opening the next layer has to wait for the save.
    EXPECT_EQ(controller->getIsShowPreviewPanel(), 0);
    // The engraving layer opens once the project is saved.
    ASSERT_TRUE(waitUntil([&] { return opened == 1; }));
    EXPECT_EQ(tqCanvasKeys.engraveType(), int(EngraveType::parameters));
    // Closed for good: no refresh keeps running.
    sent.clear();
    timers.advance(PreviewLayer::refreshIntervalMs * 2);
    EXPECT_EQ(countSent(CommandType::QUERY_DEVICE_INFO), 0);
}

TEST_F(PreviewLayerTest, LinkLostMarksIdleAndTracesAgainWhenBack) {
    elements().addElement(mmRect(10, 20, 30, 30));
    show();
    timers.advance(PreviewLayer::startDelayMs);
    test::TqStatusFixture::set(TqHelper::deviceState, DeviceState::DEVICE_STATE_ENGRAVE_PREVIEW);
    connectState = DeviceConnectState::disconnect;
    // The refresh is what notices the lost link. It replaces the preview state with idle, since no
    // report can arrive to end it.
    timers.advance(PreviewLayer::refreshIntervalMs);
    EXPECT_EQ(TqHelper::deviceState, DeviceState::DEVICE_STATE_IDLE);

    sent.clear();
    connectState = DeviceConnectState::connected;
    timers.advance(PreviewLayer::refreshIntervalMs);
    // One turn after the link returns sends both the frame and the usual query, with no new show
    // or start delay.
    EXPECT_EQ(lastSent(CommandType::ACTION_ENGRAVE_PREVIEW), (QList<int>{50, 10, 50, 30, 30}));
    EXPECT_EQ(countSent(CommandType::QUERY_DEVICE_INFO), 1);
}

// The temperature line shows the engraver's report when it comes, not at the loop's next turn;
// the loop only asks for the report.
TEST_F(PreviewLayerTest, TheTemperatureLineFollowsTheReport) {
    elements().addElement(mmRect(10, 20, 30, 30));
    // The first call shows the widget itself; the second is the fixture's helper, which opens the
    // panel.
    layer->show();
    show();
    timers.advance(PreviewLayer::startDelayMs);
    // Looks through the labels anew on each call and compares the whole text, so a label with no
    // reading yet matches an empty number.
    const auto showsTemperature = [&](const QString& degrees) {
        for (const QLabel* label : layer->findChildren<QLabel*>()) {
            if (label->text() ==
                TQModule::tempEngrave() + QStringLiteral(":") + degrees + QStringLiteral("°")) {
                return true;
            }
        }
        return false;
    };
    EXPECT_TRUE(showsTemperature(QString()));
    test::TqStatusFixture::set(TqHelper::temperature, 41);
    // No timer has been advanced since the report was set, so the text can have changed only
    // through the report.
    EXPECT_TRUE(showsTemperature(QStringLiteral("41")));
    sent.clear();
    timers.advance(PreviewLayer::refreshIntervalMs);
    EXPECT_EQ(countSent(CommandType::QUERY_DEVICE_INFO), 1);
}

TEST_F(PreviewLayerTest, LiftButtonsShowWithTheAccessory) {
    layer->show();
    show();
    EXPECT_FALSE(layer->liftControl()->isVisible());
    // The controls appear as soon as the status changes, without a rebuild or a timer.
    test::TqStatusFixture::set(TqHelper::rs485, true);
    EXPECT_TRUE(layer->liftControl()->isVisible());
    auto buttons = layer->liftControl()->findChildren<QPushButton*>();
    ASSERT_EQ(buttons.size(), 3);
    // The buttons are clicked in child order, which is the order the expected numbers follow.
    for (auto* button : buttons) QTest::mouseClick(button, Qt::LeftButton);
    QList<int> lifts;
    // All parameters are joined into one list, so a button that sent an extra number, or none,
    // would fail the comparison as well.
    for (const auto& c : sent)
        if (c.type == CommandType::ACTION_CONTROL_LIFT) lifts << c.parameters;
    EXPECT_EQ(lifts, (QList<int>{0, 4, 2}));
}

}  // namespace
}  // namespace kx
