/*
 * Tests canvas elements by calling them directly and comparing notices, bounds, pixels and counts
 * with expected values. Most cases start from elements placed at known rectangles, apply one
 * operation, and read the result back from the paint property, the output path or an image. The
 * raster tests draw the same group whole and in steps and demand equal pixels, with some of the
 * drawing handed to a worker. The last tests watch static counters of kept outlines, so they
 * measure against a count taken at their start, and the one that changes the shared budget
 * restores it through a guard.
 */
#include <gtest/gtest.h>

#include <QPainter>
#include <QSemaphore>
#include <QTest>
#include <cmath>
#include <functional>
#include <numbers>

#include "canvas/core/canvas_delegate.h"
#include "canvas/element/element_state_stack.h"
#include "canvas/element/group_raster_steps.h"
#include "canvas/element/path_element_painter.h"
#include "canvas/element/text_element_painter.h"
#include "canvas/tests/canvas_picture_support.h"
#include "canvas/text/normal_text_painter.h"
#include "canvas_test_support.h"
#include "foundation/geometry/matrix4_ex.h"

namespace kx {
namespace {

using test::rectElement;
using test::ShownCanvas;

// Counts the change notices an element sends.
class NoticeElement : public ElementPainter {
public:
    // One entry a notice, in order of arrival: the property type as an integer, with "-none" added
    // when the new value is empty.
    QStringList notices;
    void dispatchSelfPaintPropertyChanged(const PropertyValue& oldValue, const PropertyValue& newValue,
                                          PropertyType type) override {
        notices << QString::number(int(type)) +
                       (std::holds_alternative<std::monostate>(newValue) ? "-none" : "");
        // Forwarded after recording, so the element still reacts to the change as it would without
        // the recorder.
        ElementPainter::dispatchSelfPaintPropertyChanged(oldValue, newValue, type);
    }
};

// Six of the nine calls below must stay silent or merely prepare the state; the flip gives "0",
// hiding gives "2" and clearing gives "0-none".
TEST(ElementPainter, NoticesOnlyRealChanges) {
    NoticeElement e;
    PaintProperty p;
    p.width = 5;
    e.setPaintProperty(p);  // first property: no notice
    e.setPaintProperty(p);  // equal: no notice
    p.flipX = true;
    e.setPaintProperty(p);
    e.setIsVisible(true);  // unchanged
    e.setIsVisible(false);
    e.setIsLockOperate(false);  // unchanged
    // Clearing an existing property does notify, unlike setting the first one, and the notice
    // carries an empty new value.
    e.setPaintProperty(std::nullopt);
    EXPECT_EQ(e.notices, QStringList({"0", "2", "0-none"}));
}

// The points lie just inside or outside the margin. For the 5 by 5 box, x = 14 is 9 past the right
// edge and hits, while 15.5 is 10.5 past it and misses. The vertical line is still hit 10.5 to its
// left, so one margin applied alike to all shapes and sides would not satisfy the table.
TEST(ElementPainter, PointHitTestsUseMarginsOnlyForSmallAndLineLikeElements) {
    struct Case {
        const char* name;
        QRectF rect;
        QPointF point;
        bool hit;
    };
    const Case cases[] = {
        {"small inside margin", {0, 0, 5, 5}, {14, 2}, true},
        {"small beyond margin", {0, 0, 5, 5}, {15.5, 2}, false},
        {"large inside", {0, 0, 100, 100}, {50, 50}, true},
        {"large just outside", {0, 0, 100, 100}, {103, 50}, false},
        {"horizontal line near", {0, 0, 100, 0}, {50, 9}, true},
        {"horizontal line far", {0, 0, 100, 0}, {50, 11}, false},
        {"vertical line near", {0, 0, 0, 100}, {-10.5, 50}, true},
    };
    for (const Case& c : cases) {
        // Names the failing row, since the expectation itself is the same for all of them.
        SCOPED_TRACE(c.name);
        auto e = rectElement("e", c.rect.left(), c.rect.top(), c.rect.width(), c.rect.height());
        EXPECT_EQ(e->hitTest(c.point), c.hit);
    }
    // An element that was never given a paint property has nothing to hit, not even at the origin.
    EXPECT_FALSE(std::make_shared<ElementPainter>()->hitTest(QPointF(0, 0)));
    // The rectangle form needs only an overlap: the two share just the corner from (90, 90) to
    // (100, 100).
    EXPECT_TRUE(rectElement("r", 0, 0, 100, 100)->hitTest(std::nullopt, QRectF(90, 90, 50, 50)));
}

// An empty list gives null and a single element comes back as itself, not wrapped, so callers must
// be ready for a null result and for one that is not a group.
TEST(ElementGroupPainter, CreateGroupIfNeedGroupsOnlySeveral) {
    auto a = rectElement("a", 0, 0, 1, 1);
    EXPECT_EQ(ElementGroupPainter::createGroupIfNeed({}), nullptr);
    EXPECT_EQ(ElementGroupPainter::createGroupIfNeed({a}), a);
    auto g = ElementGroupPainter::createGroupIfNeed({a, rectElement("b", 5, 5, 1, 1)});
    ASSERT_TRUE(std::dynamic_pointer_cast<ElementGroupPainter>(g));
    // The group's bounds are the union of its children: b starts at 5 and is 1 wide, so the union
    // ends at 6 on both axes.
    EXPECT_EQ(test::rectText(g->paintProperty()->paintBounds()), "0,0,6,6");
}

// Copying goes down into the children: a child that shared its identity with the source would make
// the two indistinguishable by uuid.
TEST(ElementGroupPainter, CopiesGetFreshIdentitiesAndKeepTheirKind) {
    auto a = rectElement("a", 0, 0, 10, 10);
    auto b = rectElement("b", 20, 0, 10, 10);
    auto group = ElementGroupPainter::createGroup({a, b});
    auto copy = std::dynamic_pointer_cast<ElementGroupPainter>(group->copyElement());
    ASSERT_TRUE(copy);
    EXPECT_NE(copy->paintState().elementUuid, group->paintState().elementUuid);
    ASSERT_EQ(copy->children().size(), 2u);
    EXPECT_NE(copy->children()[0]->paintState().elementUuid, a->paintState().elementUuid);
    EXPECT_NE(copy->children()[1]->paintState().elementUuid, b->paintState().elementUuid);
    // The cast shows that the child was copied as its own class and not cut down to the base
    // element.
    auto pathCopy = std::dynamic_pointer_cast<PathElementPainter>(copy->children()[0]);
    ASSERT_TRUE(pathCopy);
    EXPECT_EQ(pathCopy->path, a->path);
    EXPECT_EQ(copy->paintProperty(), group->paintProperty());
}

// Two empty cases differ: children without geometry give the group a default property, while
// having no children leaves it with none.
TEST(ElementGroupPainter, ChildrenWithoutGeometryGiveAZeroProperty) {
    auto group = ElementGroupPainter::createGroup(
        {std::make_shared<ElementPainter>(), std::make_shared<ElementPainter>()});
    ASSERT_TRUE(group->paintProperty());
    EXPECT_EQ(*group->paintProperty(), PaintProperty());
    // Resetting the children recomputes the group's property, so the one it had before must not
    // linger.
    group->resetChildren({});
    EXPECT_FALSE(group->paintProperty());
}

// Single elements come out in drawing order with the nested group dissolved into its members,
// while the group list starts with the group itself and then goes inward.
TEST(ElementGroupPainter, SingleAndGroupListsFlattenNesting) {
    auto a = rectElement("a", 0, 0, 1, 1);
    auto b = rectElement("b", 0, 0, 1, 1);
    auto c = rectElement("c", 0, 0, 1, 1);
    auto inner = ElementGroupPainter::createGroup({a, b});
    auto outer = ElementGroupPainter::createGroup({inner, c});
    EXPECT_EQ(test::namesOf(outer->getSingleElementList()), "[a b c]");
    const auto groups = outer->getGroupPainterList();
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(groups[0], outer);
    EXPECT_EQ(groups[1], inner);
    // Membership reaches through nesting: a is a child of inner, not a direct child of outer.
    EXPECT_TRUE(outer->containsElement(a.get()));
    EXPECT_FALSE(inner->containsElement(c.get()));
}

// The fixed line is the left edge of the union, x = 10, so x becomes 10 + (x - 10) * 2. Element a
// stays at 10 and b moves from 30 to 50; both widths double to 20, and the vertical factor 1
// leaves y and the heights alone.
TEST(ElementGroupPainter, ScalingWithoutAnchorStretchesAboutTheLeftEdge) {
    auto a = rectElement("a", 10, 0, 10, 10);
    auto b = rectElement("b", 30, 5, 10, 10);
    auto group = ElementGroupPainter::createGroup({a, b});
    group->scaleElement(std::nullopt, 2, 1);
    EXPECT_EQ(test::rectText(a->paintProperty()->paintBounds()), "10,0,20,10");
    EXPECT_EQ(test::rectText(b->paintProperty()->paintBounds()), "50,5,20,10");
    // The group records the factor in its own property as well as passing it on to its children.
    EXPECT_DOUBLE_EQ(group->paintProperty()->scaleX, 2);
}

TEST(ElementPainter, AttachedBoundsAreExactUnattachedOnesFollowTheScaleRect) {
    // Declared before the element so that it is destroyed after it, as the element is attached to
    // it by pointer.
    CanvasDelegate delegate;
    auto e = rectElement("e", 0, 0, 20, 10);
    PaintProperty p = *e->paintProperty();
    // Skew together with rotation makes the two kinds of bounds differ; on an upright rectangle
    // the last expectation could not tell them apart.
    p.skewX = 0.5;
    p.angle = 0.3;
    e->setPaintProperty(p);
    // Has to be read before attaching, because the same call answers from a different calculation
    // afterwards.
    const QRectF loose = *e->elementsBounds();
    e->attachToCanvasDelegate(&delegate);
    const QRectF exact = *e->elementsBounds();
    EXPECT_EQ(exact, p.paintBounds());
    EXPECT_EQ(loose, p.paintScaleRotateBounds());
    EXPECT_NE(exact, loose);
}

// The angle given is the final one and not an increment: 0.5 followed by 1.2 ends at 1.2, not 1.7.
// The centre stays at (10 + 40 / 2, 10 + 20 / 2) = (30, 20) throughout.
TEST(ElementPainter, RotateByKeepsTheVisualCentreOfARotatedElement) {
    auto e = rectElement("e", 10, 10, 40, 20);
    e->rotateBy(0.5);
    const QPointF centre = e->paintProperty()->paintCenter();
    e->rotateBy(1.2);
    EXPECT_NEAR(e->paintProperty()->angle, 1.2, 1e-12);
    EXPECT_NEAR(e->paintProperty()->paintCenter().x(), centre.x(), 1e-9);
    EXPECT_NEAR(e->paintProperty()->paintCenter().y(), centre.y(), 1e-9);
    EXPECT_NEAR(centre.x(), 30, 1e-9);
    EXPECT_NEAR(centre.y(), 20, 1e-9);
}

TEST(ElementPainter, UpdateBoundsToFitsAndKeepsAnAxisWithoutExtent) {
    auto box = rectElement("box", 5, 5, 10, 20);
    box->updateBoundsTo(QRectF(100, 50, 30, 10));
    EXPECT_EQ(test::rectText(box->paintProperty()->paintBounds()), "100,50,30,10");

    // A height of 0 cannot be stretched to 20 by any factor, so the vertical scale stays 1 and the
    // line keeps its zero height. The horizontal axis is still fitted, from 100 to 50, and the
    // position is taken over.
    auto line = rectElement("line", 0, 0, 100, 0);
    line->updateBoundsTo(QRectF(10, 10, 50, 20));
    EXPECT_DOUBLE_EQ(line->paintProperty()->scaleY, 1);
    EXPECT_EQ(test::rectText(line->paintProperty()->paintBounds()), "10,10,50,0");
}

TEST(ElementPainter, FlipMirrorsAboutTheCentre) {
    auto e = rectElement("e", 0, 0, 20, 10);
    // A lopsided shape is needed, since a rectangle looks the same after mirroring; here too the
    // bounding box is unchanged by the flip.
    QPainterPath tri;
    tri.moveTo(0, 0);
    tri.lineTo(20, 0);
    tri.lineTo(0, 10);
    tri.closeSubpath();
    e->path = tri;
    e->flipElementWithScale(std::nullopt, true, false);
    const QPainterPath out = *e->elementOutputPath();
    EXPECT_EQ(test::rectText(out.boundingRect()), "0,0,20,10");
    // The right angle moved from the left to the right.
    EXPECT_TRUE(out.contains(QPointF(19, 1)));
    // After mirroring about x = 10 the slanted side runs from (0, 0) to (20, 10). At x = 1 the
    // shape reaches down only to y = 0.5, so this point, which was inside before, is now outside.
    EXPECT_FALSE(out.contains(QPointF(1, 1)));
}

TEST(ElementPainter, OutputPathsFollowTheGeometry) {
    auto a = rectElement("a", 10, 20, 5, 5);
    auto b = rectElement("b", 0, 0, 2, 2);
    // Has no geometry and therefore adds no entry to the list, so positions in the path list need
    // not match positions among the children.
    auto plain = std::make_shared<ElementPainter>();
    auto group = ElementGroupPainter::createGroup({a, plain, b});
    const auto paths = group->elementOutputPathList();
    ASSERT_EQ(paths.size(), 2u);
    EXPECT_EQ(test::rectText(paths[0].boundingRect()), "10,20,5,5");
    EXPECT_EQ(test::rectText(paths[1].boundingRect()), "0,0,2,2");
    // Without an operation path there is nothing to transform, and the result is empty rather than
    // the element's own path.
    EXPECT_FALSE(a->transformElementOperatePath(std::nullopt));
}

TEST(ElementPainter, OutputImagesAreRgbaAtLeastOnePixelAndRefusedWhenHuge) {
    // The width of 0.4 would round to an image without columns; it is raised to one pixel.
    auto e = rectElement("e", 0, 0, 0.4, 30);
    const QImage small = e->elementOutputImage();
    EXPECT_EQ(small.size(), QSize(1, 30));
    EXPECT_EQ(small.format(), QImage::Format_RGBA8888);

    auto filled = rectElement("f", 5, 5, 20, 10);
    // Asks for a fill that must not show: the style set here does not survive to the drawing, as
    // the clear middle pixel proves.
    filled->paint.style = PaintingStyle::fill;
    const QImage scaled = filled->elementOutputImageScale(2).result();
    // The image grows with the scale: 20 by 10 at factor 2 is 40 by 20, which puts the left edge
    // at column 0 and the centre at (20, 10).
    EXPECT_EQ(scaled.size(), QSize(40, 20));
    // The stroke of the outline shows at the edge, the middle stays clear.
    EXPECT_GT(qAlpha(scaled.pixel(0, 10)), 0);
    EXPECT_EQ(qAlpha(scaled.pixel(20, 10)), 0);

    // A null image is the way of refusing, both for a size too large to draw and for an element
    // without geometry, so callers must check for it.
    auto huge = rectElement("h", 0, 0, 1e6, 1e6);
    EXPECT_TRUE(huge->elementOutputImage().isNull());
    EXPECT_TRUE(std::make_shared<ElementPainter>()->elementOutputImage().isNull());
}

// Colours and widths written to the paint beforehand are lost when painting starts, so an
// element's look cannot be set this way.
TEST(ElementPainter, PaintingResetsThePaintFirst) {
    auto e = rectElement("e", 0, 0, 10, 10);
    e->paint.color = Qt::red;
    e->paint.strokeWidth = 9;
    QImage image(20, 20, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    e->painting(painter, PaintMeta{});
    painter.end();
    EXPECT_EQ(e->paint.color, QColor(Qt::black));
    EXPECT_EQ(image.pixelColor(0, 5).red(), 0);
}

TEST(PathElementPainter, PaintingAndBoundsFollowEveryChangeOfThePathAndTheProperty) {
    // Drawn for the screen of its canvas, where the outline is kept between frames.
    CanvasDelegate canvas;
    PaintMeta screen;
    // Naming the canvas as host marks the drawing as one for its screen, which is what makes the
    // outline eligible for keeping.
    screen.host = static_cast<QObject*>(&canvas);
    const auto draw = [&](PathElementPainter& element) {
        QImage image(60, 60, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        // Elements without a canvas, such as the fresh copies, are drawn with a plain meta and so
        // serve as the reference.
        element.painting(painter, element.canvasDelegate() ? screen : PaintMeta{});
        return image;
    };
    // The same element made fresh each time: what a painter without any kept state draws.
    const auto fresh = [](const PathElementPainter& changed) {
        auto made = std::make_shared<PathElementPainter>();
        made->path = changed.path;
        made->setPaintProperty(changed.paintProperty());
        return made;
    };
    auto e = rectElement("e", 5, 5, 20, 10);
    canvas.canvasElementManager().addElement(e);
    // Proves that an outline really is kept after the first drawing; otherwise the comparisons
    // below would pass without testing any kept state.
    const qsizetype kept = PathElementPainter::keptShapeCount();
    draw(*e);
    ASSERT_EQ(PathElementPainter::keptShapeCount(), kept + 1);
    ASSERT_TRUE(e->elementsBounds());
    const QRectF before = *e->elementsBounds();
    // The changes build on one another, as they act on the same element. The first two write to
    // the path directly and call no setter, so a stale outline has to be noticed when drawing.
    const std::vector<std::pair<const char*, std::function<void()>>> changes = {
        {"path changed in place", [&] { e->path->lineTo(20, 25); }},
        {"path replaced",
         [&] {
             e->path = QPainterPath(QPointF(1, 1));
             e->path->lineTo(15, 3);
         }},
        {"moved", [&] { e->updateBoundsTo(QRectF(20, 30, 20, 10)); }},
        {"turned", [&] { e->rotateBy(0.5); }},
    };
    for (const auto& [name, change] : changes) {
        SCOPED_TRACE(name);
        change();
        EXPECT_TRUE(draw(*e) == draw(*fresh(*e)));
        EXPECT_EQ(e->elementsBounds(), fresh(*e)->elementsBounds());
    }
    // Guards against bounds that match simply because nothing moved.
    EXPECT_NE(*e->elementsBounds(), before);
}

TEST(GroupRasterSteps, DrawingInStepsGivesThePictureOfOneDrawing) {
    // Overlapping strokes, fills, a turned shape, text and a nested group: any change of order or
    // state between the steps shows in the pixels.
    auto filled = rectElement("f", 8, 6, 30, 12);
    filled->paint.style = PaintingStyle::fill;
    auto turned = rectElement("t", 0, 0, 25, 9);
    turned->rotateBy(0.4);
    auto text = std::make_shared<TextElementPainter>();
    text->initElementPainterFromText("Steps");
    auto nested =
        ElementGroupPainter::createGroup({rectElement("a", 12, 2, 6, 30), rectElement("b", 3, 20, 40, 4)});
    // A group without children must neither stall the steps nor disturb the elements around it.
    auto empty = ElementGroupPainter::createGroup({});
    auto all =
        ElementGroupPainter::createGroup({filled, turned, text, nested, empty, rectElement("e", 1, 1, 2, 2)});
    // A whole drawing imported as one group is one element of the canvas.
    auto wrapped = ElementGroupPainter::createGroup({all});
    // Drawn here, on the worker, or both in turn; the nested group handed to the worker whole.
    const std::pair<const char*, GroupRasterSteps::SlowToDraw> slowOnes[] = {
        {"none slow", {}},
        {"all slow", [](const ElementPainter&) { return true; }},
        {"some slow",
         [&](const ElementPainter& e) {
             return &e == turned.get() || &e == nested.get() || &e == text.get();
         }},
    };
    for (const auto& [name, slow] : slowOnes) {
        SCOPED_TRACE(name);
        for (const auto& drawing : {all, wrapped}) {
            const QRectF bounds = drawing->paintProperty()->paintBounds();
            // The fractional scale puts edges between pixels, where a difference in transform or
            // rounding between the two ways of drawing would show.
            for (const double scale : {1.0, 2.5}) {
                SCOPED_TRACE(scale);
                const QImage whole = drawing->rasterizeWithin(bounds, scale, AnnotationMeta::rasterize());
                GroupRasterSteps steps(drawing, bounds, scale, AnnotationMeta::rasterize(), slow);
                int runs = 0;
                // An allowance of 0 makes each call do as little as it can, giving the greatest
                // number of breaks between steps.
                while (!steps.drawFor(0)) {
                    // The worker's drawing is waited for, not asked after again and again.
                    steps.drawing().waitForFinished();
                    ++runs;
                }
                // One single element a step at most.
                EXPECT_GE(runs, int(drawing->getSingleElementList().size()) - 1);
                // Image equality also compares the pixel format, so both sides must have the same
                // one.
                const QImage stepped = steps.image().convertToFormat(QImage::Format_RGBA8888);
                ASSERT_EQ(stepped.size(), whole.size());
                EXPECT_TRUE(stepped == whole);
            }
        }
    }
    // A refused drawing reports itself finished at once, so a loop that runs until drawFor returns
    // true ends even though there is no image.
    auto huge = ElementGroupPainter::createGroup({rectElement("h", 0, 0, 1e6, 1e6)});
    GroupRasterSteps refused(huge, huge->paintProperty()->paintBounds(), 1, AnnotationMeta::rasterize());
    EXPECT_TRUE(refused.isNull());
    EXPECT_TRUE(refused.drawFor(10));
}

// Slow to draw: its drawing off the UI thread waits at a gate; on the UI thread it is only counted.
class GatedElement : public PathElementPainter {
public:
    // Starts without permits, so the first drawing off the UI thread blocks until the test
    // releases one.
    std::shared_ptr<QSemaphore> gate = std::make_shared<QSemaphore>();
    int drawnOnUiThread = 0;
    void onPaintingSelf(QPainter& canvas, const PaintMeta& paintMeta) override {
        ++drawnOnUiThread;
        PathElementPainter::onPaintingSelf(canvas, paintMeta);
    }
    // The returned function holds the base drawing and the gate by value and does not touch this
    // element, so it can run on another thread without reading the element's members.
    std::function<void(QPainter&)> paintingOffThread(const PaintMeta& paintMeta) override {
        return [draw = PathElementPainter::paintingOffThread(paintMeta), gate = gate](QPainter& canvas) {
            gate->acquire();
            draw(canvas);
        };
    }
};

TEST(GroupRasterSteps, AnElementSlowToDrawHoldsNoStepOfTheUiThread) {
    auto slow = std::make_shared<GatedElement>();
    QPainterPath path;
    path.addEllipse(QRectF(0, 0, 30, 20));
    slow->path = path;
    PaintProperty property;
    property.initWith(QRectF(4, 4, 30, 20));
    slow->setPaintProperty(property);
    auto text = std::make_shared<TextElementPainter>();
    text->initElementPainterFromText("After");
    // The order matters: the text lies above the slow element, so it may not be drawn until the
    // worker's result is in place.
    auto drawing = ElementGroupPainter::createGroup({rectElement("a", 0, 0, 40, 30), slow, text});
    const QRectF bounds = drawing->paintProperty()->paintBounds();
    GroupRasterSteps steps(drawing, bounds, 1, AnnotationMeta::rasterize(),
                           [&](const ElementPainter& e) { return &e == slow.get(); });
    // The steps come back while the slow element is being drawn, and the text waits for it.
    for (int i = 0; i < 5; ++i) EXPECT_FALSE(steps.drawFor(50));
    EXPECT_TRUE(steps.isBusy());
    // Shows that the steps did not fall back to drawing the slow element on the UI thread while
    // the worker was held up.
    EXPECT_EQ(slow->drawnOnUiThread, 0);
    // Lets the one waiting drawing through; before this, waiting for the worker would never end.
    slow->gate->release();
    while (!steps.drawFor(50)) steps.drawing().waitForFinished();
    EXPECT_EQ(slow->drawnOnUiThread, 0);
    // The stepped drawing has used up the first permit. This one is for the whole drawing below,
    // which would block for good if it too went through the gate.
    slow->gate->release();
    const QImage whole = drawing->rasterizeWithin(bounds, 1, AnnotationMeta::rasterize());
    EXPECT_TRUE(steps.image().convertToFormat(QImage::Format_RGBA8888) == whole);
}

// The copy must have a text painter of its own, or editing the text of one element would change
// the other.
TEST(TextElementPainter, DefaultTextPainterIsNormalAndCopiesOwnTheirs) {
    auto e = std::make_shared<TextElementPainter>();
    e->initElementPainterFromText("Hi");
    auto normal = std::dynamic_pointer_cast<NormalTextPainter>(e->textPainter);
    ASSERT_TRUE(normal);
    EXPECT_EQ(normal->text, "Hi");
    EXPECT_DOUBLE_EQ(normal->fontSize, 14);
    auto copy = std::dynamic_pointer_cast<TextElementPainter>(e->copyElement());
    ASSERT_TRUE(copy && copy->textPainter);
    EXPECT_NE(copy->textPainter, e->textPainter);
}

// A zigzag of `segments` lines, small enough to sit beside many others.
std::shared_ptr<PathElementPainter> zigzagOf(const QRectF& rect, int segments) {
    QPainterPath path;
    path.moveTo(0, 0);
    for (int i = 1; i <= segments; ++i) path.lineTo(rect.width() * i / segments, i % 2 ? rect.height() : 0);
    return test::pathElementAt(path, rect);
}

// Lays the zigzags out in a near-square grid. For 600 the square root is about 24.5, so a row
// holds 25; number 26 then goes to column 1, row 1, at (28, 26). Steps of 8 and 6 around cells of
// 7 by 5 leave a gap of 1, so no two overlap.
ElementList zigzagsOf(int count, int segments) {
    ElementList members;
    const int perRow = int(std::ceil(std::sqrt(double(count))));
    for (int i = 0; i < count; ++i)
        members.push_back(zigzagOf(QRectF(20 + (i % perRow) * 8.0, 20 + (i / perRow) * 6.0, 7, 5), segments));
    return members;
}

// Puts the budget back for the tests after.
struct KeptShapeBudgetGuard {
    // Runs on leaving the test in whatever way, including the early return of a failed ASSERT. It
    // sets the default and not the value found before.
    ~KeptShapeBudgetGuard() {
        PathElementPainter::setKeptShapeBudget(PathElementPainter::defaultKeptShapeBudget);
    }
};

// A large drawing is shown from its picture, and a save's preview draws it once: neither leaves an
// outline per path behind, which for a 200,000-path design took hundreds of megabytes.
TEST(KeptShapes, APicturedDrawingAndItsPreviewsKeepNoOutlineWhateverTheirSize) {
    // Two sizes show that the count does not grow with the number of paths.
    for (const int paths : {600, 1800}) {
        SCOPED_TRACE(paths);
        const qsizetype before = PathElementPainter::keptShapeCount();
        ShownCanvas s;
        // A window not yet exposed may not be painted, and then no picture would come about.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&s.widget, kx::kWaitLimitMs));
        auto drawing = ElementGroupPainter::createGroup(zigzagsOf(paths, 100));
        s.add(drawing);
        ASSERT_TRUE(s.settle());
        // Without a picture in use, an unchanged count would say nothing about drawings shown from
        // one.
        ASSERT_TRUE(s.pictures().heldPixels() > 0) << "the drawing is not shown from a picture";
        EXPECT_EQ(PathElementPainter::keptShapeCount(), before) << "after its picture";

        // The preview of a save that holds the window, and the one drawn in steps between events.
        EXPECT_FALSE(CanvasDelegate::rasterizeElement(drawing).result().isNull());
        EXPECT_EQ(PathElementPainter::keptShapeCount(), before) << "after a preview";
        GroupRasterSteps steps(drawing, *drawing->elementsBounds(), 1, AnnotationMeta::rasterize(),
                               [&](const ElementPainter& e) { return s.pictures().isSlowToDraw(e); });
        // Called again until it reports the end, with a small allowance each time, so the drawing
        // is spread over many short steps.
        ASSERT_TRUE(waitUntil([&] { return steps.drawFor(20); }));
        EXPECT_EQ(PathElementPainter::keptShapeCount(), before) << "after a preview in steps";
    }
}

// The elements the screen draws on every frame keep their outlines, so a frame maps none anew, and
// all kept outlines together stay within the budget, the least recently drawn going first.
TEST(KeptShapes, OutlinesDrawnForTheScreenServeTheNextFrameWithinTheBudget) {
    // Declared first so that it is destroyed last, restoring the budget after the canvas and its
    // elements are gone.
    const KeptShapeBudgetGuard guard;
    const qsizetype before = PathElementPainter::keptShapeCount();
    ShownCanvas s;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&s.widget, kx::kWaitLimitMs));
    const ElementList loose = zigzagsOf(12, 30);
    // Added one by one and not as a group, so the canvas draws them directly and each of the
    // twelve keeps an outline.
    for (const auto& element : loose) s.add(element);
    ASSERT_TRUE(s.settle());
    const QImage first = s.shown();
    EXPECT_EQ(PathElementPainter::keptShapeCount(), before + 12);
    // Read after the first frame, so the outlines mapped for that frame are already counted and a
    // rise can only come from the next one.
    const quint64 mapped = PathElementPainter::shapesMappedOnThisThread();
    EXPECT_EQ(s.shown(), first);
    EXPECT_EQ(PathElementPainter::shapesMappedOnThisThread(), mapped) << "a frame mapped outlines anew";

    // Room for three outlines of average size: at 1,000 bytes each, twelve outlines would shrink
    // to a budget of 3,000. The average is rounded down before tripling, so the budget never
    // exceeds three times the true average.
    const qint64 budget = PathElementPainter::keptShapeBytes() / PathElementPainter::keptShapeCount() * 3;
    PathElementPainter::setKeptShapeBudget(budget);
    // Lowering the budget drops outlines right away, without waiting for the next drawing.
    EXPECT_LE(PathElementPainter::keptShapeBytes(), budget);
    // The picture must not depend on what is kept: outlines that were dropped are mapped again for
    // the frame, and the budget still holds afterwards.
    EXPECT_EQ(s.shown(), first);
    EXPECT_LE(PathElementPainter::keptShapeBytes(), budget);
    // Some outlines must survive, since a store that emptied itself would also stay within the
    // budget.
    EXPECT_GT(PathElementPainter::keptShapeCount(), 0);
    EXPECT_LE(PathElementPainter::keptShapeCount(), 3);
}

}  // namespace
}  // namespace kx
