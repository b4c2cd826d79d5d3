/*
 * Checks the animated and touch-driven views without waiting for real time or real fingers.
 * Animation clocks are set by hand, mouse events are sent straight to the widgets, and the pinch
 * detector is fed points directly. Each test also pins down a limit: where rings stop, when a
 * press ends, who owns a controller and how many fingers count.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QTest>
#include <QVariantAnimation>
#include <memory>

#include "ui_kit/view/pinch_gesture_widget.h"
#include "ui_kit/view/radar_scan_widget.h"
#include "ui_kit/view/size_animation_widget.h"
#include "ui_kit/view/state_decoration_widget.h"

namespace kx {
namespace {

TEST(RadarScan, RingsAndSweep) {
    // Each radius is the last one times 1.4: 40, 56, 78.4. The next, 109.76, would pass the limit
    // of 100.
    const auto rings = RadarScanWidget::ringRadii(40, 0.4, 100);
    ASSERT_EQ(rings.size(), 3u);
    EXPECT_DOUBLE_EQ(rings[1], 56);
    EXPECT_DOUBLE_EQ(rings[2], 78.4);
    EXPECT_TRUE(RadarScanWidget::ringRadii(40, 0.4, 39).empty());
    EXPECT_EQ(RadarScanWidget::ringRadii(40, 0, 100).size(), 1u);  // no endless loop

    // -4 degrees per 60 Hz frame, measured by time: 1/60 s turns it by 4 degrees.
    EXPECT_NEAR(RadarScanWidget::advance(100, -4, 1000.0 / 60), 96, 1e-9);
    // Crossing an end restarts at the other end and drops the remainder: 2 - 4 gives 360, not 358,
    // and 359 + 4 gives 0, not 3.
    EXPECT_EQ(RadarScanWidget::advance(2, -4, 1000.0 / 60), 360);
    EXPECT_EQ(RadarScanWidget::advance(359, 4, 1000.0 / 60), 0);

    RadarScanWidget radar;
    EXPECT_FALSE(radar.isRunning());
    radar.show();
    EXPECT_TRUE(radar.isRunning());
    radar.hide();
    EXPECT_FALSE(radar.isRunning());
}

TEST(StateDecoration, PressedLookFollowsThePointer) {
    const BoxDecoration plain{QColor(0xFFE9E1D8u), 4, {}, 0};
    const BoxDecoration pressed{QColor(0x1F000000u), 4, {}, 0};
    StateDecorationWidget key(new QLabel("7"), plain, true, pressed);
    key.resize(60, 40);
    key.show();
    int taps = 0;
    QObject::connect(&key, &StateDecorationWidget::tapped, [&] { ++taps; });
    QTest::mousePress(&key, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_TRUE(key.isPressed());
    QTest::mouseMove(&key, QPoint(16, 10));  // 6 px sideways
    EXPECT_FALSE(key.isPressed());
    QTest::mouseRelease(&key, Qt::LeftButton, {}, QPoint(16, 10));
    // Moving away ended only the pressed look; the release inside the widget still counts as a
    // tap.
    EXPECT_EQ(taps, 1);

    StateDecorationWidget off(nullptr, plain, false, pressed);
    off.resize(60, 40);
    off.show();
    QTest::mousePress(&off, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_FALSE(off.isPressed());
}

TEST(SizeAnimation, TheOwnersControllerStaysTheOwners) {
    // Both animations are declared before the box, so they outlive it. They are never started:
    // setCurrentTime alone moves their value.
    QVariantAnimation first, second;
    first.setStartValue(0.0);
    first.setEndValue(1.0);
    second.setStartValue(0.0);
    second.setEndValue(1.0);
    auto* child = new QLabel("panel");
    child->setFixedHeight(100);
    QPointer<QVariantAnimation> guard(&first);
    {
        SizeAnimationWidget box(child, &first);
        first.setCurrentTime(first.duration() / 2);
        EXPECT_NEAR(box.factor(), 0.5, 0.01);
        EXPECT_NEAR(box.sizeHint().height(), 50, 1);

        box.setController(&second);
        first.setCurrentTime(first.duration());
        // Finishing the first would give 1.0 if it were still connected. The second stands at its
        // start, hence 0.
        EXPECT_NEAR(box.factor(), 0.0, 1e-9);  // no longer listening to the first
        second.setCurrentTime(second.duration());
        EXPECT_NEAR(box.factor(), 1.0, 1e-9);
    }
    EXPECT_FALSE(guard.isNull());
    second.setCurrentTime(0);  // the widget is gone; nothing listens and nothing breaks
}

TEST(PinchGesture, FourFingersPinchOnce) {
    PinchDetector d;
    const QPointF corners[] = {{0, 0}, {300, 0}, {0, 300}, {300, 300}};
    for (int i = 0; i < 4; ++i) d.down(i, corners[i]);
    EXPECT_FALSE(d.move(0, {50, 50}));  // 50 closer: not yet
    EXPECT_FALSE(d.move(1, {200, 50}));
    // The points now span x from 0 to 200, where they began with 0 to 300.
    EXPECT_TRUE(d.move(3, {200, 200}));   // now 100 narrower
    EXPECT_FALSE(d.move(3, {150, 150}));  // going on without lifting fires nothing
    for (int i = 0; i < 4; ++i) d.up(i);
    // Lifting all the fingers clears the handled mark, so a new pinch can fire.
    EXPECT_FALSE(d.isHandled());

    PinchDetector three;
    for (int i = 0; i < 3; ++i) three.down(i, corners[i]);
    EXPECT_FALSE(three.move(0, {140, 140}));

    int presses = 0;
    PinchGestureWidget w(nullptr, {}, 2000, [&] { ++presses; });
    for (int i = 0; i < 3; ++i) w.detector().down(i, corners[i]);
    // Called directly instead of waiting for the press to last. Three fingers do nothing; the
    // fourth, added below, makes it count.
    w.longPressElapsed();
    EXPECT_EQ(presses, 0);
    w.detector().down(3, corners[3]);
    w.longPressElapsed();
    EXPECT_EQ(presses, 1);
}

}  // namespace
}  // namespace kx
