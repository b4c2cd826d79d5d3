#include <gtest/gtest.h>

#include <QTest>
#include <functional>

#include "canvas/core/canvas_delegate.h"
#include "canvas/core/canvas_view_box.h"
#include "canvas/core/canvas_widget.h"
#include "canvas/element/element_group_painter.h"
#include "canvas/element/path_element_painter.h"
#include "canvas/element/text_element_painter.h"
#include "canvas/manager/canvas_element_control_manager.h"
#include "canvas/manager/canvas_element_manager.h"
#include "canvas/manager/canvas_undo_manager.h"
#include "canvas/manager/element_scene_index.h"
#include "canvas/manager/element_select_component.h"
#include "canvas/tests/canvas_picture_support.h"
#include "canvas/tests/canvas_test_support.h"

namespace kx {
namespace {

using test::ShownCanvas;

// A small square that counts its drawings.
class TalliedSquare : public PathElementPainter {
public:
    int paintings = 0;
    // Its copy has the same path and the default paint, as it has.
    bool drawsAlike = true;
    bool copyDrawsAlike() const override { return drawsAlike; }
    void onPaintingSelf(QPainter& canvas, const PaintMeta& paintMeta) override {
        ++paintings;
        PathElementPainter::onPaintingSelf(canvas, paintMeta);
    }

protected:
    // Copies count their own drawings.
    ElementPtr newOfSameKind() const override {
        auto copy = std::make_shared<TalliedSquare>();
        copy->path = path;
        return copy;
    }
};

std::shared_ptr<TalliedSquare> tallied(const QRectF& rect) {
    auto element = std::make_shared<TalliedSquare>();
    QPainterPath path;
    path.addRect(QRectF(QPointF(), rect.size()));
    element->path = path;
    PaintProperty property;
    property.initWith(rect);
    element->setPaintProperty(property);
    return element;
}

// Many loose squares in the middle of the view, one across its right edge and one beyond it.
struct LooseCanvas {
    ShownCanvas s;
    std::vector<std::shared_ptr<TalliedSquare>> middle;
    std::shared_ptr<TalliedSquare> edge;
    std::shared_ptr<TalliedSquare> away;

    LooseCanvas() {
        const CanvasViewBox& box = s.canvas.canvasViewBox();
        ElementList all;
        for (int i = 0; i < 300; ++i) {
            middle.push_back(
                tallied(box.toSceneRect(QRectF(120 + (i % 20) * 20, 100 + (i / 20) * 16, 8, 6))));
            all.push_back(middle.back());
        }
        edge = tallied(box.toSceneRect(QRectF(600, 200, 30, 20)));
        away = tallied(box.toSceneRect(QRectF(900, 200, 10, 10)));
        all.push_back(edge);
        all.push_back(away);
        s.elements().resetElementList(all);
    }
    std::vector<std::shared_ptr<TalliedSquare>> squares() const {
        auto all = middle;
        all.push_back(edge);
        all.push_back(away);
        return all;
    }
    void forget() {
        for (const auto& square : squares()) square->paintings = 0;
    }
    // A scene step that moves a square by the given view pixels.
    Matrix4 byView(double dx, double dy) {
        const double scale = s.canvas.canvasViewBox().scaleX();
        return Matrix4::translation(dx / scale, dy / scale);
    }
};

// Whatever changed, a frame draws each element that meets the view once, and once more when selected;
// a repaint of the edges (the preview's glow) draws only what lies under them.
TEST(LooseElements, AFrameDrawsWhatMeetsTheRepaintedPartsAfterEveryChange) {
    struct Case {
        const char* name;
        std::function<void(LooseCanvas&)> change;
    };
    const std::vector<Case> cases{
        {"as placed", [](LooseCanvas&) {}},
        {"all selected",
         [](LooseCanvas& c) { c.s.elements().resetSelectElement(c.s.elements().elements()); }},
        {"one moved out of the view",
         [](LooseCanvas& c) { c.middle[7]->translateElement(c.byView(1000, 0)); }},
        {"the one beyond moved in", [](LooseCanvas& c) { c.away->translateElement(c.byView(-600, 100)); }},
        {"the one beyond moved in while all are selected",
         [](LooseCanvas& c) {
             c.s.elements().resetSelectElement(c.s.elements().elements());
             c.away->translateElement(c.byView(-600, 100));
         }},
        {"one hidden", [](LooseCanvas& c) { c.middle[3]->setIsVisible(false); }},
        {"one hidden and shown again",
         [](LooseCanvas& c) {
             c.middle[3]->setIsVisible(false);
             c.s.widget.repaint();
             c.middle[3]->setIsVisible(true);
         }},
        {"one added in the middle",
         [](LooseCanvas& c) {
             c.middle.push_back(tallied(c.s.canvas.canvasViewBox().toSceneRect(QRectF(300, 380, 8, 6))));
             // Added as a paste adds it, without moving the view.
             c.s.elements().replaceElementList({}, {c.middle.back()});
         }},
        {"one removed", [](LooseCanvas& c) { c.s.elements().removeElementList({c.middle[5]}); }},
        {"one removed and the removal undone",
         [](LooseCanvas& c) {
             c.s.elements().removeElementList({c.middle[5]});
             c.s.widget.repaint();
             c.s.canvas.canvasUndoManager().undo();
         }},
        {"a few selected, then moved with the selection",
         [](LooseCanvas& c) {
             c.s.elements().resetSelectElement({c.middle[0], c.middle[1], c.away});
             c.s.elements().elementSelectComponent()->translateElement(c.byView(-500, 0));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LooseCanvas loose;
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&loose.s.widget));
        loose.s.widget.repaint();
        c.change(loose);
        ASSERT_TRUE(loose.s.settle());
        loose.forget();
        loose.s.widget.repaint();
        const QRectF visible = loose.s.canvas.canvasViewBox().canvasVisibleBounds();
        auto& elements = loose.s.elements();
        const auto& list = elements.elements();
        const auto squares = loose.squares();
        for (size_t i = 0; i < squares.size(); ++i) {
            const auto& square = squares[i];
            const bool listed = std::find(list.begin(), list.end(), square) != list.end();
            const bool meets =
                listed && square->isShownOnCanvas() && square->elementsBounds()->intersects(visible);
            const int expected = meets ? (elements.isElementSelected(square) ? 2 : 1) : 0;
            EXPECT_EQ(square->paintings, expected) << "square " << i;
        }

        loose.forget();
        const QRect r = loose.s.widget.rect();
        loose.s.widget.repaint(QRegion(r) - QRegion(r.adjusted(15, 15, -15, -15)));
        for (size_t i = 0; i < loose.middle.size(); ++i) EXPECT_EQ(loose.middle[i]->paintings, 0) << i;
        EXPECT_GT(loose.edge->paintings, 0);
    }
}

// A zigzag of many strokes: a few thousand of them cost enough to be drawn from a picture together.
std::shared_ptr<TalliedSquare> zigzag(const QRectF& rect) {
    auto element = tallied(rect);
    QPainterPath path;
    path.moveTo(0, 0);
    for (int i = 1; i <= 24; ++i) path.lineTo(rect.width() * i / 24, i % 2 ? rect.height() : 0);
    element->path = path;
    return element;
}

// Dark pixels within a view rectangle of the shown canvas.
int inkWithin(const QImage& shown, const QRect& rect) {
    int ink = 0;
    for (int y = std::max(rect.top(), 0); y <= std::min(rect.bottom(), shown.height() - 1); ++y)
        for (int x = std::max(rect.left(), 0); x <= std::min(rect.right(), shown.width() - 1); ++x)
            ink += qGray(shown.pixel(x, y)) < 128;
    return ink;
}

// Thousands of small loose elements, selected or not, are drawn from pictures once they rest; a change
// of one of them shows in the very next frame, and in the pictures once they are made again.
TEST(LooseElements, ManyAreDrawnFromPicturesThatFollowEveryChangeAtOnce) {
    struct Case {
        const char* name;
        bool selectAll;
        // Changes the lone element; where it shows afterwards (none: nowhere).
        std::function<std::optional<QPointF>(ShownCanvas&, const ElementPtr& lone, const QPointF& at)> change;
    };
    const auto moved = [](ShownCanvas& s, const ElementPtr& lone,
                          const QPointF& at) -> std::optional<QPointF> {
        const double scale = s.canvas.canvasViewBox().scaleX();
        lone->translateElement(Matrix4::translation(0, 60 / scale));
        return at + QPointF(0, 60);
    };
    const std::vector<Case> cases{
        {"moved", false, moved},
        {"moved while all are selected", true, moved},
        {"hidden", true,
         [](ShownCanvas&, const ElementPtr& lone, const QPointF&) -> std::optional<QPointF> {
             lone->setIsVisible(false);
             return std::nullopt;
         }},
        {"removed", false,
         [](ShownCanvas& s, const ElementPtr& lone, const QPointF&) -> std::optional<QPointF> {
             s.elements().removeElementList({lone});
             return std::nullopt;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ShownCanvas s;
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&s.widget));
        const CanvasViewBox& box = s.canvas.canvasViewBox();
        std::vector<std::shared_ptr<TalliedSquare>> many;
        ElementList all;
        for (int i = 0; i < 3000; ++i) {
            many.push_back(zigzag(box.toSceneRect(QRectF(60 + (i % 75) * 7, 60 + (i / 75) * 5, 6, 4))));
            all.push_back(many.back());
        }
        // The selection's frame and handles lie beyond the lone element, at this corner.
        many.push_back(zigzag(box.toSceneRect(QRectF(600, 420, 6, 4))));
        all.push_back(many.back());
        // Alone in a clear part of the view, so that where it shows can be told.
        const QRectF loneView(300, 300, 40, 30);
        auto lone = zigzag(box.toSceneRect(loneView));
        many.push_back(lone);
        all.push_back(lone);
        s.elements().resetElementList(all);
        if (c.selectAll) s.elements().resetSelectElement(all);
        ASSERT_TRUE(s.settle());
        for (const auto& element : many) element->paintings = 0;
        s.widget.repaint();
        EXPECT_TRUE(std::all_of(many.begin(), many.end(), [](const auto& e) { return e->paintings == 0; }));
        ASSERT_TRUE(test::looksAlike(s.shown(), s.drawnDirectly()));

        const QPoint origin = box.canvasBounds().topLeft().toPoint();
        const auto inkAt = [&](const QImage& shown, const QPointF& at) {
            return inkWithin(shown, QRectF(at - origin, loneView.size()).toAlignedRect());
        };
        ASSERT_GT(inkAt(s.shown(), loneView.topLeft()), 40);
        const auto now = c.change(s, lone, loneView.topLeft());
        for (const bool settled : {false, true}) {
            SCOPED_TRACE(settled ? "settled" : "next frame");
            if (settled) {
                ASSERT_TRUE(s.settle());
            }
            const QImage shown = s.shown();
            EXPECT_EQ(inkAt(shown, loneView.topLeft()), 0);
            if (now) {
                EXPECT_GT(inkAt(shown, *now), 40);
            }
        }
        EXPECT_TRUE(test::looksAlike(s.shown(), s.drawnDirectly()));
    }
}

// Thousands of zigzags in rows filling the middle of the view: drawn as a run, from pictures.
ElementList manyZigzags(const CanvasViewBox& box) {
    ElementList all;
    for (int i = 0; i < 3000; ++i)
        all.push_back(zigzag(box.toSceneRect(QRectF(60 + (i % 75) * 7, 60 + (i / 75) * 5, 6, 4))));
    return all;
}

// An edit of a few of thousands of loose elements shows in the very next frame drawn over the runs'
// older pictures: only what lies around the changed ones is drawn one by one, the runs' bounds follow
// the moves without summing every member again, and once the new pictures are in nothing differs.
TEST(LooseElements, AnEditOfAFewIsDrawnOverTheOlderPictureInTheNextFrame) {
    struct Case {
        const char* name;
        bool selectAll;
        // Changes the canvas; where the lone element shows afterwards (none: nowhere, or not told
        // apart from the others when all moved).
        std::function<std::optional<QPointF>(ShownCanvas&, const ElementPtr& lone, const QPointF& at)> change;
        bool leftOut;
        // Whether the members stay the same, so that no run sums its members' bounds again.
        bool sameMembers;
    };
    const auto down = [](ShownCanvas& s) {
        return Matrix4::translation(0, 60 / s.canvas.canvasViewBox().scaleX());
    };
    const std::vector<Case> cases{
        {"moved", false,
         [&](ShownCanvas& s, const ElementPtr& lone, const QPointF& at) -> std::optional<QPointF> {
             lone->translateElement(down(s));
             return at + QPointF(0, 60);
         },
         true, true},
        {"selected alone and moved with the selection", false,
         [&](ShownCanvas& s, const ElementPtr& lone, const QPointF& at) -> std::optional<QPointF> {
             s.elements().resetSelectElement({lone});
             s.widget.repaint();
             s.elements().elementSelectComponent()->translateElement(down(s));
             return at + QPointF(0, 60);
         },
         true, true},
        {"all selected and moved together", true,
         [&](ShownCanvas& s, const ElementPtr&, const QPointF&) -> std::optional<QPointF> {
             s.elements().elementSelectComponent()->translateElement(down(s));
             return std::nullopt;
         },
         false, true},
        {"hidden", false,
         [](ShownCanvas&, const ElementPtr& lone, const QPointF&) -> std::optional<QPointF> {
             lone->setIsVisible(false);
             return std::nullopt;
         },
         true, false},
        {"removed while all are selected", true,
         [](ShownCanvas& s, const ElementPtr& lone, const QPointF&) -> std::optional<QPointF> {
             s.elements().removeElementList({lone});
             return std::nullopt;
         },
         true, false},
        {"another added beside it as a paste adds it", false,
         [](ShownCanvas& s, const ElementPtr&, const QPointF& at) -> std::optional<QPointF> {
             const QPointF beside = at + QPointF(100, 0);
             s.elements().replaceElementList(
                 {}, {zigzag(s.canvas.canvasViewBox().toSceneRect(QRectF(beside, QSizeF(40, 30))))});
             return beside;
         },
         false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ShownCanvas s;
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&s.widget));
        const CanvasViewBox& box = s.canvas.canvasViewBox();
        ElementList all = manyZigzags(box);
        // Alone in a clear part of the view, so that where it shows can be told.
        const QRectF loneView(300, 300, 40, 30);
        const auto lone = zigzag(box.toSceneRect(loneView));
        all.push_back(lone);
        s.elements().resetElementList(all);
        if (c.selectAll) s.elements().resetSelectElement(all);
        ASSERT_TRUE(s.settle());

        const QPoint origin = box.canvasBounds().topLeft().toPoint();
        const auto inkAt = [&](const QImage& shown, const QPointF& at) {
            return inkWithin(shown, QRectF(at - origin, loneView.size()).toAlignedRect());
        };
        ASSERT_GT(inkAt(s.shown(), loneView.topLeft()), 40);
        const auto now = c.change(s, lone, loneView.topLeft());
        const quint64 summed = s.elements().runChildrenSummed();
        const ElementList drawn = s.elements().elements();
        for (const auto& element : drawn) std::static_pointer_cast<TalliedSquare>(element)->paintings = 0;
        const QImage next = s.shown();
        int paintings = 0;
        for (const auto& element : drawn)
            paintings += std::static_pointer_cast<TalliedSquare>(element)->paintings;
        // The changed element and its few neighbours, twice when selected; not the thousands.
        EXPECT_LE(paintings, 12);
        if (c.sameMembers) {
            EXPECT_EQ(s.elements().runChildrenSummed(), summed);
        }
        if (c.leftOut) {
            EXPECT_EQ(inkAt(next, loneView.topLeft()), 0);
        }
        if (now) {
            EXPECT_GT(inkAt(next, *now), 40);
        }
        EXPECT_TRUE(test::looksAlike(next, s.drawnDirectly()));
        ASSERT_TRUE(s.settle());
        EXPECT_TRUE(test::looksAlike(s.shown(), s.drawnDirectly()));
    }
}

// An arrow key on more selected loose elements than the runs list changes of: the runs' bounds and
// pictures move along by the step, so the frame after it works out no member's place anew (the new
// pictures do that later, a slice at a time), draws none of them one by one, and shows them moved.
// Two steps before a frame, and the undo, show right as well.
TEST(LooseElements, AnArrowMoveOfManySelectedFollowsTheStepWithoutEachMembersPlace) {
    struct Case {
        const char* name;
        int steps;
        // Whether the frame after the steps may leave every member's place to the new pictures.
        bool noPlaces;
    };
    const std::vector<Case> cases{{"one step", 1, true}, {"two steps before a frame", 2, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ShownCanvas s;
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&s.widget));
        const CanvasViewBox& box = s.canvas.canvasViewBox();
        ElementList all;
        for (int i = 0; i < 5000; ++i)
            all.push_back(zigzag(box.toSceneRect(QRectF(60 + (i % 100) * 5, 60 + (i / 100) * 5, 4, 3))));
        s.elements().resetElementList(all);
        s.elements().resetSelectElement(all);
        ASSERT_TRUE(s.settle());
        std::vector<std::optional<PaintProperty>> before;
        for (const auto& element : all) before.push_back(element->paintProperty());

        const double step = 10 / box.scaleX();
        const quint64 places = PaintProperty::paintBoundsOnThisThread();
        for (int i = 0; i < c.steps; ++i)
            s.elements().canvasElementControlManager().translateElement(s.elements().elementSelectComponent(),
                                                                        step, 0);
        for (const auto& element : all) std::static_pointer_cast<TalliedSquare>(element)->paintings = 0;
        const QImage next = s.shown();
        if (c.noPlaces) {
            EXPECT_LT(PaintProperty::paintBoundsOnThisThread() - places, 100u);
        }
        EXPECT_TRUE(std::all_of(all.begin(), all.end(), [](const ElementPtr& e) {
            return std::static_pointer_cast<TalliedSquare>(e)->paintings == 0;
        }));
        EXPECT_TRUE(test::looksAlike(next, s.drawnDirectly()));
        ASSERT_TRUE(s.settle());
        EXPECT_TRUE(test::looksAlike(s.shown(), s.drawnDirectly()));

        for (int i = 0; i < c.steps; ++i) s.canvas.canvasUndoManager().undo();
        for (size_t i = 0; i < all.size(); ++i) ASSERT_EQ(all[i]->paintProperty(), before[i]);
        ASSERT_TRUE(s.settle());
        EXPECT_TRUE(test::looksAlike(s.shown(), s.drawnDirectly()));
    }
}

// Taken apart, a large group's members show from its picture at once: the frame after the ungroup
// draws none of them one by one, and nothing works out their places anew on the way.
TEST(LooseElements, AnUngroupedGroupsMembersShowFromItsPicture) {
    ShownCanvas s;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&s.widget));
    const ElementList many = manyZigzags(s.canvas.canvasViewBox());
    s.add(ElementGroupPainter::createGroup(many));
    ASSERT_TRUE(s.settle());

    const quint64 places = PaintProperty::paintBoundsOnThisThread();
    s.elements().ungroupElement(s.elements().elements().front());
    ASSERT_EQ(s.elements().elements(), many);
    ASSERT_EQ(s.elements().selectedElementCount(), int(many.size()));
    for (const auto& element : many) std::static_pointer_cast<TalliedSquare>(element)->paintings = 0;
    const QImage next = s.shown();
    // The selection and the runs take the members' places as the group's picture left them known.
    EXPECT_LT(PaintProperty::paintBoundsOnThisThread() - places, 100u);
    EXPECT_TRUE(std::all_of(many.begin(), many.end(), [](const ElementPtr& e) {
        return std::static_pointer_cast<TalliedSquare>(e)->paintings == 0;
    }));
    EXPECT_TRUE(test::looksAlike(next, s.drawnDirectly()));
}

// Taken apart while its picture is still to be made again after a move, a large group's members
// show from its older picture, moved along with the group, until theirs is made: no frame draws
// them one by one meanwhile.
TEST(LooseElements, AGroupTakenApartBeforeItsNewPictureShowsItsOlderOne) {
    ShownCanvas s;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&s.widget));
    const ElementList many = manyZigzags(s.canvas.canvasViewBox());
    const auto group = ElementGroupPainter::createGroup(many);
    s.add(group);
    ASSERT_TRUE(s.settle());

    group->translateElement(Matrix4::translation(0, 20 / s.canvas.canvasViewBox().scaleX()));
    s.widget.repaint();
    ASSERT_FALSE(s.pictures().isSettled());
    s.elements().ungroupElement(group);
    ASSERT_EQ(s.elements().elements(), many);
    for (const auto& element : many) std::static_pointer_cast<TalliedSquare>(element)->paintings = 0;
    const QImage next = s.shown();
    EXPECT_TRUE(std::all_of(many.begin(), many.end(), [](const ElementPtr& e) {
        return std::static_pointer_cast<TalliedSquare>(e)->paintings == 0;
    }));
    EXPECT_TRUE(test::looksAlike(next, s.drawnDirectly()));
    ASSERT_TRUE(s.settle());
    EXPECT_TRUE(test::looksAlike(s.shown(), s.drawnDirectly()));
}

// The canvas rests only once the selection's picture exists: a test that waits for rest and then
// looks at the canvas must not find the selection drawn one element at a time.
TEST(LooseElements, AfterASelectionChangeTheCanvasRestsOnlyOnceTheSelectionIsPictured) {
    struct Case {
        const char* name;
        // The selection before and after, out of all the elements.
        std::function<ElementList(const ElementList&)> before;
        std::function<ElementList(const ElementList&)> after;
    };
    const auto none = [](const ElementList&) { return ElementList{}; };
    const auto all = [](const ElementList& list) { return list; };
    const std::vector<Case> cases{
        {"all selected", none, all},
        {"all but a few selected after all", all,
         [](const ElementList& list) { return ElementList(list.begin() + 10, list.end()); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ShownCanvas s;
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&s.widget));
        const ElementList many = manyZigzags(s.canvas.canvasViewBox());
        s.elements().resetElementList(many);
        s.elements().resetSelectElement(c.before(many));
        ASSERT_TRUE(s.settle());
        s.elements().resetSelectElement(c.after(many));
        EXPECT_FALSE(s.pictures().isSettled());
        ASSERT_TRUE(s.settle());
        for (const auto& element : many) std::static_pointer_cast<TalliedSquare>(element)->paintings = 0;
        s.widget.repaint();
        EXPECT_TRUE(std::all_of(many.begin(), many.end(), [](const ElementPtr& e) {
            return std::static_pointer_cast<TalliedSquare>(e)->paintings == 0;
        }));
        EXPECT_TRUE(test::looksAlike(s.shown(), s.drawnDirectly()));
    }
}

// A run left without members shows nothing: its picture goes at once instead of holding its pixels
// until another picture needs the room.
// A paste of many selected loose elements adds their copies after them and selects the copies. In
// place, with nothing changed before the next frame, the copies draw what the selection's picture of
// their originals shows: that frame draws none of them one by one. Pasted elsewhere, or with a copy
// changed before that frame, only the copies are drawn, over the older picture of the others. Each
// frame shows what the canvas draws without pictures, and so does the undo.
TEST(LooseElements, APasteOfManyShowsOverTheOlderPicturesUntilTheNewOnesAreIn) {
    struct Case {
        const char* name;
        std::optional<QPointF> offset;
        bool changeACopy;
        // Whether each original says its copy draws what it draws.
        bool drawAlike;
    };
    const std::vector<Case> cases{{"in place", std::nullopt, false, true},
                                  {"in place, a copy moved before the frame", std::nullopt, true, true},
                                  {"in place, copies that may draw otherwise", std::nullopt, false, false},
                                  {"elsewhere", QPointF(10, 10), false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ShownCanvas s;
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&s.widget));
        const ElementList originals = manyZigzags(s.canvas.canvasViewBox());
        for (const auto& element : originals) std::static_pointer_cast<TalliedSquare>(element)->drawsAlike = c.drawAlike;
        s.elements().resetElementList(originals);
        s.elements().resetSelectElement(originals);
        ASSERT_TRUE(s.settle());

        s.elements().copyElementList(s.elements().getAllSelectedElement(), c.offset);
        const ElementList all = s.elements().elements();
        ASSERT_EQ(all.size(), 2 * originals.size());
        const ElementList copies(all.begin() + qsizetype(originals.size()), all.end());
        ASSERT_EQ(s.elements().getAllSelectedElement(), copies);
        if (c.changeACopy) copies[7]->translateElement(Matrix4::translation(0, 30 / s.canvas.canvasViewBox().scaleX()));
        for (const auto& element : all) std::static_pointer_cast<TalliedSquare>(element)->paintings = 0;
        const QImage next = s.shown();
        int copiesDrawn = 0;
        for (const auto& copy : copies) {
            const int paintings = std::static_pointer_cast<TalliedSquare>(copy)->paintings;
            ASSERT_LE(paintings, 1);
            copiesDrawn += paintings;
        }
        EXPECT_TRUE(std::all_of(originals.begin(), originals.end(), [](const ElementPtr& e) {
            return std::static_pointer_cast<TalliedSquare>(e)->paintings == 0;
        }));
        if (!c.offset && !c.changeACopy && c.drawAlike) {
            EXPECT_EQ(copiesDrawn, 0);
        } else {
            EXPECT_GT(copiesDrawn, 1000);
        }
        EXPECT_TRUE(test::looksAlike(next, s.drawnDirectly()));
        ASSERT_TRUE(s.settle());
        EXPECT_TRUE(test::looksAlike(s.shown(), s.drawnDirectly()));

        s.canvas.canvasUndoManager().undo();
        ASSERT_EQ(s.elements().elements(), originals);
        EXPECT_TRUE(test::looksAlike(s.shown(), s.drawnDirectly()));
        ASSERT_TRUE(s.settle());
        EXPECT_TRUE(test::looksAlike(s.shown(), s.drawnDirectly()));
    }
}

TEST(LooseElements, ARunLeftWithoutMembersDropsItsPicture) {
    struct Case {
        const char* name;
        bool selectAll;
        std::function<void(ShownCanvas&, const ElementList& many)> change;
        // Whether the loose elements' picture is still held afterwards.
        bool looseHeld;
    };
    const std::vector<Case> cases{
        {"all deselected", true,
         [](ShownCanvas& s, const ElementList&) { s.elements().clearSelectedElement(); }, true},
        {"a few selected instead of all", true,
         [](ShownCanvas& s, const ElementList& many) {
             s.elements().resetSelectElement({many[0], many[1], many[2]});
         },
         true},
        {"all removed", false,
         [](ShownCanvas& s, const ElementList& many) { s.elements().removeElementList(many); }, false},
        {"all removed while selected", true,
         [](ShownCanvas& s, const ElementList& many) { s.elements().removeElementList(many); }, false},
        {"the canvas reset to nothing", true,
         [](ShownCanvas& s, const ElementList&) { s.elements().resetElementList({}); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ShownCanvas s;
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&s.widget));
        const ElementList many = manyZigzags(s.canvas.canvasViewBox());
        s.elements().resetElementList(many);
        ASSERT_TRUE(s.settle());
        const qint64 loose = s.pictures().heldPixels();
        ASSERT_GT(loose, 0);
        if (c.selectAll) {
            s.elements().resetSelectElement(many);
            ASSERT_TRUE(s.settle());
            ASSERT_GT(s.pictures().heldPixels(), loose);
        }
        c.change(s, many);
        ASSERT_TRUE(s.settle());
        EXPECT_EQ(s.pictures().heldPixels(), c.looseHeld ? loose : 0);
    }
}

// A text among them only the UI thread may draw: they are drawn one by one, as before.
TEST(LooseElements, ManyWithATextAmongThemAreDrawnAsTheyAre) {
    ShownCanvas s;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&s.widget));
    const CanvasViewBox& box = s.canvas.canvasViewBox();
    ElementList all;
    for (int i = 0; i < 3000; ++i)
        all.push_back(zigzag(box.toSceneRect(QRectF(60 + (i % 75) * 7, 60 + (i / 75) * 5, 6, 4))));
    auto text = std::make_shared<TextElementPainter>();
    text->initElementPainterFromText(QStringLiteral("Kestrix"));
    PaintProperty property;
    property.initWith(box.toSceneRect(QRectF(300, 320, 120, 30)));
    text->setPaintProperty(property);
    all.insert(all.begin() + 1500, text);
    s.elements().resetElementList(all);
    s.elements().resetSelectElement(all);
    ASSERT_TRUE(s.settle());
    EXPECT_TRUE(test::looksAlike(s.shown(), s.drawnDirectly()));
}

// Small elements close together, as a drawing of many strokes shown whole: a query finds those near
// its rectangle, not every element, and none that the rectangle hits is missed.
TEST(LooseElements, ManySmallCloseElementsAreFoundByTheirPlace) {
    constexpr int kColumns = 160;
    constexpr int kRows = 125;
    ElementList list;
    for (int i = 0; i < kColumns * kRows; ++i)
        list.push_back(tallied(QRectF((i % kColumns) * 0.75, (i / kColumns) * 0.6, 0.6, 0.45)));
    ElementSceneIndex index;
    const std::vector<QRectF> probes{QRectF(40, 30, 2, 1.5), QRectF(0, 0, 0.3, 0.3), QRectF(119, 74, 30, 30)};
    for (const QRectF& probe : probes) {
        SCOPED_TRACE(test::rectText(probe).toStdString());
        const std::vector<uint32_t> found = index.candidates(list, {probe});
        // Those within a hit's reach of the probe (about 1,300 at most here), not the twenty thousand.
        EXPECT_LT(found.size(), list.size() / 8);
        for (size_t i = 0; i < list.size(); ++i) {
            if (list[i]->hitTest(std::nullopt, probe)) {
                EXPECT_TRUE(std::binary_search(found.begin(), found.end(), uint32_t(i))) << i;
            }
        }
    }
}

}  // namespace
}  // namespace kx
