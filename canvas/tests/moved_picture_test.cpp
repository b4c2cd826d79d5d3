/*
 * Checks that a canvas of many small shapes, drawn from a stored picture, shows the same as
 * drawing the shapes one by one. Two tests hand made-up change lists to movedAlike and
 * mappedAlike, which decide whether a whole set of members shared a single step or map. The other
 * two build a Design of 1000 triangles, wait until the window is exposed and the canvas has
 * settled, then change it by calls or by pointer events. Each frame is compared with
 * drawnDirectly(), to the pixel where the picture is merely shifted or redrawn, and by ink per
 * square while a gesture turns or stretches it.
 */
#include <execinfo.h>
#include <gtest/gtest.h>

#include <QTest>
#include <functional>

#include "canvas/control/element_controls.h"
#include "canvas/core/canvas_delegate.h"
#include "canvas/core/canvas_view_box.h"
#include "canvas/core/canvas_widget.h"
#include "canvas/element/element_group_painter.h"
#include "canvas/element/path_element_painter.h"
#include "canvas/manager/canvas_element_control_manager.h"
#include "canvas/manager/canvas_element_manager.h"
#include "canvas/manager/canvas_undo_manager.h"
#include "canvas/manager/element_select_component.h"
#include "canvas/manager/moved_alike.h"
#include "canvas/tests/canvas_picture_support.h"
#include "canvas/tests/canvas_test_support.h"

namespace kx {
namespace {

using test::ShownCanvas;

// A right triangle leaning one way: a flip in place or a new path shows, though its bounds stay.
QPainterPath leaning(const QSizeF& size, bool right) {
    // With right false the corners are (0,0), (0,h) and (w,h); with right true they are (w,0),
    // (w,h) and (0,h). The two are mirror images that fill the same box, so a comparison of bounds
    // cannot tell them apart but a comparison of pixels can.
    QPainterPath path;
    path.moveTo(right ? size.width() : 0, 0);
    path.lineTo(right ? size.width() : 0, size.height());
    path.lineTo(right ? 0 : size.width(), size.height());
    path.closeSubpath();
    return path;
}

// The path is built from the size alone, with its corner at the origin; the place comes from the
// rect passed beside it.
std::shared_ptr<PathElementPainter> triangle(const QRectF& rect) {
    return test::pathElementAt(leaning(rect.size(), false), rect);
}

// Pixels that differ at all.
int differing(const QImage& a, const QImage& b) {
    // No count of pixels can be -1, so a mismatch in size fails a check for 0, and the loops below
    // may use x's size for both images.
    if (a.size() != b.size()) return -1;
    // Both images get the same 32-bit format, so that a row can be read as QRgb and equal colours
    // compare equal whatever format each image came in.
    const QImage x = a.convertToFormat(QImage::Format_ARGB32);
    const QImage y = b.convertToFormat(QImage::Format_ARGB32);
    int n = 0;
    for (int row = 0; row < x.height(); ++row) {
        const auto* p = reinterpret_cast<const QRgb*>(x.constScanLine(row));
        const auto* q = reinterpret_cast<const QRgb*>(y.constScanLine(row));
        // A pixel adds one however many of its channels differ and by however little.
        for (int col = 0; col < x.width(); ++col) n += p[col] != q[col];
    }
    return n;
}

// A canvas filled with 1000 triangles, either loose and all selected or held in one group. The
// group pointer stays null in the loose case, and callers test it to tell the two apart.
struct Design {
    ShownCanvas s;
    ElementList members;
    std::shared_ptr<ElementGroupPainter> group;

    explicit Design(bool grouped) {
        // Cheap alone, costly together: the run or the group is drawn from a picture whatever its
        // drawing takes on this machine.
        s.pictures().setCostlyPaintCost(1000);
        // The grid is laid out in view pixels and then converted to the scene, 40 columns by 25
        // rows, with gaps of 3 pixels between triangles. Member 417, which the tests pick out, is
        // in column 17 of row 10, so at (261, 190) in the view with neighbours on all sides.
        const CanvasViewBox& box = s.canvas.canvasViewBox();
        for (int i = 0; i < 1000; ++i)
            members.push_back(
                triangle(box.toSceneRect(QRectF(40 + (i % 40) * 13, 50 + (i / 40) * 14, 10, 11))));
        if (grouped) {
            // Just the group is added to the canvas; the members reach it through the group, while
            // the list here still gives the tests access to them.
            group = ElementGroupPainter::createGroup(members);
            s.add(group);
        } else {
            s.elements().resetElementList(members);
            s.elements().resetSelectElement(members);
        }
    }
    // Turns a distance on screen into scene units: at a scale of 2, 10 view pixels are 5 units.
    // Vertical distances go through it too, which relies on both axes having the same scale.
    double step(double viewPixels) { return viewPixels / s.canvas.canvasViewBox().scaleX(); }
};

// The one test of a move of many, on changes heard in any order: a step only when each member's
// moves, and nothing else, add up to the same.
TEST(MovedPicture, ManyMovedAlikeOnlyWhenEachMovedByTheSameStepAndNothingElse) {
    const auto a = test::pathElementAt(leaning(QSizeF(4, 4), false), QRectF(0, 0, 4, 4));
    const auto b = test::pathElementAt(leaning(QSizeF(4, 4), false), QRectF(9, 0, 4, 4));
    const auto c = test::pathElementAt(leaning(QSizeF(4, 4), false), QRectF(0, 9, 4, 4));
    // Members are told apart by address, so the shared pointers above must outlive this list and
    // the cases.
    const std::vector<const ElementPainter*> members{a.get(), b.get(), c.get()};
    const QPointF right(10, 0);
    // An empty step means that movedAlike must refuse the changes. Inside a MemberChange, an empty
    // step stands for a change that is not a move.
    struct Case {
        const char* name;
        std::vector<MemberChange> changes;
        std::optional<QPointF> step;
    };
    // Steps are summed per member: twice (10, 0) gives (20, 0). Going there and back sums to (0,
    // 0), which is still an answer and differs from the refusal expected when nothing was heard.
    // The case with one member twice has three changes for three members, so matching the counts
    // would not be enough to reject it.
    const std::vector<Case> cases{
        {"each once, in order", {{a.get(), right}, {b.get(), right}, {c.get(), right}}, right},
        {"each once, in another order", {{c.get(), right}, {a.get(), right}, {b.get(), right}}, right},
        {"two steps each, interleaved",
         {{a.get(), right},
          {b.get(), right},
          {c.get(), right},
          {b.get(), right},
          {a.get(), right},
          {c.get(), right}},
         right * 2},
        {"there and back",
         {{a.get(), right},
          {b.get(), right},
          {c.get(), right},
          {c.get(), -right},
          {b.get(), -right},
          {a.get(), -right}},
         QPointF()},
        {"one by another step", {{a.get(), right}, {b.get(), right * 2}, {c.get(), right}}, std::nullopt},
        {"one flipped as well",
         {{a.get(), right}, {b.get(), std::nullopt}, {b.get(), right}, {c.get(), right}},
         std::nullopt},
        {"one left out", {{a.get(), right}, {b.get(), right}}, std::nullopt},
        {"one twice, another left out", {{a.get(), right}, {b.get(), right}, {b.get(), right}}, std::nullopt},
        {"a stranger among them",
         {{a.get(), right}, {b.get(), right}, {c.get(), right}, {nullptr, right}},
         std::nullopt},
        {"nothing heard", {}, std::nullopt},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const auto step = movedAlike(k.changes, members);
        // Must hold before the values are read: the branch below looks at the result alone and
        // then dereferences both.
        ASSERT_EQ(step.has_value(), k.step.has_value());
        if (step) {
            EXPECT_NEAR(step->x(), k.step->x(), 1e-9);
            EXPECT_NEAR(step->y(), k.step->y(), 1e-9);
        }
    }
}

// The test of a turn or a stretch of many: each member's maps, one after the other, make the same map.
TEST(MovedPicture, ManyMappedAlikeOnlyWhenEachIsCarriedAlongTheSameMap) {
    const auto a = test::pathElementAt(leaning(QSizeF(4, 4), false), QRectF(0, 0, 4, 4));
    const auto b = test::pathElementAt(leaning(QSizeF(4, 4), false), QRectF(9, 0, 4, 4));
    const std::vector<const ElementPainter*> members{a.get(), b.get()};
    // QTransform applies the last call to a point first, so this turns by 30 degrees about (5, 5),
    // which stays fixed. Two of the 15 degree halves about the same centre multiply to the same
    // map.
    const QTransform turn = QTransform().translate(5, 5).rotate(30).translate(-5, -5);
    const QTransform half = QTransform().translate(5, 5).rotate(15).translate(-5, -5);
    const QTransform stretch = QTransform::fromScale(1.5, 2);
    // The step is left empty and the map filled in, the opposite of a plain move.
    const auto mapped = [](const ElementPainter* m, const QTransform& t) {
        return MemberChange{m, std::nullopt, std::make_shared<const QTransform>(t)};
    };
    struct Case {
        const char* name;
        std::vector<MemberChange> changes;
        std::optional<QTransform> map;
    };
    // A plain step counts as a translation that follows the maps heard before it, so the order of
    // the product matters: turn first, then 3 added to dx. A change with neither step nor map, as
    // in the case changed otherwise, makes the whole list unfit.
    const std::vector<Case> cases{
        {"each turned once", {mapped(a.get(), turn), mapped(b.get(), turn)}, turn},
        {"each turned in two halves, interleaved",
         {mapped(b.get(), half), mapped(a.get(), half), mapped(a.get(), half), mapped(b.get(), half)},
         turn},
        {"turned, then moved",
         {mapped(a.get(), turn), {a.get(), QPointF(3, 0)}, mapped(b.get(), turn), {b.get(), QPointF(3, 0)}},
         turn * QTransform::fromTranslate(3, 0)},
        {"one stretched instead", {mapped(a.get(), turn), mapped(b.get(), stretch)}, std::nullopt},
        {"one changed otherwise", {mapped(a.get(), turn), mapped(b.get(), turn), {b.get()}}, std::nullopt},
        {"one left out", {mapped(a.get(), turn)}, std::nullopt},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const auto map = mappedAlike(k.changes, members);
        ASSERT_EQ(map.has_value(), k.map.has_value());
        if (map) {
            // These six values describe an affine map completely, and the maps used here are all
            // affine. The tolerance takes up rounding from multiplying the halves.
            for (const auto& [got, want] : {std::pair{map->m11(), k.map->m11()},
                                            {map->m12(), k.map->m12()},
                                            {map->m21(), k.map->m21()},
                                            {map->m22(), k.map->m22()},
                                            {map->dx(), k.map->dx()},
                                            {map->dy(), k.map->dy()}})
                EXPECT_NEAR(got, want, 1e-9);
        }
    }
}

// Whatever the members did before an arrow key on all of them or the ungroup of their group, the
// very next frame shows them as the canvas draws them, to the pixel: an older picture is moved along
// only when all that happened since it was drawn is the same move of every member.
TEST(MovedPicture, TheFrameAfterAMoveOrAnUngroupShowsWhatTheMembersDrawNow) {
    const auto flip = [](const ElementPtr& e) { e->flipElementWithScale(std::nullopt, true, false); };
    // Swaps in the mirrored triangle of the same size, then announces it by hand. Old and new
    // property are the same value because the path is what changed; the type data is what tells
    // listeners so.
    const auto newPath = [](const ElementPtr& e) {
        auto path = std::static_pointer_cast<PathElementPainter>(e);
        path->path = leaning(path->paintProperty()->rect().size(), true);
        const PropertyValue property = *path->paintProperty();
        path->dispatchSelfPaintPropertyChanged(property, property, PropertyType::data);
    };
    // A loose design is already fully selected by its constructor, but a group has to be selected
    // before it can be scaled. The repaint in the middle makes the canvas show the scaled state,
    // so the undo has to bring back more than a frame that was never replaced.
    const auto scaledThenUndone = [](Design& d) {
        if (d.group) d.s.elements().resetSelectElement({d.group});
        d.s.elements().canvasElementControlManager().scaleElement(d.s.elements().elementSelectComponent(),
                                                                  true, 1.5, 1.5);
        d.s.widget.repaint();
        d.s.canvas.canvasUndoManager().undo();
    };
    struct Case {
        const char* name;
        // Then ungrouped; else an arrow key moves every member, all selected.
        bool grouped;
        std::function<void(Design&)> change;
    };
    // Changing every member in the same way is still not a move, hence the cases with one member
    // and with all of them. The member moved inside its group goes down 60 view pixels, a little
    // over four rows of 14, and so lands on other triangles.
    const std::vector<Case> cases{
        {"one flipped", false, [&](Design& d) { flip(d.members[417]); }},
        {"every one flipped", false,
         [&](Design& d) {
             for (const auto& e : d.members) flip(e);
         }},
        {"every path changed", false,
         [&](Design& d) {
             for (const auto& e : d.members) newPath(e);
         }},
        {"one path changed", false, [&](Design& d) { newPath(d.members[417]); }},
        {"scaled, then undone", false, scaledThenUndone},
        {"a member moved inside", true,
         [&](Design& d) { d.members[417]->translateElement(Matrix4::translation(0, d.step(60))); }},
        {"a member flipped inside", true, [&](Design& d) { flip(d.members[417]); }},
        {"every member's path changed inside", true,
         [&](Design& d) {
             for (const auto& e : d.members) newPath(e);
         }},
        {"moved whole", true,
         [&](Design& d) { d.group->translateElement(Matrix4::translation(d.step(20), d.step(10))); }},
        {"scaled, then undone", true, scaledThenUndone},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + (c.grouped ? ", then ungrouped" : ", then moved"));
        // A new design for each case keeps pictures, selection and undo steps from carrying over.
        Design d(c.grouped);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&d.s.widget));
        ASSERT_TRUE(d.s.settle());
        // Establishes that the picture was right before the change; otherwise a later difference
        // could not be put down to the change or the step.
        ASSERT_TRUE(test::looksAlike(d.s.shown(), d.s.drawnDirectly()));
        c.change(d);
        // A frame between the change and the step, as a user's keys leave one.
        d.s.widget.repaint();
        if (c.grouped) {
            // Ungrouping must hand back the very same members in the same order, which also makes
            // the frame below comparable with the one before.
            d.s.elements().ungroupElement(d.group);
            ASSERT_EQ(d.s.elements().elements(), d.members);
        } else {
            // Selects them all again, so that the step reaches every member whatever the change
            // did to the selection.
            d.s.elements().resetSelectElement(d.members);
            d.s.elements().canvasElementControlManager().translateElement(
                d.s.elements().elementSelectComponent(), d.step(10), 0);
        }
        // Taken before settle(), so it is the frame right after the step that is judged, with no
        // time given for a fresh picture to replace a stale one.
        const QImage next = d.s.shown();
        EXPECT_EQ(differing(next, d.s.drawnDirectly()), 0);
        ASSERT_TRUE(d.s.settle());
        EXPECT_TRUE(test::looksAlike(d.s.shown(), d.s.drawnDirectly()));
    }
}

// Whether the drawing shows the same ink in the same places, judged in squares of 6 pixels: a picture
// turned or stretched shows its lines softer than drawing them does, not elsewhere.
::testing::AssertionResult placedAlike(const QImage& shown, const QImage& expected) {
    // The loops below take their limits from expected and read both images, so the sizes have to
    // agree.
    if (shown.size() != expected.size()) return ::testing::AssertionFailure() << "sizes differ";
    constexpr int side = 6;
    // Mean darkness of a square, from 0 for white to 255 for black. Nine black pixels among the 36
    // give 9 * 255 / 36, so 63.
    const auto ink = [](const QImage& image, int x0, int y0) {
        int sum = 0;
        for (int y = y0; y < y0 + side; ++y)
            for (int x = x0; x < x0 + side; ++x) sum += 255 - qGray(image.pixel(x, y));
        return sum / (side * side);
    };
    long differing = 0;
    long inked = 0;
    // Squares that would stick out over the right or bottom edge are skipped: a width of 100 is
    // judged up to column 96.
    for (int y = 0; y + side <= expected.height(); y += side) {
        for (int x = 0; x + side <= expected.width(); x += side) {
            const int a = ink(shown, x, y);
            const int b = ink(expected, x, y);
            // Ink that shows where none is expected counts as a difference too, though such a
            // square does not add to the inked ones.
            differing += std::abs(a - b) > 40;
            inked += b > 20;
        }
    }
    // Two nearly blank images would agree without proving anything.
    if (inked < 100) return ::testing::AssertionFailure() << "almost nothing drawn: " << inked;
    // Fewer than one differing square per hundred inked ones is accepted: with 1000 inked, 9 pass
    // and 10 fail.
    if (differing * 100 >= inked)
        return ::testing::AssertionFailure() << differing << " of " << inked << " inked squares differ";
    return ::testing::AssertionSuccess();
}

// Counts the times the canvas draws one of them itself, not from a picture.
class CountedTriangle : public PathElementPainter {
public:
    // Shared by all instances, so it has to be set to 0 before the frame in question and read
    // before drawnDirectly() is called.
    static inline int drawn = 0;
    void onPaintingSelf(QPainter& canvas, const PaintMeta& paintMeta) override {
        ++drawn;
        PathElementPainter::onPaintingSelf(canvas, paintMeta);
    }
};

// A drag, a turn or a stretch of all of them by the pointer, a frame after every step: their picture
// follows them however many steps it takes, as it does after an arrow key, and no frame draws them one
// by one.
TEST(MovedPicture, EveryStepOfADragTurnOrStretchOfManyShowsTheirPictureAlong) {
    struct Gesture {
        const char* name;
        // Where the press goes, and the pointer's way from it at a step.
        std::function<QPointF(Design&)> press;
        // Positions are worked out from the press point, not from the previous step, so a step's
        // place does not depend on the ones before it.
        std::function<QPointF(QPointF, int)> at;
    };
    // Makes a press function out of a getter for a control. The getter is captured by value
    // because the returned lambda outlives this call. The bounds are used as view coordinates as
    // they are, and are dereferenced, so the control must have them by the time of the press.
    const auto handle = [](BaseControl& (*control)(CanvasElementControlManager&)) {
        return [control](Design& d) {
            return QPointF(
                control(d.s.elements().canvasElementControlManager()).controlBounds->center().toPoint());
        };
    };
    const std::vector<Gesture> gestures{
        {"drag",
         [](Design& d) {
             return QPointF(d.s.canvas.canvasViewBox()
                                .toViewPoint(d.members[417]->elementsBounds()->center())
                                .toPoint());
         },
         [](QPointF from, int step) { return from + QPointF(7 * step, 3 * step); }},
        {"turn", handle([](CanvasElementControlManager& c) -> BaseControl& { return c.rotateControl(); }),
         [](QPointF from, int step) { return from + QPointF(-4 * step, 9 * step); }},
        {"stretch", handle([](CanvasElementControlManager& c) -> BaseControl& { return c.scaleControl(); }),
         [](QPointF from, int step) { return from - QPointF(9 * step, 7 * step); }},
    };
    for (const Gesture& gesture : gestures) {
        SCOPED_TRACE(gesture.name);
        Design d(false);
        // Replaces the entries in the design's own list by counting ones with the same path and
        // paint property, so member 417 is still in the same place for the drag.
        for (auto& member : d.members) {
            auto counted = std::make_shared<CountedTriangle>();
            counted->path = std::static_pointer_cast<PathElementPainter>(member)->path;
            counted->setPaintProperty(member->paintProperty());
            member = counted;
        }
        // The canvas still holds the plain triangles from the constructor; without both resets
        // they would be drawn and dragged, and the count would stay 0 for the wrong reason.
        d.s.elements().resetElementList(d.members);
        d.s.elements().resetSelectElement(d.members);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&d.s.widget));
        ASSERT_TRUE(d.s.settle());
        // Found once the canvas has settled with everything selected, since the handles' places
        // come from their current bounds.
        const QPointF from = gesture.press(d);
        const size_t steps = d.s.canvas.canvasUndoManager().undoList().size();
        quint64 time = 1000;
        // Time moves on by 16 with each event, so no two events of a gesture carry the same time.
        const auto send = [&](PointerEvent::Kind kind, QPointF at) {
            d.s.canvas.handleEvent(
                PointerEvent::make(kind, 1, at, time += 16, PointerEvent::DeviceKind::mouse));
        };
        send(PointerEvent::Kind::down, from);
        // Starts at 1, as step 0 would be the press point itself.
        for (int step = 1; step <= 6; ++step) {
            send(PointerEvent::Kind::move, gesture.at(from, step));
            // Cleared after the move is handled, so the count covers the repaint alone.
            CountedTriangle::drawn = 0;
            d.s.widget.repaint();
            EXPECT_EQ(CountedTriangle::drawn, 0) << "step " << step;
            EXPECT_TRUE(placedAlike(d.s.shown(), d.s.drawnDirectly())) << "step " << step;
        }
        // Released where the last move ended, so letting go adds no further movement.
        send(PointerEvent::Kind::up, gesture.at(from, 6));
        // The whole gesture must leave a single entry to undo, not one for each of its six moves.
        EXPECT_EQ(d.s.canvas.canvasUndoManager().undoList().size(), steps + 1);
        ASSERT_TRUE(d.s.settle());
        EXPECT_TRUE(test::looksAlike(d.s.shown(), d.s.drawnDirectly()));
    }
}

}  // namespace
}  // namespace kx
