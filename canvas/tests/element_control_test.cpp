/*
 * Drives the selection, its handles and the selection commands the way a user would, and checks
 * geometry, selection and undo history afterwards. Most cases use the Controls fixture, which
 * feeds pointer events straight into a laid-out canvas without a window; the last two send real Qt
 * events to a shown CanvasWidget. A gesture is a press, some moves and a release, and tests that
 * look at the state in the middle hold the release back and send it themselves. Undo steps are
 * counted from a base taken after the set-up, so a gesture can be shown to record exactly one step
 * or none.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QTest>
#include <cmath>

#include "canvas/control/control_limit.h"
#include "canvas/control/element_controls.h"
#include "canvas/core/canvas_paint_manager.h"
#include "canvas/core/canvas_widget.h"
#include "canvas/input/canvas_event_manager.h"
#include "canvas/manager/canvas_element_control_manager.h"
#include "canvas/manager/canvas_element_manager.h"
#include "canvas/manager/canvas_undo_manager.h"
#include "canvas/manager/element_select_component.h"
#include "canvas_input_support.h"
#include "canvas_test_support.h"
#include "test_support/wait_until.h"

namespace kx {
namespace {

using test::nameOf;
using test::namesOf;
using test::rectElement;
using Info = CanvasElementControlManager::PaintInfoType;

// Pure arithmetic, tested without a canvas. A position is kept within -10000 to 10000 and a side
// within 1 to 10000, and the limiter answers with the adjusted offset or factor, not with the
// resulting rectangle.
TEST(ControlLimit, ClampsPositionsAndSizes) {
    const ControlLimit limit;
    const QRectF at100(100, 0, 50, 20);
    struct Translate {
        std::optional<QRectF> bounds;
        double dx, dy, ex, ey;
    };
    // The limit applies to where the left edge lands: 100 - 20000 is stopped at -10000, which
    // leaves an offset of -10100. A NaN offset is taken to the upper limit, 10000 - 100 = 9900.
    // Without bounds the offset itself is held within 10000 either way.
    for (const auto& c : std::vector<Translate>{{at100, -20000, 0, -10100, 0},
                                                {at100, 5, 7, 5, 7},
                                                {at100, NAN, 0, 9900, 0},
                                                {std::nullopt, 20000, -20000, 10000, -10000}}) {
        const auto [dx, dy] = limit.limitTranslate(c.bounds, c.dx, c.dy);
        EXPECT_EQ(dx, c.ex);
        EXPECT_EQ(dy, c.ey);
    }
    struct Scale {
        bool lock;
        std::optional<QRectF> bounds;
        double sx, sy, ex, ey;
    };
    // For a 50 by 20 box the smallest factors are 1/50 = 0.02 and 1/20 = 0.05, and the largest 200
    // and 500. Unlocked, each axis has its own limit. Locked, an out-of-range factor sets both
    // axes to the stricter limit: 0.05 when too small, 200 when too large. Factors within range
    // pass even if they differ, and zero, negative factors and missing bounds pass unchanged.
    for (const auto& c : std::vector<Scale>{{false, at100, 0.01, 1, 0.02, 1},
                                            {true, at100, 0.01, 1, 0.05, 0.05},
                                            {true, at100, 300, 2, 200, 200},
                                            {false, at100, 300, 2, 200, 2},
                                            {true, at100, 2, 3, 2, 3},
                                            {false, at100, -0.1, 1, -0.1, 1},
                                            {true, at100, 0, 2, 0, 2},
                                            {false, std::nullopt, 0.001, 1e6, 0.001, 1e6}}) {
        const auto [sx, sy] = limit.limitScale(c.lock, c.bounds, c.sx, c.sy);
        EXPECT_DOUBLE_EQ(sx, c.ex) << c.lock << " " << c.sx << " " << c.sy;
        EXPECT_DOUBLE_EQ(sy, c.ey) << c.lock << " " << c.sx << " " << c.sy;
    }
}

// A canvas with a few elements and the control manager at hand.
struct Controls : test::InputCanvas {
    // The references bind into the canvas of the base struct, which is built before these members.
    // The elements cannot be replaced by others without also changing the scene points used
    // throughout the tests.
    CanvasElementManager& elements = canvas.canvasElementManager();
    CanvasElementControlManager& controls = elements.canvasElementControlManager();
    ElementPtr a = rectElement("a", 50, 50, 100, 50);
    ElementPtr b = rectElement("b", 250, 20, 40, 40);
    ElementPtr c = rectElement("c", 70, 60, 20, 20);  // above a

    Controls() {
        elements.resetElementList({a, b, c});
        elements.clearSelectedElement();
        // Taken after the elements are in place, so whatever the set-up put into the history is
        // not counted by steps().
        base = canvas.canvasUndoManager().undoList().size();
    }
    size_t base = 0;
    std::shared_ptr<ElementSelectComponent> selection() { return controls.elementSelectComponent(); }
    QString selected() { return namesOf(selection()->children()); }
    // Falls again on undo, since it measures the length of the undo list. The result is unsigned,
    // so undoing past the set-up would wrap around.
    size_t steps() { return canvas.canvasUndoManager().undoList().size() - base; }
    // Needs a selection: without one the handle has no bounds and value() throws.
    QPointF handle(BaseControl& control) { return control.controlBounds.value().center(); }
    // Press a handle (or any view point) and move through the points, then release.
    void press(QPointF from, std::initializer_list<QPointF> path, bool release = true) {
        down(1, from);
        // With an empty path the release lands on the press point at the same time, which makes
        // the gesture a tap.
        QPointF last = from;
        for (const QPointF p : path) {
            // Moves are 16 clock units apart, so they do not all carry the press's timestamp.
            now += 16;
            move(1, p);
            last = p;
        }
        if (release) up(1, last);
    }
    // Returns a copy, so a value taken before a gesture can be compared with one taken after it.
    PaintProperty prop(const ElementPtr& e) { return *e->paintProperty(); }
};

// The information box's text is 8 logical pixels high on every screen, like the canvas's other
// texts; a point size would grow with the screen's resolution.
TEST(ElementSelection, InformationBoxFitsTwoLinesOfEightPixelText) {
    Controls t;
    t.elements.resetSelectElement({t.a});
    t.controls.resetPaintInfoType();
    QImage image(600, 400, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    t.canvas.paint(painter, QPointF());
    // Taken from the painter the canvas has just used, so the expected height below is measured
    // with the same font family and on the same device.
    const QFont canvasFont = painter.font();
    painter.end();
    // The box ends 4 above the selection; walk up through its rows, which all hold some of its
    // dark fill between the letters.
    const QRectF selection = t.canvas.canvasViewBox().toViewRect(QRectF(50, 50, 100, 50));
    const int cx = int(selection.center().x());
    // One dark pixel among the 31 columns around the centre is enough, so light letters crossing
    // the row do not end the count early.
    const auto dark = [&](int y) {
        for (int x = cx - 15; x <= cx + 15; ++x) {
            if (qGray(image.pixel(x, y)) < 160) return true;
        }
        return false;
    };
    // The box's lowest row: it ends 4 above the selection, and the row at top - 4 itself is
    // already outside it.
    int y = int(selection.top()) - 5;
    ASSERT_TRUE(dark(y)) << "no box just above the selection";
    int height = 0;
    // Checks y first, so a box reaching the top of the image does not lead to a read outside it.
    while (y >= 0 && dark(y)) {
        --y;
        ++height;
    }
    QFont eight = canvasFont;
    eight.setPixelSize(8);
    const double expected =
        QFontMetricsF(eight)
            .boundingRect(QRectF(0, 0, 1e6, 1e6), Qt::AlignLeft, t.controls.paintInfoText())
            .height() +
        4;
    // Two pixels of slack cover the rounding of the box's edges to whole rows.
    EXPECT_NEAR(height, expected, 2);
}

TEST(ElementSelection, TapSelectsTheTopMostElementAndEmptyCanvasClears) {
    Controls t;
    // With dragging switched off, the press no longer picks an element, so the result comes from
    // the tap alone.
    t.controls.translateControl().enableEventHandled = false;
    // The point (75, 65) lies inside both a and c; c comes later in the list and is drawn on top,
    // so it wins.
    t.press(t.view(75, 65), {});
    EXPECT_EQ(t.selected(), "[c]");
    t.press(t.view(500, 300), {});
    EXPECT_EQ(t.selected(), "[]");
    // With the translate control on, the press itself selects.
    t.controls.translateControl().enableEventHandled = true;
    // Only a covers (130, 90). The selection is checked before the release, to show that the press
    // made it.
    t.down(1, t.view(130, 90));
    EXPECT_EQ(t.selected(), "[a]");
    t.up(1, t.view(130, 90));
    EXPECT_EQ(t.steps(), 0u) << "a tap is no step";
}

TEST(ElementSelection, MarqueeSelectsWhatItTouchesAndShowsTheSize) {
    Controls t;
    // The rectangle reaches down to y = 40 while b spans 20 to 60, so b is only partly covered.
    // Touching is enough to be selected.
    t.press(t.view(200, 10), {t.view(220, 20), t.view(300, 40)}, false);
    ASSERT_TRUE(t.selection()->selectBoundsRect);
    EXPECT_EQ(test::rectText(*t.selection()->selectBoundsRect), "200,10,100,30");
    t.up(1, t.view(300, 40));
    EXPECT_EQ(t.selected(), "[b]");
    EXPECT_FALSE(t.selection()->selectBoundsRect);
    EXPECT_EQ(t.controls.paintInfoType(), Info::size);
    // The expected text implies 160 canvas units to the inch: 40 / 160 * 25.4 = 6.35.
    EXPECT_EQ(t.controls.paintInfoText(), "w:6.35\nh:6.35");  // 40 px in millimetres

    // Catching nothing clears the selection...
    t.press(t.view(400, 200), {t.view(420, 220), t.view(450, 250)});
    EXPECT_EQ(t.selected(), "[]");
    // ...unless the canvas was panned meanwhile.
    t.elements.resetSelectElement({t.b});
    // Raised both before and after the press, so it is set when the move and the release are
    // handled, whatever the press does to it.
    t.canvas.canvasEventManager().canvasTranslateComponent().isCanvasEventHandled = true;
    t.down(1, t.view(400, 200));
    t.canvas.canvasEventManager().canvasTranslateComponent().isCanvasEventHandled = true;
    t.move(1, t.view(450, 250));
    t.up(1, t.view(450, 250));
    EXPECT_EQ(t.selected(), "[b]");
}

TEST(ElementSelection, RulerBandAndSecondFingerKeepTheSelectionOut) {
    Controls t;
    // These are raw view points: x = 5 is on the ruler band at the left edge. Where the press
    // lands decides, so moving on into the canvas starts no marquee.
    t.press({5, 100}, {{300, 300}});
    EXPECT_FALSE(t.selection()->selectBoundsRect);
    EXPECT_EQ(t.selected(), "[]");
    // A second finger early on hands the gesture to the canvas.
    t.down(1, t.view(400, 200));
    t.down(2, t.view(450, 200));
    EXPECT_FALSE(t.selection()->selectBoundsRect);
    // Stays set while the gesture lasts and is cleared once both fingers are up, so the next
    // single press can select again.
    EXPECT_TRUE(t.selection()->ignoreEventHandle);
    t.up(2, t.view(450, 200));
    t.up(1, t.view(400, 200));
    EXPECT_FALSE(t.selection()->ignoreEventHandle);
}

TEST(ElementControls, HandlesSitEightPixelsOutsideTheCorners) {
    Controls t;
    t.elements.resetSelectElement({t.a});
    const QPointF tl = t.view(50, 50), br = t.view(150, 100);
    // Handles are centred 8 pixels outside the corners and are 24 wide, so they reach from 20
    // pixels outside to 4 inside. The corner itself therefore also hits a handle. These distances
    // are in view pixels.
    EXPECT_EQ(t.handle(t.controls.deleteControl()), tl + QPointF(-8, -8));
    EXPECT_EQ(t.handle(t.controls.rotateControl()), QPointF(br.x() + 8, tl.y() - 8));
    EXPECT_EQ(t.handle(t.controls.scaleControl()), br + QPointF(8, 8));
    EXPECT_EQ(t.handle(t.controls.lockControl()), QPointF(tl.x() - 8, br.y() + 8));
    EXPECT_EQ(t.controls.deleteControl().controlBounds->size(), QSizeF(24, 24));
    t.elements.clearSelectedElement();
    // Without a selection the handles have no bounds, so there is nothing for a press to hit.
    EXPECT_FALSE(t.controls.rotateControl().controlBounds);
}

TEST(ElementControls, DragMovesTheElementAsOneStep) {
    Controls t;
    // Here b is not selected yet: one press both selects it and starts the drag.
    t.press(t.view(260, 30), {t.view(270, 30), t.view(280, 40), t.view(290, 50)}, false);
    EXPECT_TRUE(t.controls.isPointerDownElement());
    // The text follows the drag while the pointer is still down: 280 / 160 * 25.4 = 44.45 and 40 /
    // 160 * 25.4 = 6.35.
    EXPECT_EQ(t.controls.paintInfoText(), "x:44.45\ny:6.35");
    EXPECT_FALSE(t.selection()->selectBoundsRect) << "the drag must not draw a marquee";
    t.up(1, t.view(290, 50));
    EXPECT_EQ(t.selected(), "[b]");
    // The shift is the whole way from the press, (30, 20), including the first stretch before the
    // drag was recognised.
    EXPECT_EQ(test::rectText(t.b->elementsBounds().value()), "280,40,40,40");
    // Three moves and a release make one step, so a single undo goes back to the start.
    EXPECT_EQ(t.steps(), 1u);
    t.canvas.canvasUndoManager().undo();
    EXPECT_EQ(test::rectText(t.b->elementsBounds().value()), "250,20,40,40");
}

TEST(ElementControls, SmallMovesAndSecondFingersChangeNothing) {
    Controls t;
    t.elements.resetSelectElement({t.a});
    for (BaseControl* control : {static_cast<BaseControl*>(&t.controls.rotateControl()),
                                 static_cast<BaseControl*>(&t.controls.scaleControl())}) {
        const QPointF h = t.handle(*control);
        // A move of 4 in each direction, about 5.7 in all, is still too short to start turning or
        // stretching.
        t.press(h, {h + QPointF(4, 4)});
    }
    t.press(t.view(110, 90), {t.view(114, 94)});
    // Two fingers: the element stays.
    t.down(1, t.view(110, 90));
    // The second finger comes down before the first has moved. The first then travels far enough
    // for a drag, and the element must still stay where it is.
    t.down(2, t.view(300, 300));
    t.move(1, t.view(130, 90));
    t.move(1, t.view(170, 110));
    t.up(1, t.view(170, 110));
    t.up(2, t.view(300, 300));
    EXPECT_EQ(test::rectText(t.a->elementsBounds().value()), "50,50,100,50");
    EXPECT_EQ(t.steps(), 0u);
}

TEST(ElementControls, RotateHandleTurnsAboutTheCentreAsOneStep) {
    Controls t;
    t.elements.resetSelectElement({t.a});
    // Start on the line from the centre through the handle, a quarter turn later end there rotated.
    const QPointF centre = t.view(100, 75);
    const QPointF h = t.handle(t.controls.rotateControl());
    const QPointF r = h - centre;
    // Turning (x, y) into (-y, x) is a quarter turn in the direction of positive angles, as y
    // points down.
    const QPointF quarter = centre + QPointF(-r.y(), r.x());
    // The middle point lies halfway between both ends, at 45 degrees but closer to the centre, so
    // it is the direction that counts and not the distance.
    t.press(h, {h + QPointF(0, 10), centre + (r + QPointF(-r.y(), r.x())) / 2, quarter}, false);
    EXPECT_EQ(t.controls.paintInfoType(), Info::rotate);
    t.up(1, quarter);
    EXPECT_NEAR(t.prop(t.a).angle, M_PI / 2, 1e-9);
    EXPECT_EQ(t.steps(), 1u);
    EXPECT_EQ(t.controls.paintInfoType(), Info::size);
    // The element keeps its quarter turn, while the selection's frame is built anew around it at
    // angle 0.
    EXPECT_NEAR(t.selection()->paintProperty()->angle, 0, 1e-9) << "the selection is upright again";
    t.canvas.canvasUndoManager().undo();
    EXPECT_NEAR(t.prop(t.a).angle, 0, 1e-9);
}

TEST(ElementControls, RotateHandlePressedWithoutTurningKeepsAGroupsOwnFlipAndScale) {
    Controls t;
    auto group = ElementGroupPainter::createGroup({t.a, t.c});
    t.elements.resetElementList({group, t.b});
    // The group's frame of its own, as a flip and a stretch of the group leave it.
    PaintProperty own = *group->paintProperty();
    own.flipX = true;
    own.scaleX = 1.5;
    own.scaleY = 0.5;
    // Set before the group is selected, so the selection is built from the flipped and stretched
    // frame.
    group->setPaintProperty(own);
    t.elements.resetSelectElement({group});
    // Counted here and not from the fixture's base, because replacing the element list above may
    // have changed the history.
    const size_t steps = t.canvas.canvasUndoManager().undoList().size();
    const PaintProperty before = t.prop(group);
    ASSERT_TRUE(before.flipX);
    const QPointF h = t.handle(t.controls.rotateControl());
    // Pressed and released on the spot. A handle that wrote its starting geometry back on press or
    // release could normalise the flip and the factors, although the outline would look the same.
    t.press(h, {});
    const PaintProperty after = t.prop(group);
    EXPECT_EQ(after.flipX, before.flipX);
    EXPECT_EQ(after.scaleX, before.scaleX);
    EXPECT_EQ(after.scaleY, before.scaleY);
    EXPECT_EQ(test::rectText(after.paintBounds()), test::rectText(before.paintBounds()));
    EXPECT_EQ(t.canvas.canvasUndoManager().undoList().size(), steps);
}

TEST(ElementControls, ScaleHandleFollowsThePointerFromTheAnchor) {
    struct Case {
        bool lock;
        QPointF to;  // scene
        QSizeF size;
    };
    // The anchor is the top left corner (50, 50). A pointer at (200, 150) is (150, 100) away, so
    // with the ratio locked the factor is the quotient of the diagonals, 180.3 / 111.8 = 1.61,
    // giving about 161 by 81. Unlocked, the size is simply 150 by 100.
    const double ratio = std::hypot(150, 100) / std::hypot(100, 50);
    for (const auto& c : std::vector<Case>{{false, {200, 150}, {150, 100}},
                                           {true, {200, 150}, {100 * ratio, 50 * ratio}},
                                           // Past the anchor: keeps the last applied size.
                                           {false, {40, 110}, {120, 60}}}) {
        Controls t;
        t.elements.resetSelectElement({t.a});
        t.selection()->setIsLockRatio(c.lock);
        // Pressed on the corner itself (inside the handle), so the factors come out round.
        const QPointF corner = t.view(150, 100);
        ASSERT_TRUE(t.controls.scaleControl().controlBounds->contains(corner));
        // The move through (170, 110) gives 120 by 60. In the last case the end point has x = 40,
        // left of the anchor, so it is ignored and this size remains.
        t.press(corner, {corner + QPointF(10, 0), t.view(170, 110), t.view(c.to.x(), c.to.y())});
        const QRectF bounds = t.a->elementsBounds().value();
        EXPECT_NEAR(bounds.width(), c.size.width(), 1e-6) << c.lock << " " << c.to.x();
        EXPECT_NEAR(bounds.height(), c.size.height(), 1e-6) << c.lock << " " << c.to.x();
        EXPECT_EQ(bounds.topLeft(), QPointF(50, 50));
        EXPECT_EQ(t.steps(), 1u);
    }
}

TEST(ElementControls, DeleteHandleDeletesOnlyWhenReleasedOnIt) {
    Controls t;
    t.elements.resetSelectElement({t.a, t.b});
    const QPointF h = t.handle(t.controls.deleteControl());
    // The handle reaches 12 pixels from its centre, so this release is well outside it and the
    // deletion is called off.
    t.press(h, {h + QPointF(40, 40)});
    EXPECT_EQ(namesOf(t.elements.elements()), "[a b c]");
    EXPECT_FALSE(t.selection()->selectBoundsRect);
    t.press(h, {});
    EXPECT_EQ(namesOf(t.elements.elements()), "[c]");
    EXPECT_EQ(t.selected(), "[]");
    EXPECT_EQ(t.steps(), 1u);
    t.canvas.canvasUndoManager().undo();
    // Undo puts both elements back at their old places in the list, not at its end.
    EXPECT_EQ(namesOf(t.elements.elements()), "[a b c]");
}

TEST(ElementControls, LockHandleTogglesTheRatioLockAndItsPicture) {
    Controls t;
    t.elements.resetSelectElement({t.a});
    auto& lock = t.controls.lockControl();
    const bool first = t.selection()->isLockRatio();
    EXPECT_EQ(lock.isLock(), first);
    for (int i = 1; i <= 2; ++i) {
        // The handle is looked up again on each pass, and the second tap brings the lock back to
        // where it began.
        t.press(t.handle(lock), {});
        const bool now = (i % 2) ? !first : first;
        EXPECT_EQ(t.a->isLockRatio(), now);
        EXPECT_EQ(lock.isLock(), now);
        EXPECT_EQ(lock.controlPicture, now ? lock.lockPicture : lock.unlockPicture);
    }
    // Makes the comparison above mean something: two missing pictures would also be equal.
    EXPECT_TRUE(lock.lockPicture && lock.unlockPicture);
    // The ratio lock is not part of the undo history.
    EXPECT_EQ(t.steps(), 0u);
}

TEST(ElementControls, DoubleTapOnASelectedElementIsReportedOnce) {
    Controls t;
    int taps = 0;
    auto listener = std::make_shared<CanvasListener>();
    // A report for anything but the selection adds 100, so a wrong one cannot pass as the single
    // expected call. It is the selection component that is reported, not b itself.
    listener->onDoubleTapElement = [&](const ElementPtr& e) { taps += e == t.selection() ? 1 : 100; };
    t.canvas.addCanvasListener(listener);
    for (int i = 0; i < 2; ++i) {
        // The two taps are only 100 clock units apart, close enough to form a double tap.
        t.now += 100;
        t.press(t.view(260, 30), {});
    }
    EXPECT_EQ(taps, 1);
}

TEST(SelectionCommands, EachCommandIsOneStep) {
    Controls t;
    t.elements.resetSelectElement({t.b});
    auto target = t.selection();
    t.controls.translateElement(target, -20000, 0);
    // The left edge is stopped at the limit: 250 - 20000 would be far below -10000.
    EXPECT_EQ(t.prop(t.b).left, -10000);
    t.controls.translateElementCenter(target);
    const QPointF centre = t.b->elementsBounds()->center();
    const QPointF workCentre = t.canvas.canvasPaintManager().contentManager().canvasCenter();
    EXPECT_NEAR(centre.x(), workCentre.x(), 1e-6);
    EXPECT_NEAR(centre.y(), workCentre.y(), 1e-6);
    t.controls.scaleElement(target, true, 300, 2);
    EXPECT_NEAR(t.b->elementsBounds()->width(), 10000, 1e-6);  // 10000 / 40 is the smaller largest factor
    // No size at all is refused, not raised to the smallest: nothing changes, no step is recorded.
    for (const auto& [sx, sy] : {std::pair{0.0, 0.0}, std::pair{-0.5, 1.0}, std::pair{1.0, -2.0}}) {
        for (const bool lock : {false, true}) {
            t.controls.scaleElement(target, lock, sx, sy);
            EXPECT_NEAR(t.b->elementsBounds()->width(), 10000, 1e-6) << sx << " " << sy << " " << lock;
        }
    }
    // The width is 10000 now, so the factor is raised to 1 / 10000 and the side ends at the
    // smallest size, 1.
    t.controls.scaleElement(target, false, 1e-9, 1e-9);
    EXPECT_NEAR(t.b->elementsBounds()->width(), 1, 1e-6);
    t.controls.rotateElement(target, M_PI / 2);
    EXPECT_NEAR(t.prop(t.b).angle, M_PI / 2, 1e-9);
    t.controls.flipElementWithScale(target, true, false);
    // The six are the move, the centring, the enlargement, the reduction, the rotation and the
    // flip. The refused factors left no trace.
    EXPECT_EQ(t.steps(), 6u);
    t.controls.updateElementLockState();
    EXPECT_EQ(t.steps(), 6u);
    t.canvas.canvasUndoManager().undo();  // the flip
    t.canvas.canvasUndoManager().undo();  // the rotation
    EXPECT_NEAR(t.prop(t.b).angle, 0, 1e-9);
    // Undo has cleared the selection, as it also does when called outside these commands.
    EXPECT_EQ(t.selected(), "[]");
    t.controls.translateElement(nullptr, 5, 5);
    // Six steps less the two undone; the command without a target added none.
    EXPECT_EQ(t.steps(), 4u);
}

TEST(CanvasWidgetInput, MouseDragMovesAnElementAndUndoPutsItBack) {
    CanvasDelegate canvas;
    auto element = rectElement("a", 10, 10, 60, 40);
    canvas.canvasElementManager().addElement(element);
    // Adding an element selects it, so the selection is cleared to make the mouse press do the
    // picking.
    canvas.canvasElementManager().clearSelectedElement();
    CanvasWidget widget(&canvas);
    widget.resize(500, 400);
    widget.show();
    // Mouse events are only sent once the window is really on screen.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&widget, kx::kWaitLimitMs));
    const auto& box = canvas.canvasViewBox();
    const QRectF before = element->elementsBounds().value();
    // Mouse positions are whole pixels, so this point may be a little off (30, 30).
    const QPoint from = box.toViewPoint(QPointF(30, 30)).toPoint();
    QTest::mousePress(&widget, Qt::LeftButton, {}, from);
    for (int i = 1; i <= 5; ++i) QTest::mouseMove(&widget, from + QPoint(10 * i, 5 * i));
    QTest::mouseRelease(&widget, Qt::LeftButton, {}, from + QPoint(50, 25));
    // The expected shift is worked out from the same whole pixels through the view box, which lets
    // the comparison below be exact.
    const QPointF moved = box.toScenePoint(from + QPoint(50, 25)) - box.toScenePoint(from);
    EXPECT_EQ(element->elementsBounds().value(), before.translated(moved));
    canvas.canvasUndoManager().undo();
    EXPECT_EQ(element->elementsBounds().value(), before);

    // The picture of a selected element with its handles, for looking at.
    if (const QByteArray path = qgetenv("KX_CANVAS_SCREENSHOT"); !path.isEmpty()) {
        auto& controls = canvas.canvasElementManager().canvasElementControlManager();
        canvas.canvasElementManager().resetSelectElement({element});
        controls.translateElement(controls.elementSelectComponent(), 120, 100);
        controls.rotateElement(controls.elementSelectComponent(), 0.3);
        controls.resetPaintInfoType();
        widget.grab().save(QString::fromLocal8Bit(path));
    }
}

TEST(CanvasWidgetInput, ReleaseLostToAnotherWindowEndsTheDrag) {
    // Each kind of event runs on a fresh canvas and widget, so a drag left hanging by one cannot
    // affect the next.
    for (const QEvent::Type type : {QEvent::WindowDeactivate, QEvent::FocusOut, QEvent::UngrabMouse}) {
        CanvasDelegate canvas;
        auto element = rectElement("a", 10, 10, 60, 40);
        canvas.canvasElementManager().addElement(element);
        CanvasWidget widget(&canvas);
        widget.resize(500, 400);
        widget.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&widget, kx::kWaitLimitMs));
        auto& controls = canvas.canvasElementManager().canvasElementControlManager();
        const QPoint from = canvas.canvasViewBox().toViewPoint(QPointF(30, 30)).toPoint();
        QTest::mousePress(&widget, Qt::LeftButton, {}, from);
        QTest::mouseMove(&widget, from + QPoint(20, 0));
        // Confirms that the drag has taken hold of the pointer; without this, the null check below
        // could pass on a gesture that never began.
        ASSERT_NE(controls.interceptHandleEventClient, nullptr);
        QEvent lost(type);
        // Delivered at once, before the call returns, so no event loop has to run. No mouse
        // release is sent: this event alone must drop the pointer and end the gesture.
        QApplication::sendEvent(&widget, &lost);
        EXPECT_EQ(controls.interceptHandleEventClient, nullptr) << type;
        EXPECT_EQ(controls.pointerCount(), 0) << type;
        EXPECT_FALSE(controls.isPointerDownElement()) << type;
    }
}

}  // namespace
}  // namespace kx
