/*
 * Tests the pictures that a canvas keeps of elements costly to draw, mainly by comparing two
 * images: what the widget shows and what drawing the same elements directly gives. A test waits
 * for the window to be exposed, adds its elements, lets the canvas settle and then compares. A
 * match alone would also pass if nothing had happened, so tests of a change check as well that the
 * view differs from the one before it. Where images cannot tell how an element was drawn, tests
 * change a path without announcing it, count paintings, or read the cost, slowness and held pixels
 * that the picture cache reports.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QTest>
#include <QThread>
#include <QWheelEvent>
#include <functional>
#include <limits>

#include "canvas/core/canvas_delegate.h"
#include "canvas/core/canvas_view_box.h"
#include "canvas/core/canvas_widget.h"
#include "canvas/element/text_element_painter.h"
#include "canvas/manager/canvas_element_manager.h"
#include "canvas/manager/canvas_undo_manager.h"
#include "canvas/manager/element_picture_cache.h"
#include "canvas/tests/canvas_picture_support.h"
#include "canvas_test_support.h"
#include "test_support/wait_until.h"

namespace kx {
namespace {

using test::looksAlike;
using test::ShownCanvas;

// Rows of waves, each of many short segments, swelling from left to right: costly to draw, and no
// turn or flip leaves it as it was.
QPainterPath waves(const QSizeF& size, int segments) {
    QPainterPath path;
    const int rows = 12;
    // Integer division: 60000 segments give 5000 in each row, while 100 give 8 and so 96 in all.
    // Below 12 the result is 0 and the x below would divide by zero, so callers pass at least 12.
    const int perRow = segments / rows;
    for (int row = 0; row < rows; ++row) {
        const double y = size.height() * (row + 0.5) / rows;
        for (int i = 0; i <= perRow; ++i) {
            const double x = size.width() * i / perRow;
            // Half a row's height less one unit, reached only at the right edge. For a height of
            // 200 that is 200 / 12 / 2 - 1, about 7.3, so rows 16.7 apart do not touch.
            const double swell = (size.height() / rows / 2 - 1) * x / size.width();
            const QPointF at(x, y + swell * std::sin(x / 6));
            // Each row starts a subpath of its own; a lineTo here would draw a line back from the
            // end of the row above.
            if (i == 0) {
                path.moveTo(at);
            } else {
                path.lineTo(at);
            }
        }
    }
    return path;
}

std::shared_ptr<PathElementPainter> waveElement(const QRectF& rect, int segments) {
    // The path is built from the size alone, with coordinates starting at 0, 0; where it stands
    // comes from the rect given beside it.
    return test::pathElementAt(waves(rect.size(), segments), rect);
}

// A picture element of bands and rings, as big as a photo.
std::shared_ptr<ImageElementPainter> photoElement(const QRectF& rect) {
    auto element = std::make_shared<ImageElementPainter>();
    QImage image(1200, 800, QImage::Format_ARGB32);
    // A new QImage has undefined pixels, so it is filled before the rings go on it.
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setPen(QPen(Qt::black, 12));
    // Ten rings, with r from 40 to 580. The outermost is 406 high from the centre, so the image's
    // top and bottom cut it slightly.
    for (int r = 40; r < 600; r += 60) painter.drawEllipse(QPointF(600, 400), r, r * 0.7);
    // Painting ends before the image is handed on, because copying a QImage with an active painter
    // makes a deep copy instead of sharing the pixels.
    painter.end();
    element->image = image;
    PaintProperty property;
    property.initWith(rect);
    element->setPaintProperty(property);
    return element;
}

TEST(ElementPicture, CostlyElementsAreDrawnFromPicturesAndCheapOnesAsTheyAre) {
    ShownCanvas s;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&s.widget, kx::kWaitLimitMs));
    auto costly = waveElement(QRectF(40, 40, 300, 200), 60000);
    auto cheap = waveElement(QRectF(360, 40, 100, 100), 100);
    s.add(costly);
    s.add(cheap);
    ASSERT_TRUE(s.settle());
    EXPECT_TRUE(looksAlike(s.shown(), s.drawnDirectly()));
    // Drawn from a picture: a change of the path that nobody announces does not show.
    const QImage before = s.shown();
    costly->path = waves(QSizeF(150, 100), 60000);
    EXPECT_TRUE(looksAlike(s.shown(), before));
    // The direct drawing does differ, so the new path is a visible change and the match above can
    // only come from a picture made earlier.
    EXPECT_FALSE(looksAlike(s.drawnDirectly(), before));
}

TEST(ElementPicture, FollowsAMouseMoveAndItsUndo) {
    ShownCanvas s;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&s.widget, kx::kWaitLimitMs));
    auto element = waveElement(QRectF(40, 40, 300, 200), 60000);
    s.add(element);
    ASSERT_TRUE(s.settle());
    const QImage placed = s.shown();
    ASSERT_TRUE(looksAlike(placed, s.drawnDirectly()));

    const QPoint from = s.viewPointOf(element);
    QTest::mousePress(&s.widget, Qt::LeftButton, {}, from);
    // Five steps of 12, 7 end at 60, 35, the very point of the release below, so letting go adds
    // no further movement.
    for (int i = 1; i <= 5; ++i) QTest::mouseMove(&s.widget, from + QPoint(12 * i, 7 * i));
    QTest::mouseRelease(&s.widget, Qt::LeftButton, {}, from + QPoint(60, 35));
    // Undo and redo leave nothing selected; the picture to compare with shows no selection either.
    s.elements().clearSelectedElement();
    ASSERT_TRUE(s.settle());
    const QImage moved = s.shown();
    EXPECT_TRUE(looksAlike(moved, s.drawnDirectly()));
    EXPECT_FALSE(looksAlike(moved, placed));

    s.canvas.canvasUndoManager().undo();
    ASSERT_TRUE(s.settle());
    EXPECT_TRUE(looksAlike(s.shown(), s.drawnDirectly()));
    // Matching the direct drawing is not enough here, as it would also hold if undo had done
    // nothing; the view must be back at the first placement.
    EXPECT_TRUE(looksAlike(s.shown(), placed));
    s.canvas.canvasUndoManager().redo();
    ASSERT_TRUE(s.settle());
    EXPECT_TRUE(looksAlike(s.shown(), moved));
}

TEST(ElementPicture, FollowsAFilterChangeOfAPhoto) {
    ShownCanvas s;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&s.widget, kx::kWaitLimitMs));
    auto photo = photoElement(QRectF(40, 40, 360, 240));
    // Makes sure the photo counts as costly. Below the limit it could be drawn without a picture,
    // and the test would pass without testing one.
    ASSERT_GE(photo->paintCost(), s.pictures().costlyPaintCost());
    s.add(photo);
    ASSERT_TRUE(s.settle());
    const QImage plain = s.shown();
    ASSERT_TRUE(looksAlike(plain, s.drawnDirectly()));
    // A filter gives the element a new picture and announces its data as changed.
    QImage filtered = photo->image;
    // Works on a copy: inverting detaches it from the shared pixels, so the element keeps its old
    // image until the assignment below.
    filtered.invertPixels();
    photo->image = filtered;
    const PropertyValue property = *photo->paintProperty();
    // Old and new property are the same value, since neither place nor size changes; the data type
    // alone says that the content did.
    photo->dispatchSelfPaintPropertyChanged(property, property, PropertyType::data);
    ASSERT_TRUE(s.settle());
    EXPECT_TRUE(looksAlike(s.shown(), s.drawnDirectly()));
    EXPECT_FALSE(looksAlike(s.shown(), plain));
}

// Every change that alters what a costly group shows, each on a fresh canvas.
TEST(ElementPicture, FollowsEveryChangeOfAGroupAndItsMembers) {
    // A change gets the canvas as well as the group, because replacing the group goes through the
    // element manager and not through the group itself.
    struct Case {
        const char* name;
        std::function<void(ShownCanvas&, const std::shared_ptr<ElementGroupPainter>&)> change;
    };
    const std::vector<Case> cases{
        {"rotate", [](ShownCanvas&, const auto& group) { group->rotateBy(0.4); }},
        {"scale", [](ShownCanvas&, const auto& group) { group->scaleElement(std::nullopt, 1.4, 0.8); }},
        {"flip",
         [](ShownCanvas&, const auto& group) { group->flipElementWithScale(std::nullopt, true, true); }},
        {"member moved",
         [](ShownCanvas&, const auto& group) {
             // Moves the member directly and not through the group, so the group's picture has to
             // follow a change made one level below.
             group->children().front()->translateElement(Matrix4::translation(30, 50));
         }},
        {"member's path",
         [](ShownCanvas&, const auto& group) {
             // The cast holds because the group below is built from wave elements only.
             auto member = std::static_pointer_cast<PathElementPainter>(group->children().back());
             member->path = waves(QSizeF(80, 100), 60000);
             const PropertyValue property = *member->paintProperty();
             member->dispatchSelfPaintPropertyChanged(property, property, PropertyType::data);
         }},
        {"replaced by a copy elsewhere",
         [](ShownCanvas& s, const auto& group) {
             auto copy = group->copyElement();
             copy->translateElement(Matrix4::translation(-20, 40));
             // From here the canvas holds the copy, and the group passed in is no longer what it
             // shows.
             s.elements().replaceElementList({group}, {copy});
             s.elements().clearSelectedElement();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ShownCanvas s;
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&s.widget, kx::kWaitLimitMs));
        // The two members together have the 60000 segments that other tests give to one costly
        // path.
        auto group = ElementGroupPainter::createGroup(
            {waveElement(QRectF(40, 40, 150, 200), 30000), waveElement(QRectF(200, 40, 150, 200), 30000)});
        s.add(group);
        ASSERT_TRUE(s.settle());
        const QImage before = s.shown();
        ASSERT_TRUE(looksAlike(before, s.drawnDirectly()));
        c.change(s, group);
        ASSERT_TRUE(s.settle());
        const QImage after = s.shown();
        EXPECT_TRUE(looksAlike(after, s.drawnDirectly()));
        // Guards the check above: a change with no visible effect would let an outdated picture
        // pass as correct.
        EXPECT_FALSE(looksAlike(after, before));
    }
}

TEST(ElementPicture, AfterACtrlWheelZoomTheDrawingEndsAsDrawnDirectly) {
    ShownCanvas s;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&s.widget, kx::kWaitLimitMs));
    ElementList members;
    // A grid of 12 columns and 10 rows, 25 by 20 apart. Each member asks for 500 segments and gets
    // 12 * 41 = 492, so the group has 59040 in total.
    for (int i = 0; i < 120; ++i)
        members.push_back(waveElement(QRectF(40 + (i % 12) * 25, 40 + (i / 12) * 20, 22, 17), 500));
    auto drawing = ElementGroupPainter::createGroup(members);
    s.add(drawing);
    ASSERT_TRUE(s.settle());
    const QImage before = s.shown();
    ASSERT_TRUE(looksAlike(before, s.drawnDirectly()));
    // Kept as a number, since the wheel event changes the view box and the assertion below needs
    // the scale from before.
    const double scale = s.canvas.canvasViewBox().scaleX();

    const QPointF at = s.viewPointOf(drawing);
    // An angle delta of 120 is one notch of a common wheel, here turned forward with Ctrl held.
    QWheelEvent wheel(at, s.widget.mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton,
                      Qt::ControlModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(&s.widget, &wheel);
    ASSERT_TRUE(s.settle());
    // Without this, a wheel event that was ignored would leave two equal views and the comparison
    // after it would prove nothing about zooming.
    ASSERT_GT(s.canvas.canvasViewBox().scaleX(), scale);
    const QImage zoomed = s.shown();
    EXPECT_TRUE(looksAlike(zoomed, s.drawnDirectly()));
    EXPECT_FALSE(looksAlike(zoomed, before));
}

TEST(ElementPicture, AGroupHoldingTextIsDrawnAsItIs) {
    ShownCanvas s;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&s.widget, kx::kWaitLimitMs));
    auto text = std::make_shared<TextElementPainter>();
    text->initElementPainterFromText(QStringLiteral("Kestrix"));
    PaintProperty property;
    // Lies to the right of the waves, which end at x = 340, so text and path do not overlap.
    property.initWith(QRectF(360, 60, 80, 20));
    text->setPaintProperty(property);
    auto group = ElementGroupPainter::createGroup({waveElement(QRectF(40, 40, 300, 200), 60000), text});
    s.add(group);
    ASSERT_TRUE(s.settle());
    EXPECT_TRUE(looksAlike(s.shown(), s.drawnDirectly()));
    // Drawn as it is: an unannounced change shows at once.
    const QImage before = s.shown();
    std::static_pointer_cast<PathElementPainter>(group->children().front())->path =
        waves(QSizeF(150, 100), 60000);
    // The reverse of the first test: the same silent change of a path must show here, as no
    // picture of the group stands in for it.
    EXPECT_FALSE(looksAlike(s.shown(), before));
}

std::shared_ptr<TextElementPainter> caption(const QRectF& rect) {
    auto text = std::make_shared<TextElementPainter>();
    text->initElementPainterFromText(QStringLiteral("Kestrix"));
    PaintProperty property;
    property.initWith(rect);
    text->setPaintProperty(property);
    return text;
}

// A costly group with a text is drawn as it is; no frame of a drag may leave it out while the canvas
// finds that out again.
TEST(ElementPicture, AGroupHoldingTextShowsInEveryFrameOfADrag) {
    struct Case {
        const char* name;
        // A function and not a list, so that a case's thousands of elements are built only when
        // its turn comes.
        std::function<ElementList()> members;
    };
    const std::vector<Case> cases{
        {"a photo with its caption",
         [] {
             return ElementList{photoElement(QRectF(40, 40, 300, 200)), caption(QRectF(360, 60, 80, 20))};
         }},
        {"many small paths with one text",
         [] {
             ElementList members;
             // 120 columns by 100 rows, the last member ending at x = 339.5, left of the caption.
             // With 60 segments each the group has 720000.
             for (int i = 0; i < 12000; ++i)
                 members.push_back(waveElement(QRectF(40 + (i % 120) * 2.5, 40 + (i / 120) * 2, 2, 1.5), 60));
             members.push_back(caption(QRectF(360, 60, 80, 20)));
             return members;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ShownCanvas s;
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&s.widget, kx::kWaitLimitMs));
        auto group = ElementGroupPainter::createGroup(c.members());
        // The group is costly enough for a picture by its count, so what keeps it from having one
        // is the text and not a low cost.
        ASSERT_GE(group->paintCost(), s.pictures().costlyPaintCost());
        s.add(group);
        ASSERT_TRUE(s.settle());
        ASSERT_TRUE(looksAlike(s.shown(), s.drawnDirectly()));
        const QPoint from = s.viewPointOf(group);
        QTest::mousePress(&s.widget, Qt::LeftButton, {}, from);
        for (int i = 1; i <= 10; ++i) {
            QTest::mouseMove(&s.widget, from + QPoint(4 * i, 3 * i));
            // There is no settling between the move and this check on purpose: the frame right
            // after each move is the one under test.
            EXPECT_TRUE(looksAlike(s.shown(), s.drawnDirectly())) << "move " << i;
        }
        QTest::mouseRelease(&s.widget, Qt::LeftButton, {}, from + QPoint(40, 30));
        EXPECT_TRUE(looksAlike(s.shown(), s.drawnDirectly()));
    }
}

TEST(ElementPicture, PicturesCoverTheirElementsAndStayWithinTheirBudget) {
    ShownCanvas s;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&s.widget, kx::kWaitLimitMs));
    const CanvasViewBox& box = s.canvas.canvasViewBox();
    // A picture covers its element's part of the view, not the view.
    auto small = photoElement(box.toSceneRect(QRectF(100, 100, 90, 60)));
    s.add(small);
    ASSERT_TRUE(s.settle());
    // Shows that a picture exists at all; with none held, the upper limit below would pass
    // trivially.
    ASSERT_GT(s.pictures().heldPixels(), 0);
    // Allows 20 pixels more in each direction than the 90 by 60 element: 110 * 80 = 8800 at most.
    EXPECT_LE(s.pictures().heldPixels(), (90 + 20) * (60 + 20));
    EXPECT_TRUE(looksAlike(s.shown(), s.drawnDirectly()));
    // Photos each as large as the view: only a few pictures fit, the others are drawn as they are.
    for (int i = 0; i < 6; ++i) {
        // Each photo is shifted 10 pixels from the last, so the views differ from one round to the
        // next.
        s.add(photoElement(box.toSceneRect(QRectF(-200 + 10 * i, -150, 1040, 780))));
        ASSERT_TRUE(s.settle());
        // Checked after each photo and not only at the end, so the limit must also hold while
        // pictures are being added.
        EXPECT_LE(s.pictures().heldPixels(), s.pictures().pixelBudget());
        EXPECT_TRUE(looksAlike(s.shown(), s.drawnDirectly()));
    }
    // The lower bound rules out keeping to the budget by holding next to nothing.
    EXPECT_GE(s.pictures().heldPixels(), s.pictures().pixelBudget() / 3);
}

// Counts its drawings.
class CountedElement : public PathElementPainter {
public:
    // Tests set this back to 0 just before the repaint they measure, as adding and settling may
    // draw too.
    int paintings = 0;
    void onPaintingSelf(QPainter& canvas, const PaintMeta& paintMeta) override {
        ++paintings;
        PathElementPainter::onPaintingSelf(canvas, paintMeta);
    }
};

// Few curves, yet slow to draw (as thousands of near-full arcs are), everywhere or only once turned.
class SlowElement : public CountedElement {
public:
    bool slowOnlyTurned = false;
    // An angle of exactly 0 counts as not turned, so with slowOnlyTurned set a rotation by 0.3
    // makes the element slow.
    bool slowNow() const { return !slowOnlyTurned || paintProperty()->angle != 0; }
    void onPaintingSelf(QPainter& canvas, const PaintMeta& paintMeta) override {
        if (slowNow()) QThread::msleep(30);
        CountedElement::onPaintingSelf(canvas, paintMeta);
    }
    std::function<void(QPainter&)> paintingOffThread(const PaintMeta& paintMeta) override {
        auto draw = PathElementPainter::paintingOffThread(paintMeta);
        // The slowness is read now and captured by value, so the function does not read the
        // element's angle when it runs, and a later turn does not alter it.
        return [draw, slow = slowNow()](QPainter& canvas) {
            if (slow) QThread::msleep(30);
            draw(canvas);
        };
    }
};

TEST(ElementPicture, AnElementSlowToDrawIsDrawnFromAPictureWhateverItsCount) {
    for (const bool slowOnlyTurned : {false, true}) {
        SCOPED_TRACE(slowOnlyTurned ? "slow once turned" : "slow to draw");
        ShownCanvas s;
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&s.widget, kx::kWaitLimitMs));
        auto element = std::make_shared<SlowElement>();
        element->slowOnlyTurned = slowOnlyTurned;
        element->path = waves(QSizeF(300, 200), 6000);
        PaintProperty property;
        property.initWith(QRectF(40, 40, 300, 200));
        element->setPaintProperty(property);
        // The count alone would not earn this element a picture, so only the time its drawing
        // takes can.
        ASSERT_LT(element->paintCost(), s.pictures().costlyPaintCost());
        // Large enough to be timed and not timed yet; one of few paths never is.
        EXPECT_TRUE(s.pictures().isSlowToDraw(*element));
        EXPECT_FALSE(s.pictures().isSlowToDraw(*waveElement(QRectF(0, 0, 50, 50), 120)));
        s.add(element);
        if (slowOnlyTurned) {
            // Drawn as it is while it is quick (the last timing decides), then turned.
            ASSERT_TRUE(s.settle());
            // The turn comes after settling, so the element has been shown while quick and the
            // canvas must change its mind about it.
            element->rotateBy(0.3);
        }
        ASSERT_TRUE(s.settle());
        element->paintings = 0;
        // repaint() paints before it returns, so the count can be read on the next line.
        s.widget.repaint();
        EXPECT_EQ(element->paintings, 0);
        // Being drawn from a picture must not make the element pass for quick, or it would lose
        // that picture again.
        EXPECT_TRUE(s.pictures().isSlowToDraw(*element));
        EXPECT_TRUE(looksAlike(s.shown(), s.drawnDirectly()));
    }
}

TEST(ElementPicture, ARepaintOfTheEdgesDrawsOnlyWhatLiesUnderThem) {
    ShownCanvas s;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&s.widget, kx::kWaitLimitMs));
    auto place = [](const QRectF& rect) {
        auto element = std::make_shared<CountedElement>();
        element->path = waves(rect.size(), 100);
        PaintProperty property;
        property.initWith(rect);
        element->setPaintProperty(property);
        return element;
    };
    const CanvasViewBox& box = s.canvas.canvasViewBox();
    // Settles first because the view positions below are turned into scene rects with the view box
    // as it stands at that moment.
    ASSERT_TRUE(s.settle());
    auto middle = place(box.toSceneRect(QRectF(250, 200, 100, 60)));
    // Spans 560 to 660 across the view and has to reach into the band at the right edge, while the
    // middle one stays clear of it. The test depends on the widget's size for this.
    auto edge = place(box.toSceneRect(QRectF(560, 200, 100, 60)));
    s.elements().resetElementList({middle, edge});
    ASSERT_TRUE(s.settle());
    middle->paintings = 0;
    edge->paintings = 0;
    // What the preview's glow repaints: a band along the edges of the page.
    const QRect r = s.widget.rect();
    // The page less its inside leaves a frame 15 pixels wide, a region of several rectangles.
    const QRegion band = QRegion(r) - QRegion(r.adjusted(15, 15, -15, -15));
    s.widget.repaint(band);
    EXPECT_EQ(middle->paintings, 0);
    // Exactly one painting, though the region has several rectangles: the element is drawn once
    // for the repaint, not once for each of them.
    EXPECT_EQ(edge->paintings, 1);
    s.widget.repaint();
    EXPECT_EQ(middle->paintings, 1);
    // The counts run on from the band's repaint, so one full repaint takes this from 1 to 2 and
    // the middle one from 0 to 1.
    EXPECT_EQ(edge->paintings, 2);
}

}  // namespace
}  // namespace kx
