/*
 * Feeds hand-made pointer events to the touch detectors and checks which gestures come out. The
 * single-pointer detector turns a down followed by an up or by enough time into a click or a long
 * press, while the multi-pointer one tracks the pointers that are down, their movement and a
 * shared hold. Small recording subclasses catch the results, and a manual timer source moves time
 * by exact steps, so no detector test waits on a real clock. The last tests cover the ends of that
 * path: Qt events becoming pointer events, and a real widget running its action on a click.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QMouseEvent>
#include <QPointingDevice>
#include <QTest>
#include <QTouchEvent>
#include <QWheelEvent>
#include <vector>

#include "foundation/nav/timer_source.h"
#include "foundation/touch/event_ex.h"
#include "foundation/touch/multi_pointer_detector_mixin.h"
#include "foundation/touch/pointer_event.h"
#include "foundation/touch/touch_detector_mixin.h"
#include "foundation/touch/touch_detector_widget.h"
#include "test_support/test_app.h"
#include "test_support/wait_until.h"

using namespace kx;
using Kind = PointerEvent::Kind;

namespace {

PointerEvent ev(Kind kind, int pointer, double x, double y) {
    return PointerEvent::make(kind, pointer, QPointF(x, y));
}

struct Detected {
    TouchDetectorType type;
    int pointer;
    QPointF at;
};

class RecordingTouchDetector : public TouchDetectorMixin {
public:
    // The detector is given a reference, so the tests declare the timer source first; it is then
    // destroyed last.
    explicit RecordingTouchDetector(TimerSource& timers) : TouchDetectorMixin(timers) {}
    bool onTouchDetectorPointerEvent(const PointerEvent& event, TouchDetectorType type) override {
        seen.push_back({type, event.pointer, event.localPosition});
        // False tells the base that the gesture was not consumed.
        return false;
    }
    std::vector<Detected> seen;
};

class RecordingMultiDetector : public MultiPointerDetectorMixin {
public:
    explicit RecordingMultiDetector(TimerSource& timers) : MultiPointerDetectorMixin(timers) {}
    // The return value decides whether the base treats the movement as used up; consume lets a
    // test switch that between two events.
    bool handleMultiPointerDetectorPointerEvent(const PointerEvent& event) override {
        handledKinds.push_back(event.kind);
        return consume;
    }
    void onSelfMultiLongPress() override { ++longPresses; }
    bool consume = false;
    std::vector<Kind> handledKinds;
    int longPresses = 0;
};

}  // namespace

TEST(TouchDetector, AClickIsAnUpWithinTheSlopOnBothAxes) {
    struct Case {
        const char* name;
        QPointF up;
        bool click;
    };
    // The slop is 18 on each axis and includes its edge: from 10, an up at 28 or at -8 is still a
    // click and one at 28.5 is not. The last case moves 15 on both axes, about 21 in a straight
    // line, and still counts.
    const Case cases[] = {
        {"same place", {10, 10}, true},
        {"exactly the slop in x", {28, 10}, true},
        {"just past the slop in x", {28.5, 10}, false},
        {"exactly the slop in y", {10, -8}, true},
        {"just past the slop in y", {10, 28.5}, false},
        {"within on each axis though farther than 18 as a distance", {25, 25}, true},
    };
    for (const Case& c : cases) {
        ManualTimerSource timers;
        RecordingTouchDetector d(timers);
        d.addTouchDetectorPointerEvent(ev(Kind::down, 1, 10, 10));
        timers.advance(100);
        d.addTouchDetectorPointerEvent(ev(Kind::up, 1, c.up.x(), c.up.y()));
        // Fatal on purpose, since the lines below read the first element.
        ASSERT_EQ(d.seen.size(), c.click ? 1u : 0u) << c.name;
        if (c.click) {
            EXPECT_EQ(d.seen[0].type, TouchDetectorType::click) << c.name;
            EXPECT_EQ(d.seen[0].at, c.up) << c.name << ": the click carries the up event";
        }
        EXPECT_EQ(timers.pendingCount(), 0) << c.name << ": the long-press timer is cancelled";
        timers.advance(1000);
        EXPECT_EQ(d.seen.size(), c.click ? 1u : 0u) << c.name << ": no long press after the up";
    }
}

TEST(TouchDetector, LongPressFiresAfterHalfASecondEvenWhenThePointerMoved) {
    ManualTimerSource timers;
    RecordingTouchDetector d(timers);
    d.addTouchDetectorPointerEvent(ev(Kind::down, 1, 10, 10));
    // A move of 100 is far past the click slop, yet it does not stop the long press, which is
    // reported at the place of the down and not at the latest position.
    d.addTouchDetectorPointerEvent(ev(Kind::move, 1, 110, 10));
    timers.advance(499);
    EXPECT_TRUE(d.seen.empty());
    timers.advance(1);
    ASSERT_EQ(d.seen.size(), 1u);
    EXPECT_EQ(d.seen[0].type, TouchDetectorType::longPress);
    EXPECT_EQ(d.seen[0].at, QPointF(10, 10)) << "reported with the down event";

    // The up is back exactly where the down was, so only the long press already reported keeps it
    // from being a click.
    d.addTouchDetectorPointerEvent(ev(Kind::up, 1, 10, 10));
    EXPECT_EQ(d.seen.size(), 1u) << "the up after a long press is no click";
}

TEST(TouchDetector, CancelGivesNothingAndPointersAreIndependent) {
    ManualTimerSource timers;
    RecordingTouchDetector d(timers);
    d.addTouchDetectorPointerEvent(ev(Kind::down, 1, 0, 0));
    d.addTouchDetectorPointerEvent(ev(Kind::down, 2, 50, 50));
    timers.advance(200);
    d.addTouchDetectorPointerEvent(ev(Kind::cancel, 1, 0, 0));
    // The cancel forgets the pointer, so an up that still follows finds no down to pair with.
    d.addTouchDetectorPointerEvent(ev(Kind::up, 1, 0, 0));
    EXPECT_TRUE(d.seen.empty()) << "a cancelled pointer gives no click";
    // Pointer 2 went down at 0, and 200 + 300 reaches its 500 ms. The cancel of pointer 1 has not
    // touched that timer.
    timers.advance(300);
    ASSERT_EQ(d.seen.size(), 1u);
    EXPECT_EQ(d.seen[0].pointer, 2);
    EXPECT_EQ(d.seen[0].type, TouchDetectorType::longPress);
}

TEST(TouchDetector, WithLongPressOffOnlyClicksAreReported) {
    ManualTimerSource timers;
    RecordingTouchDetector d(timers);
    // Set before the down, as this is the event that would start the timer.
    d.touchLongPressEnabled = false;
    d.addTouchDetectorPointerEvent(ev(Kind::down, 1, 0, 0));
    timers.advance(2000);
    EXPECT_TRUE(d.seen.empty());
    // The up comes after 2000 ms, so with long presses off there is no upper limit on how long a
    // click may take.
    d.addTouchDetectorPointerEvent(ev(Kind::up, 1, 0, 0));
    ASSERT_EQ(d.seen.size(), 1u);
    EXPECT_EQ(d.seen[0].type, TouchDetectorType::click);
}

TEST(MultiPointerDetector, FourPointersHeldStillGiveOneLongPress) {
    ManualTimerSource timers;
    RecordingMultiDetector d(timers);
    d.multiLongPressTime = 2000;
    // The downs come at 0, 500, 1000 and 1500, and the loop ends at 2000. The wait of 2000 counts
    // from the last down, so it is due at 3500: 1499 more gives 3499 and the final 1 reaches it.
    for (int p = 1; p <= 4; ++p) {
        d.addMultiPointerDetectorPointerEvent(ev(Kind::down, p, p * 10, 0));
        timers.advance(500);  // each new pointer restarts the wait
    }
    timers.advance(1499);
    EXPECT_EQ(d.longPresses, 0);
    // Pointer 2 went down at (20, 0), so this is 17 on both axes, one short of what cancels the
    // wait.
    d.addMultiPointerDetectorPointerEvent(ev(Kind::move, 2, 20 + 17, 17));  // small moves are fine
    timers.advance(1);
    EXPECT_EQ(d.longPresses, 1);
    // The pointers are still down, but the hold is reported once and is not repeated.
    timers.advance(10000);
    EXPECT_EQ(d.longPresses, 1);
}

TEST(MultiPointerDetector, LiftingOrMovingAPointerCancelsTheLongPress) {
    struct Case {
        const char* name;
        PointerEvent event;
    };
    // A move of exactly 18 already cancels here, from 30 to 48 or from 0 to -18, whereas a click
    // still accepts exactly 18.
    const Case cases[] = {
        {"a pointer lifted", ev(Kind::up, 3, 30, 0)},
        {"a pointer cancelled", ev(Kind::cancel, 3, 30, 0)},
        {"a pointer moved 18 in x", ev(Kind::move, 3, 48, 0)},
        {"a pointer moved 18 in y", ev(Kind::move, 3, 30, -18)},
    };
    for (const Case& c : cases) {
        ManualTimerSource timers;
        RecordingMultiDetector d(timers);
        d.multiLongPressTime = 2000;
        for (int p = 1; p <= 4; ++p) d.addMultiPointerDetectorPointerEvent(ev(Kind::down, p, p * 10, 0));
        timers.advance(1000);
        d.addMultiPointerDetectorPointerEvent(c.event);
        // Runs far past the 2000 the hold would have needed, so a wait that was merely restarted
        // by the event would show as well.
        timers.advance(5000);
        EXPECT_EQ(d.longPresses, 0) << c.name;
    }
}

TEST(MultiPointerDetector, IgnoresSynthesisedHoverAndEnterEvents) {
    ManualTimerSource timers;
    RecordingMultiDetector d(timers);
    PointerEvent synthesized = ev(Kind::move, 1, 5, 5);
    // The kind is a plain move, so it is only this flag that keeps the event from the host.
    synthesized.synthesized = true;
    d.addMultiPointerDetectorPointerEvent(synthesized);
    d.addMultiPointerDetectorPointerEvent(ev(Kind::hover, 1, 5, 5));
    d.addMultiPointerDetectorPointerEvent(ev(Kind::enter, 1, 5, 5));
    EXPECT_TRUE(d.handledKinds.empty());
    // A scroll reaches the host although no pointer is down.
    d.addMultiPointerDetectorPointerEvent(ev(Kind::scroll, 0, 5, 5));
    EXPECT_EQ(d.handledKinds, std::vector<Kind>{Kind::scroll});
}

TEST(MultiPointerDetector, DeltasAreMeasuredFromWhereTheHostLastConsumed) {
    ManualTimerSource timers;
    RecordingMultiDetector d(timers);
    d.addMultiPointerDetectorPointerEvent(ev(Kind::down, 1, 0, 0));
    d.addMultiPointerDetectorPointerEvent(ev(Kind::down, 2, 100, 0));
    // The host does not consume this move, so the starting point stays at 0 and the distance of 10
    // keeps counting.
    d.addMultiPointerDetectorPointerEvent(ev(Kind::move, 1, 10, 0));
    EXPECT_EQ(MultiPointerDetectorMixin::getPointerDeltaList(d.pointerMoveMap, d.pointerDownMap),
              (std::vector<QPointF>{{10, 0}, {0, 0}}));
    EXPECT_FALSE(d.handled);

    d.consume = true;
    // Once the host consumes, the current positions become the new starting points, so both deltas
    // drop to zero although pointer 1 has gone from 0 to 30.
    d.addMultiPointerDetectorPointerEvent(ev(Kind::move, 1, 30, 0));
    EXPECT_TRUE(d.handled);
    EXPECT_EQ(MultiPointerDetectorMixin::getPointerDeltaList(d.pointerMoveMap, d.pointerDownMap),
              (std::vector<QPointF>{{0, 0}, {0, 0}}));
    // The positions are now 30 and 100 on x, which gives a left edge of 30 and a width of 70; both
    // lie at 0 on y, so there is no height.
    EXPECT_EQ(MultiPointerDetectorMixin::getPointerBounds(d.pointerMoveMap), QRectF(30, 0, 70, 0));

    d.addMultiPointerDetectorPointerEvent(ev(Kind::up, 1, 30, 0));
    EXPECT_EQ(d.pointerCount(), 1);
    EXPECT_TRUE(d.handled) << "one pointer is still down";
    // handled lasts for the whole gesture and is reset only when the last pointer leaves.
    d.addMultiPointerDetectorPointerEvent(ev(Kind::up, 2, 100, 0));
    EXPECT_EQ(d.pointerCount(), 0);
    EXPECT_FALSE(d.handled);
}

TEST(MultiPointerDetector, BoundsAndDeltaListsOfSparseMaps) {
    PointerMap empty, one, two;
    one.put(ev(Kind::down, 1, 5, 7));
    two.put(ev(Kind::down, 2, 1, 1));
    two.put(ev(Kind::down, 1, 6, 9));
    EXPECT_EQ(MultiPointerDetectorMixin::getPointerBounds(empty), QRectF());
    // A single pointer has a position but no extent, unlike the empty map, which gives a null
    // rectangle.
    EXPECT_EQ(MultiPointerDetectorMixin::getPointerBounds(one), QRectF(5, 7, 0, 0));
    EXPECT_TRUE(MultiPointerDetectorMixin::getPointerDeltaList(one, empty).empty());
    // The first map minus the second, for pointers found in both: (6, 9) minus (5, 7) is (1, 2).
    EXPECT_EQ(MultiPointerDetectorMixin::getPointerDeltaList(two, one), std::vector<QPointF>{QPointF(1, 2)})
        << "pointer 2 is only in one map";
}

TEST(EventEx, MoveExceedComparesAxisByAxisAndStrictly) {
    const PointerEvent e = ev(Kind::move, 1, 10, 10);
    // Without a starting point there is nothing to compare with, and the answer is no.
    EXPECT_FALSE(EventEx::isMoveExceed(e, std::nullopt));
    // The distance is exactly 5 on both axes and does not count as exceeded; the 5.1 on one axis
    // in the next check does.
    EXPECT_FALSE(EventEx::isMoveExceed(e, QPointF(15, 15)));
    EXPECT_TRUE(EventEx::isMoveExceed(e, QPointF(15.1, 10)));
    // The cancel keeps the pointer number and position of the event it is made from, so a detector
    // can match it to the same pointer.
    const PointerEvent cancel = createPointerCancelEvent(e);
    EXPECT_EQ(cancel.kind, Kind::cancel);
    EXPECT_EQ(cancel.pointer, 1);
    EXPECT_EQ(cancel.localPosition, e.localPosition);
}

TEST(PointerEventAdapter, MouseTouchAndWheelBecomePointerEvents) {
    test::ensureApp();
    const QPointF at(12, 34);
    // Own devices: events made without one fall back to a primary device that the test binary
    // would otherwise tear down after the application at exit.
    QPointingDevice mouse(QStringLiteral("mouse"), 41, QInputDevice::DeviceType::Mouse,
                          QPointingDevice::PointerType::Generic, QInputDevice::Capability::Position, 1, 3);
    QMouseEvent press(QEvent::MouseButtonPress, at, at, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier,
                      &mouse);
    auto events = pointerEventsFromQt(&press);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].kind, Kind::down);
    EXPECT_EQ(events[0].localPosition, at);
    EXPECT_EQ(events[0].deviceKind, PointerEvent::DeviceKind::mouse);

    // A mouse move with no button held is a hover, not a move.
    QMouseEvent hover(QEvent::MouseMove, at, at, Qt::NoButton, Qt::NoButton, Qt::NoModifier, &mouse);
    EXPECT_EQ(pointerEventsFromQt(&hover).at(0).kind, Kind::hover);

    QPointingDevice screen(QStringLiteral("screen"), 42, QInputDevice::DeviceType::TouchScreen,
                           QPointingDevice::PointerType::Finger,
                           QInputDevice::Capability::Position | QInputDevice::Capability::Area, 10, 0);
    // Qt can make mouse events out of touches. The touch arrives as an event of its own as well,
    // so taking both would count one finger twice.
    QMouseEvent fromTouch(QEvent::MouseButtonPress, at, at, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier,
                          &screen);
    EXPECT_TRUE(pointerEventsFromQt(&fromTouch).empty()) << "mouse made from touch is dropped";

    QList<QEventPoint> points{QEventPoint(3, QEventPoint::Pressed, QPointF(1, 2), QPointF(1, 2)),
                              QEventPoint(4, QEventPoint::Stationary, QPointF(5, 6), QPointF(5, 6))};
    QTouchEvent touch(QEvent::TouchBegin, &screen, Qt::NoModifier, points);
    events = pointerEventsFromQt(&touch);
    ASSERT_EQ(events.size(), 1u) << "points that stood still are left out";
    EXPECT_EQ(events[0].kind, Kind::down);
    // The pressed point has Qt's id 3 and comes out as pointer 4, so the adapter adds one. It is
    // not the second point, whose id is 4 but which stood still.
    EXPECT_EQ(events[0].pointer, 4);
    EXPECT_EQ(events[0].deviceKind, PointerEvent::DeviceKind::touch);
    EXPECT_TRUE(EventEx::isTouchEvent(events[0]));

    QWheelEvent wheel(at, at, QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase,
                      false);
    events = pointerEventsFromQt(&wheel);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].kind, Kind::scroll);
    // The event has no pixel delta, so the scroll distance is the angle delta, carried over
    // without scaling.
    EXPECT_EQ(events[0].scrollDelta, QPointF(0, 120));
}

TEST(TouchDetectorWidgetTest, ClicksRunTheActionAndWithoutOneThePointerPassesThrough) {
    test::ensureApp();
    QWidget window;
    window.resize(200, 100);
    int clicks = 0;
    QWidget* wrapped =
        TouchDetectorWidgetEx::onTouchDetector(new QLabel(QStringLiteral("icon")), true, [&] { ++clicks; });
    wrapped->setParent(&window);
    wrapped->setGeometry(0, 0, 100, 100);
    // Covers x from 100 to 199, next to the wrapped label, so each widget is hit by its own
    // coordinates.
    auto* bare = new TouchDetectorWidget(new QLabel(QStringLiteral("bare")), nullptr, &window);
    bare->setGeometry(100, 0, 100, 100);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, kx::kWaitLimitMs));

    QTest::mouseClick(wrapped, Qt::LeftButton, {}, QPoint(50, 50));
    EXPECT_EQ(clicks, 1);
    QTest::mousePress(wrapped, Qt::LeftButton, {}, QPoint(10, 10));
    // The release is 50 to the right of the press, well past the slop of 18.
    QTest::mouseRelease(wrapped, Qt::LeftButton, {}, QPoint(60, 10));
    EXPECT_EQ(clicks, 1) << "released too far away";

    // childAt skips widgets that are transparent to the mouse, so a null answer means that a click
    // here would go to the window beneath.
    EXPECT_EQ(window.childAt(150, 50), nullptr) << "no callback: not hit";
    QWidget* plain = new QLabel(QStringLiteral("plain"));
    // With the detector turned off the child comes back as it is, without a wrapper or a parent,
    // so the test has to delete it itself.
    EXPECT_EQ(TouchDetectorWidgetEx::onTouchDetector(plain, false, [] {}), plain);
    delete plain;
}
