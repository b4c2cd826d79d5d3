/*
 * Feeds pointer and wheel events into a canvas and checks the resulting pan, zoom, fling and
 * double tap. The Gesture fixture keeps a clock and sends fingers through the same event path as
 * the canvas input. Thresholds are tested from both sides: small moves must wait without being
 * lost, and larger ones must act on the full distance. Zoom tests also check that the scene point
 * under the pointer or between the fingers stays where it was. Zooms from the wheel and flings are
 * animated, so those tests wait before reading the final state.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QWheelEvent>
#include <cmath>

#include "canvas/core/canvas_widget.h"
#include "canvas/input/canvas_event_manager.h"
#include "canvas/input/gesture_detectors.h"
#include "canvas_input_support.h"
#include "canvas_test_support.h"

namespace kx {
namespace {

using Kind = PointerEvent::Kind;

struct Gesture : test::InputCanvas {
    CanvasViewBox& box() { return canvas.canvasViewBox(); }
    QPointF translation() { return {box().translateX(), box().translateY()}; }
    // Replaces the whole matrix, so any earlier translation is lost. Call it before taking the
    // starting translation.
    void setScale(double s) {
        Matrix4 m;
        m.scale(s, s);
        box().changeMatrix(m, false);
    }
    void settle() {
        // A failed ASSERT leaves this helper but not the test that called it, so the checks after
        // a timeout still run.
        ASSERT_TRUE(test::waitFor([&] { return !box().isAnimating(); }));
    }
    // Two fingers from their start points, each moved by its own steps.
    void twoFingers(QPointF a, QPointF b, const std::vector<std::pair<QPointF, QPointF>>& steps) {
        down(1, a);
        down(2, b);
        for (const auto& [da, db] : steps) {
            // Both fingers share one time step, but finger 1 is sent first. The detectors
            // therefore see a moment where just one finger has moved, and must not act wrongly on
            // it.
            now += 16;
            a += da;
            b += db;
            move(1, a);
            move(2, b);
        }
    }
};

TEST(ViewBoxGesture, TwoFingerPanTakesTheLargerMoveAlongOneAxis) {
    struct Case {
        const char* name;
        std::vector<std::pair<QPointF, QPointF>> steps;
        QPointF panned;
    };
    // Moves in the same direction give the larger one, so 4 and 6 pan by 6; opposite moves give
    // nothing. Steps of 2 px stay pending and count from the start, so the second one pans by the
    // full 4. The apart case changes the distance by 10, too little to start a pinch.
    const std::vector<Case> cases = {
        {"both right", {{{4, 0}, {6, 0}}}, {6, 0}},
        {"apart", {{{4, 0}, {-6, 0}}}, {0, 0}},
        {"both up", {{{0, -5}, {0, -3}}}, {0, -5}},
        {"2 px steps wait for 3", {{{2, 0}, {2, 0}}}, {0, 0}},
        {"then both reach 4", {{{2, 0}, {2, 0}}, {{2, 0}, {2, 0}}}, {4, 0}},
    };
    for (const auto& c : cases) {
        Gesture t;
        const QPointF before = t.translation();
        t.twoFingers({100, 100}, {200, 100}, c.steps);
        EXPECT_EQ(t.translation() - before, c.panned) << c.name;
        // The component may claim the event only when it really panned, otherwise it would report
        // gestures that had no effect.
        EXPECT_EQ(t.canvas.canvasEventManager().canvasTranslateComponent().isCanvasEventHandled,
                  !c.panned.isNull())
            << c.name;
    }
}

TEST(ViewBoxGesture, DragModePansWithOnePointerInStepsOfThree) {
    Gesture t;
    t.canvas.isDragMode = true;
    const QPointF before = t.translation();
    t.down(1, {100, 100});
    // 101 and 102 are less than 3 px from the start, so the reference stays at 100 and 104 pans by
    // 4. The reference then moves to 104, and 108 pans by 4 more.
    for (double x : {101.0, 102.0, 104.0, 108.0, 110.0}) t.move(1, {x, 100});
    t.up(1, {110, 100});
    // 104 and 108 were consumed; the last 2 px were not enough.
    EXPECT_EQ(t.translation() - before, QPointF(8, 0));
}

TEST(ViewBoxGesture, WheelPansByItsDelta) {
    const double step = 5 * M_PI / 2;
    struct Case {
        QPointF delta;
        double scale;
        QPointF content;  // movement in view pixels
    };
    // A delta of 120 pans by about 7.85 view pixels and 240 by twice that, whatever the scale. At
    // 0.5 the scene distance is therefore larger than the view distance.
    for (const auto& c : std::vector<Case>{{{0, -120}, 1, {0, -step}},
                                           {{0, 120}, 2, {0, step}},
                                           {{-120, 0}, 1, {-step, 0}},
                                           {{0, -240}, 0.5, {0, -2 * step}},
                                           {{0, 0}, 1, {0, 0}}}) {
        Gesture t;
        t.setScale(c.scale);
        const QPointF before = t.translation();
        t.wheel({300, 200}, c.delta);
        const QPointF moved = t.translation() - before;
        EXPECT_NEAR(moved.x(), c.content.x(), 1e-9) << c.delta.x() << "," << c.delta.y();
        EXPECT_NEAR(moved.y(), c.content.y(), 1e-9) << c.delta.x() << "," << c.delta.y();
    }
}

TEST(ViewBoxGesture, CtrlWheelZoomsAboutThePointerWithinItsLimits) {
    struct Case {
        double scale;
        double delta;
        double expected;
    };
    // 0.26 × 0.95 = 0.247 is cut to 0.25, and 9.8 × 1.05 = 10.29 is cut to 10. From 0.2 a plain
    // clamp would raise the scale to 0.25, turning a zoom-out into a zoom-in.
    for (const auto& c : std::vector<Case>{{1, -120, 0.95},
                                           {1, 120, 1.05},
                                           {0.26, -120, 0.25},
                                           {9.8, 120, 10},
                                           // At or under the floor a zoom-out stays put, never zooms in.
                                           {0.25, -120, 0.25},
                                           {0.2, -120, 0.2},
                                           {1, 0, 1}}) {
        Gesture t;
        t.setScale(c.scale);
        t.canvas.isCtrlPressed = true;
        const QPointF at(250, 150);
        // Taken before the zoom, so it is the scene point that has to remain under the pointer.
        const QPointF pivot = t.box().toScenePoint(at);
        t.wheel(at, {0, c.delta});
        t.settle();
        EXPECT_NEAR(t.box().scaleX(), c.expected, 1e-9) << c.scale << " " << c.delta;
        const QPointF stays = t.box().toViewPoint(pivot);
        EXPECT_NEAR(stays.x(), at.x(), 1e-6);
        EXPECT_NEAR(stays.y(), at.y(), 1e-6);
    }
}

TEST(ViewBoxGesture, PinchZoomsOnceTheDistanceChangedByEighteen) {
    Gesture t;
    t.twoFingers({100, 100}, {200, 100}, {{{-5, 0}, {5, 0}}});  // 100 -> 110
    EXPECT_EQ(t.box().scaleX(), 1);
    const QPointF pivot = t.box().toScenePoint({150, 100});
    t.now += 16;
    // With finger 2 still at 205 the distance is 115, a change of 15, which is not enough. Its
    // move to 210 makes 120, a change of 20, and the scale becomes 120 / 100 = 1.2 about the
    // midpoint 150.
    t.move(1, {90, 100});
    t.move(2, {210, 100});  // 100 -> 120, still measured from the start
    EXPECT_NEAR(t.box().scaleX(), 1.2, 1e-9);
    const QPointF stays = t.box().toViewPoint(pivot);
    EXPECT_NEAR(stays.x(), 150, 1e-6);
    EXPECT_TRUE(t.canvas.canvasEventManager().canvasScaleComponent().isCanvasEventHandled);
}

TEST(ViewBoxGesture, PinchFromOneSpotIsIgnored) {
    Gesture t;
    // The starting distance is 0, so a ratio to it would be infinite and would spoil the matrix
    // for good.
    t.twoFingers({100, 100}, {100, 100}, {{{-20, 0}, {20, 0}}});
    EXPECT_EQ(t.box().scaleX(), 1);
    EXPECT_TRUE(std::isfinite(t.box().translateX()));
}

TEST(ViewBoxGesture, TwoFingerFlickFlingsOnlyWhenFastEnough) {
    struct Case {
        int fingers;
        double speed;  // px per second
        bool flings;
    };
    for (const auto& c : std::vector<Case>{{2, 1500, true}, {1, 1500, false}, {2, 900, false}}) {
        Gesture t;
        for (int f = 1; f <= c.fingers; ++f) t.down(f, {100.0, 100.0 * f});
        double x = 100;
        for (int i = 0; i < 6; ++i) {
            t.now += 10;
            // Ten milliseconds per step, so 1500 px per second is 15 px each time. The fingers are
            // 100 px apart vertically and move together, which keeps a pinch from starting.
            x += c.speed / 100;
            for (int f = 1; f <= c.fingers; ++f) t.move(f, {x, 100.0 * f});
        }
        auto& fling = t.canvas.canvasEventManager().canvasFlingComponent();
        // Read before the finger lifts, so the drag itself is not counted as fling travel.
        const double released = t.box().translateX();
        t.up(1, {x, 100});
        EXPECT_EQ(bool(fling.flingController), c.flings) << c.fingers << " " << c.speed;
        if (!c.flings) continue;
        ASSERT_TRUE(test::waitFor([&] { return !fling.flingController; }));
        EXPECT_NEAR(t.box().translateX() - released, flingPosition(0, c.speed, 1.0), 1.0);
    }
}

TEST(ViewBoxGesture, NewFlingStopsTheRunningOne) {
    Gesture t;
    auto& fling = t.canvas.canvasEventManager().canvasFlingComponent();
    // Calling the handler directly supplies the velocity, so the test does not depend on how it is
    // estimated.
    fling.handleFlingDetectorPointerEvent(PointerEvent::make(Kind::up, 1, {}), {2000, 0});
    EXPECT_FALSE(fling.flingController) << "needs two pointers";
    t.down(1, {100, 100});
    t.down(2, {200, 100});
    fling.handleFlingDetectorPointerEvent(PointerEvent::make(Kind::up, 1, {}), {2000, 0});
    // QPointer becomes null if the animation is deleted, so the check below can accept either a
    // deleted or a stopped fling.
    QPointer<QVariantAnimation> first = fling.flingController;
    ASSERT_TRUE(first);
    fling.handleFlingDetectorPointerEvent(PointerEvent::make(Kind::up, 1, {}), {0, -3000});
    EXPECT_TRUE(!first || first->state() == QAbstractAnimation::Stopped)
        << "the first fling is still running";
    // A finger going down stops the fling too.
    t.down(3, {50, 50});
    EXPECT_FALSE(fling.flingController);
}

struct TapCounter : DoubleTapDetectorMixin {
    int taps = 0;
    bool onDoubleTapDetectorPointerEvent(const PointerEvent&) override { return ++taps, true; }
};

TEST(DoubleTapDetector, SecondTapMustFollowSoonAndClose) {
    struct Case {
        quint64 gap;
        QPointF second;
        int taps;
    };
    // The gap runs from the first press to the second. 300 ms and 10 px still count as a double
    // tap; 350 ms, or 18 px in either direction, does not.
    for (const auto& c : std::vector<Case>{
             {250, {10, 0}, 1}, {300, {0, 0}, 1}, {350, {0, 0}, 0}, {250, {20, 0}, 0}, {250, {0, 18}, 0}}) {
        TapCounter d;
        const QPointF first(100, 100);
        d.addDoubleTapDetectorPointerEvent(PointerEvent::make(Kind::down, 1, first, 5000));
        d.addDoubleTapDetectorPointerEvent(PointerEvent::make(Kind::up, 1, first, 5050));
        d.addDoubleTapDetectorPointerEvent(PointerEvent::make(Kind::down, 1, first + c.second, 5000 + c.gap));
        d.addDoubleTapDetectorPointerEvent(PointerEvent::make(Kind::up, 1, first + c.second, 5050 + c.gap));
        EXPECT_EQ(d.taps, c.taps) << c.gap << " " << c.second.x() << "," << c.second.y();
    }
}

TEST(CanvasWidgetInput, CtrlStateComesFromEachWheelEvent) {
    CanvasDelegate canvas;
    CanvasWidget widget(&canvas);
    widget.resize(600, 400);
    widget.show();
    auto& box = canvas.canvasViewBox();
    // A Ctrl key-up that went elsewhere must not leave the wheel zooming.
    canvas.isCtrlPressed = true;
    // The event has no modifier although the flag says Ctrl is down. The event must win: the view
    // pans by one wheel step and the scale stays at 1.
    QWheelEvent plain({300, 200}, widget.mapToGlobal(QPointF(300, 200)), {}, {0, -120}, Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(&widget, &plain);
    EXPECT_EQ(box.scaleX(), 1);
    EXPECT_NEAR(box.translateY(), -5 * M_PI / 2, 1e-9);
    QWheelEvent zoom({300, 200}, widget.mapToGlobal(QPointF(300, 200)), {}, {0, -120}, Qt::NoButton,
                     Qt::ControlModifier, Qt::NoScrollPhase, false);
    // The same wheel step with Ctrl in the event zooms out by 0.95, so the state is taken up again
    // from the event itself.
    QApplication::sendEvent(&widget, &zoom);
    ASSERT_TRUE(test::waitFor([&] { return !box.isAnimating(); }));
    EXPECT_NEAR(box.scaleX(), 0.95, 1e-9);
}

}  // namespace
}  // namespace kx
