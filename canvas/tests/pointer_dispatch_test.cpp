#include "canvas/input/pointer_dispatch.h"

#include <gtest/gtest.h>

#include <QStringList>

#include "canvas/input/canvas_event_manager.h"
#include "canvas/manager/canvas_element_control_manager.h"
#include "canvas/manager/canvas_element_manager.h"
#include "canvas/manager/canvas_undo_manager.h"
#include "canvas/manager/element_select_component.h"
#include "canvas_input_support.h"
#include "canvas_test_support.h"

namespace kx {
namespace {

using Kind = PointerEvent::Kind;

// Writes every call it gets into a shared log; claims and answers as told.
struct Client : IHandleEventMixin {
    QString name;
    QStringList* log;
    std::optional<Kind> claimOn;
    bool handles = false;

    Client(QString n, QStringList* l) : name(std::move(n)), log(l) {}

    void dispatchPointerEvent(const PointerEvent& e) override {
        IHandleEventMixin::dispatchPointerEvent(e);
        *log << name + ":see:" + toString(e.kind);
    }
    bool interceptPointerEvent(PointerDispatchMixin&, const PointerEvent& e) override {
        return claimOn && *claimOn == e.kind;
    }
    bool onPointerEvent(PointerDispatchMixin&, const PointerEvent& e) override {
        *log << name + ":on:" + toString(e.kind);
        return handles;
    }
};

struct Dispatch {
    QStringList log;
    PointerDispatchMixin dispatcher;
    Client a{"a", &log}, b{"b", &log}, c{"c", &log}, d{"d", &log};

    Dispatch() {
        for (auto* client : {&a, &b, &c, &d}) dispatcher.addHandleEventClient(client);
        dispatcher.addHandleEventClient(&a);  // already there: keeps its place
    }
    QStringList send(Kind kind, int pointer = 1, QPointF at = {}) {
        log.clear();
        dispatcher.handleDispatchEvent(PointerEvent::make(kind, pointer, at));
        return log;
    }
};

TEST(PointerDispatch, UnclaimedEventsReachEveryClientInOrder) {
    Dispatch t;
    EXPECT_EQ(t.send(Kind::down).join(' '),
              "a:see:down b:see:down c:see:down d:see:down a:on:down b:on:down c:on:down d:on:down");
    // A client that answers true ends the broadcast; a disabled one hears nothing at all.
    t.b.handles = true;
    t.c.enableEventHandled = false;
    EXPECT_EQ(t.send(Kind::move).join(' '), "a:see:move b:see:move d:see:move a:on:move b:on:move");
}

TEST(PointerDispatch, ClaimCancelsTheOthersOnceAndKeepsTheGesture) {
    Dispatch t;
    t.send(Kind::down);
    t.b.claimOn = Kind::move;
    t.b.handles = true;
    EXPECT_EQ(t.send(Kind::move).join(' '),
              "a:see:move b:see:move c:see:move d:see:move b:on:move a:on:cancel c:on:cancel d:on:cancel");
    // Later moves go to the holder alone, though everybody still sees them.
    t.b.claimOn.reset();
    EXPECT_EQ(t.send(Kind::move).join(' '), "a:see:move b:see:move c:see:move d:see:move b:on:move");
    // A second pointer keeps the holder after the first ends.
    t.send(Kind::down, 2);
    t.send(Kind::up, 1);
    EXPECT_EQ(t.dispatcher.interceptHandleEventClient, &t.b);
    t.send(Kind::up, 2);
    EXPECT_EQ(t.dispatcher.interceptHandleEventClient, nullptr);
    // The next gesture is offered again: nobody claims, so everybody hears it.
    t.b.handles = false;
    EXPECT_EQ(t.send(Kind::down).filter(":on:").join(' '), "a:on:down b:on:down c:on:down d:on:down");
}

TEST(PointerDispatch, IgnoredPointerIsInvisibleUntilItEnds) {
    Dispatch t;
    const auto e = PointerEvent::make(Kind::down, 3, {});
    t.dispatcher.ignoreHandlePointer(e, true);
    EXPECT_TRUE(t.send(Kind::down, 3).isEmpty());
    EXPECT_TRUE(t.send(Kind::move, 3).isEmpty());
    EXPECT_TRUE(t.send(Kind::up, 3).isEmpty());
    EXPECT_FALSE(t.dispatcher.isIgnorePointer(e));
    EXPECT_EQ(t.dispatcher.pointerCount(), 0);
    EXPECT_FALSE(t.send(Kind::down, 3).isEmpty());
}

TEST(PointerDispatch, FirstPointerBookkeeping) {
    Dispatch t;
    t.send(Kind::down, 1, {10, 10});
    t.send(Kind::down, 2, {50, 50});
    ASSERT_TRUE(t.a.firstDownEvent);
    EXPECT_EQ(t.a.firstDownEvent->pointer, 1);
    t.send(Kind::move, 1, {28, 10});
    EXPECT_FALSE(t.a.isFirstMoveExceed());  // exactly 18 is not beyond
    t.send(Kind::move, 1, {28.5, 10});
    EXPECT_TRUE(t.a.isFirstMoveExceed());
    t.send(Kind::up, 1);
    EXPECT_TRUE(t.a.isFirstEventFinished);
    t.send(Kind::down, 4, {1, 1});
    EXPECT_EQ(t.a.firstDownEvent->pointer, 4);
    EXPECT_FALSE(t.a.firstMoveEvent);
}

TEST(CanvasBoundsEvent, ClickRunsTheActionOfTheRegionItLandsIn) {
    test::InputCanvas t;
    QStringList hits;
    auto& bounds = t.canvas.canvasEventManager().canvasBoundsEventComponent();
    bounds.addBoundsEventActionMap(QRectF(0, 0, 20, 20), [&](const PointerEvent& e, TouchDetectorType type) {
        hits << QString::number(e.localPosition.x()) + ":" + toString(type);
        return true;
    });
    for (const QPointF p : {QPointF(5, 5), QPointF(20, 5), QPointF(19.9, 19.9)}) {
        t.down(1, p);
        t.up(1, p);
    }
    EXPECT_EQ(hits.join(' '), "5:TouchDetectorType.click 19.9:TouchDetectorType.click");
}

// A release that never arrives (a dialog took it) must not leave the canvas held.
TEST(CanvasPointerCancel, LostReleaseIsCancelledSoTheNextGestureWorks) {
    test::InputCanvas t;
    auto element = test::rectElement("a", 10, 10, 40, 40);
    t.canvas.canvasElementManager().addElement(element);
    auto& controls = t.canvas.canvasElementManager().canvasElementControlManager();
    controls.elementSelectComponent()->resetSelectElement({});

    t.down(1, t.view(20, 20));
    t.now += 16;
    t.move(1, t.view(30, 20));
    t.now += 16;
    t.move(1, t.view(40, 20));
    ASSERT_NE(controls.interceptHandleEventClient, nullptr);
    t.canvas.cancelPointerEvents();
    EXPECT_EQ(controls.interceptHandleEventClient, nullptr);
    EXPECT_EQ(controls.pointerCount(), 0);
    EXPECT_EQ(t.canvas.canvasEventManager().pointerCount(), 0);
    // The interrupted drag keeps where it got to, as one step.
    EXPECT_EQ(element->paintProperty()->left, 30);
    EXPECT_EQ(t.canvas.canvasUndoManager().undoList().size(), 2u);

    // A tap on empty canvas reaches the selection again.
    t.down(1, t.view(300, 300));
    t.up(1, t.view(300, 300));
    EXPECT_FALSE(controls.isSelectedElement());
}

TEST(CanvasPointerCancel, PressOfAStillTrackedPointerCancelsItsOldGesture) {
    test::InputCanvas t;
    t.canvas.canvasElementManager().addElement(test::rectElement("a", 10, 10, 40, 40));
    auto& controls = t.canvas.canvasElementManager().canvasElementControlManager();
    t.send(Kind::down, 0, t.view(20, 20), PointerEvent::DeviceKind::mouse);
    // Released over another window: no up. The next press starts afresh on empty canvas.
    t.send(Kind::down, 0, t.view(300, 300), PointerEvent::DeviceKind::mouse);
    EXPECT_EQ(controls.interceptHandleEventClient, nullptr);
    t.send(Kind::up, 0, t.view(300, 300), PointerEvent::DeviceKind::mouse);
    EXPECT_FALSE(controls.isSelectedElement());
}

}  // namespace
}  // namespace kx
