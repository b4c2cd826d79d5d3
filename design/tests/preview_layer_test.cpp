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
#include "ui_kit/l10n/tq_module.h"

namespace kx {
namespace {

using test::mmRect;

QRectF mmBounds(double left, double top, double right, double bottom) {
    return QRectF(QPointF(UnitNumEx::toDpFromMm(left), UnitNumEx::toDpFromMm(top)),
                  QPointF(UnitNumEx::toDpFromMm(right), UnitNumEx::toDpFromMm(bottom)));
}

TEST(PreviewMath, FrameIsSentInWholeMillimetresFromTheBottomEdge) {
    const PreviewWorkArea xy = PreviewMath::workArea(QStringLiteral("Laser"), DeviceMode::DEVICE_MODE_XY);
    const PreviewWorkArea small =
        PreviewMath::workArea(QStringLiteral("LaserM12"), DeviceMode::DEVICE_MODE_XY);
    const PreviewWorkArea roller =
        PreviewMath::workArea(QStringLiteral("Laser"), DeviceMode::DEVICE_MODE_Y_ROLLER1);
    struct Case {
        const char* name;
        int mode;
        QRectF bounds;
        PreviewWorkArea area;
        DeviceMode deviceMode;
        QList<int> expected;
    } cases[] = {
        // 50 mm read back from logical pixels is 50.00000000000001: y must still be 50.
        {"range",
         PreviewMode::range,
         mmBounds(10, 20, 40, 50),
         xy,
         DeviceMode::DEVICE_MODE_XY,
         {50, 10, 50, 30, 30}},
        {"centre",
         PreviewMode::centerPoint,
         mmBounds(10, 20, 40, 50),
         xy,
         DeviceMode::DEVICE_MODE_XY,
         {50, 25, 65, 0, 0}},
        {"small engraver",
         PreviewMode::range,
         mmBounds(10, 20, 40, 50),
         small,
         DeviceMode::DEVICE_MODE_XY,
         {50, 10, 30, 30, 30}},
        {"roller starts at the top",
         PreviewMode::range,
         mmBounds(10, 20, 40, 350),
         roller,
         DeviceMode::DEVICE_MODE_Y_ROLLER1,
         {50, 10, 0, 30, 330}},
        {"fractions are cut",
         PreviewMode::range,
         mmBounds(0.4, 0.6, 7.9, 9.99),
         xy,
         DeviceMode::DEVICE_MODE_XY,
         {50, 0, 90, 7, 9}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PreviewMath::frameParameters(c.mode, 50, c.bounds, c.area, c.deviceMode), c.expected)
            << c.name;
    }
    EXPECT_EQ(xy.width, 100);
    EXPECT_EQ(small.width, 80);
    EXPECT_EQ(roller.height, 1000);
}

TEST(PreviewMath, RangeEdgesAllowRoundingButNotMore) {
    const PreviewWorkArea xy{100, 100};
    const double mm100 = UnitNumEx::toDpFromMm(100);
    struct Case {
        const char* name;
        QRectF bounds;
        int expected;
    } cases[] = {
        {"right at 100.005 mm", mmBounds(10, 10, 100.005, 20), 0},
        {"right at 100.02 mm", mmBounds(10, 10, 100.02, 20), 1},
        {"bottom at 100.005 mm", mmBounds(10, 10, 20, 100.005), 0},
        {"bottom at 100.02 mm", mmBounds(10, 10, 20, 100.02), 1},
        {"left at -0.005 px", QRectF(QPointF(-0.005, 10), QPointF(50, 50)), 0},
        {"left at -0.02 px", QRectF(QPointF(-0.02, 10), QPointF(50, 50)), 1},
        {"top at -0.02 px", QRectF(QPointF(10, -0.02), QPointF(50, 50)), 1},
        {"whole area", QRectF(QPointF(0, 0), QPointF(mm100, mm100)), 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PreviewMath::rangeOf(c.bounds, xy, DeviceMode::DEVICE_MODE_XY, {}), c.expected) << c.name;
    }
}

TEST(PreviewMath, RollerModesRefuseLinesAndSeveralElements) {
    const auto roller = DeviceMode::DEVICE_MODE_Y_ROLLER2;
    const PreviewWorkArea area = PreviewMath::workArea(std::nullopt, roller);
    const QRectF tall = mmBounds(10, 10, 40, 900);
    const auto bitmap = [] { return mmRect(10, 10, 10, 10, 1, 10010); };
    const auto stroked = mmRect(10, 10, 10, 10, 1, ElementBean::kPentagram);
    const auto filledText = mmRect(10, 10, 10, 10, 0, 10001);
    EXPECT_EQ(PreviewMath::rangeOf(tall, area, roller, {bitmap(), bitmap()}), 3);
    EXPECT_EQ(PreviewMath::rangeOf(tall, area, roller, {stroked}), 2);
    EXPECT_EQ(PreviewMath::rangeOf(tall, area, roller, {filledText}), 0);
    // A stroked bitmap is no line.
    EXPECT_EQ(PreviewMath::rangeOf(tall, area, roller, {bitmap()}), 0);
    // In XY mode the same selection is only measured.
    EXPECT_EQ(PreviewMath::rangeOf(mmBounds(10, 10, 40, 90), {100, 100}, DeviceMode::DEVICE_MODE_XY,
                                   {stroked, filledText}),
              0);
    EXPECT_EQ(PreviewMath::rangeOf(mmBounds(10, 10, 40, 1001), area, roller, {filledText}), 1);
}

class PreviewLayerTest : public test::WorkspaceFixture {
protected:
    void SetUp() override {
        WorkspaceFixture::SetUp();
        controller = std::make_shared<CanvasDesignLayoutController>(delegate());
        product().setLayoutController(controller);
        test::TqStatusFixture::set(TqHelper::deviceName, QStringLiteral("Laser"));
        layer = std::make_unique<PreviewLayer>(product(), nullptr, timers);
        layer->resize(480, 700);
    }
    void TearDown() override {
        layer.reset();
        WorkspaceFixture::TearDown();
    }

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
    elements().clearSelectedElement();
    show();
    EXPECT_TRUE(sent.empty());
    timers.advance(PreviewLayer::startDelayMs);
    EXPECT_EQ(elements().selectedElementCount(), 2);
    EXPECT_EQ(lastSent(CommandType::ACTION_ENGRAVE_PREVIEW), (QList<int>{50, 10, 50, 30, 30}));
    EXPECT_EQ(TqHelper::previewRange, 0);
    EXPECT_TRUE(layer->nextButton()->isEnabled());
    // The project was saved before the frame went out.
    EXPECT_TRUE(product().canvasProject().projectBean.has_value());
}

TEST_F(PreviewLayerTest, ShowingAgainKeepsOneRefreshLoop) {
    elements().addElement(mmRect(10, 20, 10, 10));
    show();
    timers.advance(PreviewLayer::startDelayMs);
    hide();
    show();
    timers.advance(PreviewLayer::startDelayMs);
    EXPECT_EQ(timers.pendingCount(), 1);
    sent.clear();
    timers.advance(PreviewLayer::refreshIntervalMs * 3);
    EXPECT_EQ(countSent(CommandType::QUERY_DEVICE_INFO), 3);
}

TEST_F(PreviewLayerTest, OutOfRangeSendsNothingAndDisablesNext) {
    elements().addElement(mmRect(90, 20, 20, 10));
    show();
    timers.advance(PreviewLayer::startDelayMs);
    EXPECT_EQ(countSent(CommandType::ACTION_ENGRAVE_PREVIEW), 0);
    EXPECT_EQ(TqHelper::previewRange, 1);
    EXPECT_FALSE(layer->nextButton()->isEnabled());

    // Moving it back in range traces it again once the move is seen.
    elements().canvasElementControlManager().translateElement(elements().selectedElement(),
                                                              -UnitNumEx::toDpFromMm(50), 0);
    EXPECT_TRUE(delegate().isElementPropertyChanged);
    layer->rebuild();
    EXPECT_EQ(lastSent(CommandType::ACTION_ENGRAVE_PREVIEW), (QList<int>{50, 40, 70, 20, 10}));
    EXPECT_EQ(TqHelper::previewRange, 0);
    EXPECT_FALSE(delegate().isElementPropertyChanged);
}

TEST_F(PreviewLayerTest, ModesIntensityAndRollerContinue) {
    elements().addElement(mmRect(10, 20, 30, 30));
    show();
    timers.advance(PreviewLayer::startDelayMs);

    QTest::mouseClick(layer->modeButton(PreviewMode::centerPoint), Qt::LeftButton);
    EXPECT_EQ(layer->previewMode(), PreviewMode::centerPoint);
    EXPECT_EQ(lastSent(CommandType::ACTION_ENGRAVE_PREVIEW), (QList<int>{50, 25, 65, 0, 0}));

    layer->intensitySlider()->setValue(70);
    EXPECT_EQ(tqCanvasKeys.previewBrightness(), 70);
    EXPECT_EQ(lastSent(CommandType::ACTION_ENGRAVE_PREVIEW), (QList<int>{70, 25, 65, 0, 0}));

    // In a roller mode the frame is followed by continue; pause holds.
    test::TqStatusFixture::set(TqHelper::deviceMode, DeviceMode::DEVICE_MODE_Y_ROLLER1);
    layer->setPreviewMode(PreviewMode::range);
    layer->onAdjustmentChanged();
    EXPECT_EQ(lastSent(CommandType::ACTION_ENGRAVE_PREVIEW), (QList<int>{70, 10, 0, 30, 30}));
    EXPECT_EQ(layer->previewMode(), PreviewMode::continueAction);
    layer->onAdjustmentChanged();
    EXPECT_EQ(sentTypes().back(), CommandType::ACTION_ENGRAVE_CONTINUE);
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
    designSlots().openEngraveingLayer = [&](KXProduct&, QWidget*) { ++opened; };
    show();
    timers.advance(PreviewLayer::startDelayMs);

    // While the link is being made, neither button acts.
    connectState = DeviceConnectState::connecting;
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
    EXPECT_EQ(sentTypes().back(), CommandType::ACTION_ENGRAVE_PREVIEW_STOP);
    EXPECT_EQ(refreshed, 1);
    EXPECT_EQ(opened, 0);

    connectState = DeviceConnectState::connected;
    show();
    timers.advance(PreviewLayer::startDelayMs);
    layer->onPressed(true);
    EXPECT_EQ(controller->getIsShowPreviewPanel(), 0);
    EXPECT_EQ(tqCanvasKeys.engraveType(), EngraveType::parameters);
    EXPECT_EQ(opened, 1);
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
    timers.advance(PreviewLayer::refreshIntervalMs);
    EXPECT_EQ(TqHelper::deviceState, DeviceState::DEVICE_STATE_IDLE);

    sent.clear();
    connectState = DeviceConnectState::connected;
    timers.advance(PreviewLayer::refreshIntervalMs);
    EXPECT_EQ(lastSent(CommandType::ACTION_ENGRAVE_PREVIEW), (QList<int>{50, 10, 50, 30, 30}));
    EXPECT_EQ(countSent(CommandType::QUERY_DEVICE_INFO), 1);
}

// The temperature line shows the engraver's report when it comes, not at the loop's next turn;
// the loop only asks for the report.
TEST_F(PreviewLayerTest, TheTemperatureLineFollowsTheReport) {
    elements().addElement(mmRect(10, 20, 30, 30));
    layer->show();
    show();
    timers.advance(PreviewLayer::startDelayMs);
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
    EXPECT_TRUE(showsTemperature(QStringLiteral("41")));
    sent.clear();
    timers.advance(PreviewLayer::refreshIntervalMs);
    EXPECT_EQ(countSent(CommandType::QUERY_DEVICE_INFO), 1);
}

TEST_F(PreviewLayerTest, LiftButtonsShowWithTheAccessory) {
    layer->show();
    show();
    EXPECT_FALSE(layer->liftControl()->isVisible());
    test::TqStatusFixture::set(TqHelper::rs485, true);
    EXPECT_TRUE(layer->liftControl()->isVisible());
    auto buttons = layer->liftControl()->findChildren<QPushButton*>();
    ASSERT_EQ(buttons.size(), 3);
    for (auto* button : buttons) QTest::mouseClick(button, Qt::LeftButton);
    QList<int> lifts;
    for (const auto& c : sent)
        if (c.type == CommandType::ACTION_CONTROL_LIFT) lifts << c.parameters;
    EXPECT_EQ(lifts, (QList<int>{0, 4, 2}));
}

}  // namespace
}  // namespace kx
