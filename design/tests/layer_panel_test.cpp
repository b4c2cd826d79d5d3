/*
 * Runs the layer panel against a live canvas: the tests change elements, or tap the panel's
 * buttons, and check that the other side follows. Canvas changes reach the rows with a delay, so
 * settle() comes before the rows are read, whereas refresh() works at once. One page lists the
 * elements and the other sorts them into the engraving layers line, fill and picture, whose counts
 * are kept in the project. Thumbnails are drawn on worker threads, so their tests wait for
 * isIdle() and compare with a drawing made directly. The last test checks that a long list makes
 * widgets for just the rows in view.
 */
#include <QLabel>
#include <QScopeGuard>
#include <QScrollBar>
#include <QSemaphore>
#include <QTest>
#include <QThreadPool>
#include <atomic>

#include "canvas/element/element_group_painter.h"
#include "canvas/element/path_element_painter.h"
#include "canvas/tests/canvas_test_support.h"
#include "design/content/canvas_design_layer_widget.h"
#include "design/content/content_views.h"
#include "design/content/layer_pages.h"
#include "design/content/layer_row_list.h"
#include "design/content/layer_thumbnails.h"
#include "design/controls/canvas_icon_widget.h"
#include "design/tests/content_test_support.h"
#include "project/element/kx_image_element.h"
#include "project/import/import_picture.h"
#include "test_support/wait_until.h"

namespace kx {
namespace {

using test::ContentTest;

class LayerPanelTest : public ContentTest {
protected:
    void SetUp() override {
        ContentTest::SetUp();
        // Set before the panel is built, as a hidden panel does not fill its rows.
        controller->setIsShowLayerPanel(1);
        panel = std::make_unique<CanvasDesignLayerWidget>(product, host);
    }
    void TearDown() override {
        // The panel was built on the product and host of the base fixture, so it has to go before
        // they are torn down.
        panel.reset();
        ContentTest::TearDown();
    }
    NormalLayerPage* page() { return panel->normalPage(); }
    // Settles first so that pending changes have reached the list, and gives null when there is no
    // row i. Tests ask again after a change instead of keeping a pointer to a row that may have
    // been replaced.
    NormalLayerElementItem* row(int i) {
        settle();
        return page()->rows().value(i);
    }
    std::shared_ptr<KXImageElement> addPicture(int filter) {
        QImage picture(10, 10, QImage::Format_RGBA8888);
        picture.fill(Qt::black);
        // The import answers once the picture is shown, so what is drawn of it after is the picture.
        auto made = ImportPicture::createImageElement(picture, std::nullopt);
        EXPECT_TRUE(::kx::waitForFuture(made));
        auto image = std::dynamic_pointer_cast<KXImageElement>(made.result());
        EXPECT_FALSE(image->image.isNull());
        // The filter is set before the element joins the canvas, so the panel sorts it into the
        // right layer the first time it sees it.
        image->elementBean()->imageFilter = filter;
        elements().addElement(image);
        return image;
    }
    // Reads the count the panel writes into the project's layer options. The value of the enum is
    // used as the index, so its order must match the order of that list.
    int count(EngraveLayer layer) {
        return int((*product.canvasProject().projectBean->laserOptionsList())[int(layer)].nCount);
    }

    std::unique_ptr<CanvasDesignLayerWidget> panel;
};

TEST_F(LayerPanelTest, AnEmptyCanvasOffersNothingToDeleteOrCopy) {
    EXPECT_TRUE(page()->rows().isEmpty());
    EXPECT_FALSE(page()->deleteButton()->isButtonEnabled());
    EXPECT_FALSE(page()->copyButton()->isButtonEnabled());
}

TEST_F(LayerPanelTest, LockingAndHidingWorkOnTheSelection) {
    auto shape = addShape(ElementKind::rectangle);
    elements().resetSelectElement({shape});
    ASSERT_TRUE(row(0));
    EXPECT_TRUE(row(0)->checkButton()->value());

    // Locking leaves the canvas selection alone, but the row no longer offers it.
    row(0)->lockButton()->tap();
    EXPECT_TRUE(shape->isLockOperate());
    EXPECT_TRUE(elements().isElementSelected(shape));
    EXPECT_FALSE(row(0)->checkButton()->value());
    EXPECT_FALSE(row(0)->checkButton()->isActive());
    EXPECT_FALSE(row(0)->sortButton()->isButtonEnabled());

    // The element was still selected while locked; unlocking is what drops it from the selection.
    // It has to be ticked again below before hiding can be tried on a selected element.
    row(0)->lockButton()->tap();
    EXPECT_FALSE(shape->isLockOperate());
    EXPECT_FALSE(elements().isElementSelected(shape));

    row(0)->checkButton()->toggle();
    EXPECT_TRUE(elements().isElementSelected(shape));
    // Hiding takes the element out of the selection at once, unlike locking, and showing it again
    // does not bring the selection back.
    row(0)->visibleButton()->tap();
    EXPECT_FALSE(shape->isVisible());
    EXPECT_FALSE(elements().isElementSelected(shape));
    row(0)->visibleButton()->tap();
    EXPECT_TRUE(shape->isVisible());
    EXPECT_FALSE(elements().isElementSelected(shape));
}

TEST_F(LayerPanelTest, CopyPlacesTheCopiesTwentyAwayAndDeleteRemoves) {
    auto shape = addShape(ElementKind::rectangle);
    elements().resetSelectElement({shape});
    settle();
    const QRectF before = *shape->elementsBounds();
    // Taken after the setup, so the check below counts the copy alone: copying must be a single
    // undo step.
    const size_t steps = undoSteps();
    page()->copyButton()->tap();
    settle();
    ASSERT_EQ(elements().elements().size(), 2u);
    EXPECT_EQ(undoSteps(), steps + 1);
    // The copy is added at the end of the list, at index 1, and sits 20 to the right of and 20
    // below the original.
    EXPECT_EQ(*elements().elements()[1]->elementsBounds(), before.translated(20, 20));
    EXPECT_EQ(page()->rows().size(), 2);

    page()->deleteButton()->tap();
    settle();
    // Exactly one of the two goes, so after copying the delete button does not act on the original
    // and the copy together.
    EXPECT_EQ(elements().elements().size(), 1u);
    EXPECT_EQ(page()->rows().size(), 1);
}

TEST_F(LayerPanelTest, ElementsSortIntoTheirEngravingLayers) {
    auto stroked = addShape(ElementKind::rectangle);
    auto filled = addShape(ElementKind::oval);
    filled->elementBean()->paintStyle = 0;
    auto text = addText("Hi");
    // The style that puts a shape on the line layer; a text must land on fill all the same.
    text->elementBean()->paintStyle = 1;
    auto grey = addPicture(3);
    auto blackWhite = addPicture(1);
    // The filter decides for pictures: 3 belongs to the picture layer, while 1 is engraved as
    // fill.
    struct Case {
        ElementPtr element;
        EngraveLayer layer;
    } cases[] = {{stroked, EngraveLayer::line},
                 {filled, EngraveLayer::fill},
                 {text, EngraveLayer::fill},
                 {grey, EngraveLayer::picture},
                 {blackWhite, EngraveLayer::fill}};
    for (const Case& c : cases)
        EXPECT_EQ(engraveLayerOf(c.element.get()), c.layer)
            << LayerSort::kindName(c.element.get()).toStdString();
}

TEST_F(LayerPanelTest, AStrokedRectanglesThumbnailShowsAllFourSides) {
    auto rectangle = addShape(ElementKind::rectangle);
    const QImage image = LayerSort::thumbnailImage(rectangle.get());
    ASSERT_FALSE(image.isNull());
    // The most opaque pixel within three pixels of each side of the picture.
    auto inkNear = [&](bool vertical, bool farSide) {
        int best = 0;
        const int across = vertical ? image.width() : image.height();
        const int along = vertical ? image.height() : image.width();
        // The second condition keeps the scan inside a picture that is less than three pixels
        // across.
        for (int d = 0; d < 3 && d < across; ++d) {
            const int at = farSide ? across - 1 - d : d;
            // Scans the middle half of the side only, for a length of 40 the pixels 10 to 29. Near
            // the corners the ink of the adjoining sides would count and hide a missing side.
            for (int i = along / 4; i < along * 3 / 4; ++i)
                best = std::max(best, qAlpha(vertical ? image.pixel(at, i) : image.pixel(i, at)));
        }
        return best;
    };
    EXPECT_GT(inkNear(true, false), 0) << "left";
    EXPECT_GT(inkNear(true, true), 0) << "right";
    EXPECT_GT(inkNear(false, false), 0) << "top";
    EXPECT_GT(inkNear(false, true), 0) << "bottom";
}

TEST_F(LayerPanelTest, LayerCountsFollowTheCanvasAndAnEmptyLayerCannotOpen) {
    addShape(ElementKind::rectangle);
    addShape(ElementKind::polygon);
    addText("Hi");
    settle();
    EXPECT_EQ(count(EngraveLayer::line), 2);
    EXPECT_EQ(count(EngraveLayer::fill), 1);
    EngraveLayerPage* engrave = panel->engravePage();
    // The title carries the count directly after the layer's name, here 2 for the rectangle and
    // the polygon.
    EXPECT_EQ(engrave->layerTitle(EngraveLayer::line), TQModule::line() + "2");
    EXPECT_FALSE(engrave->layerButton(EngraveLayer::picture)->isButtonEnabled());

    // Tapping a layer opens it and showType() becomes its index, 1 for fill. A second tap on the
    // same layer closes it, and -1 stands for no open layer.
    engrave->layerButton(EngraveLayer::fill)->tap();
    settle();
    EXPECT_EQ(engrave->showType(), 1);
    ASSERT_EQ(engrave->rows().size(), 1);
    EXPECT_EQ(engrave->rows()[0]->kindText(), "Text");
    engrave->layerButton(EngraveLayer::fill)->tap();
    settle();
    EXPECT_EQ(engrave->showType(), -1);
    EXPECT_TRUE(engrave->rows().isEmpty());

    // Removing everything leaves no layer to open.
    elements().removeElementList(elements().elements());
    settle();
    // The count must go back to zero, not merely stop being shown, since the button's state is
    // checked against the same empty canvas.
    EXPECT_EQ(count(EngraveLayer::line), 0);
    EXPECT_FALSE(engrave->layerButton(EngraveLayer::line)->isButtonEnabled());
}

TEST_F(LayerPanelTest, AGroupIsOneRowNamedGroup) {
    auto a = addShape(ElementKind::rectangle);
    auto b = addShape(ElementKind::oval);
    elements().groupElement({a, b});
    settle();
    // The two members get no rows of their own; the group stands for them.
    ASSERT_EQ(page()->rows().size(), 1);
    EXPECT_EQ(row(0)->kindText(), "Group");
}

TEST_F(LayerPanelTest, AHiddenPanelDoesNoWork) {
    controller->setIsShowLayerPanel(0);
    addShape(ElementKind::rectangle);
    settle();
    EXPECT_TRUE(page()->rows().isEmpty());
    // The rectangle is on the canvas, yet the count in the project stays zero because the hidden
    // panel skips the counting as well.
    EXPECT_EQ(count(EngraveLayer::line), 0);
    controller->setIsShowLayerPanel(1);
    // No settle() follows, so this also shows that refresh() fills the rows before it returns.
    panel->refresh();
    EXPECT_EQ(page()->rows().size(), 1);
}

// The rows' thumbnails are drawn off the UI thread, a few children at a time; each is the very
// picture the plain drawing on the UI thread gives.
TEST_F(LayerPanelTest, ARowsThumbnailIsThePictureThePlainDrawingGives) {
    auto rectangle = addShape(ElementKind::rectangle);
    auto text = addText("Hi");
    auto picture = addPicture(3);
    auto a = addShape(ElementKind::oval);
    auto b = addShape(ElementKind::polygon);
    elements().groupElement({a, b});
    // Grouping puts the group last in the list; the check below makes sure that this is what was
    // picked up.
    const ElementPtr group = elements().elements().back();
    ASSERT_TRUE(std::dynamic_pointer_cast<ElementGroupPainter>(group));
    struct Case {
        const char* name;
        ElementPtr element;
    } cases[] = {{"a path", rectangle}, {"a text", text}, {"a picture", picture}, {"a group", group}};
    LayerThumbnails thumbnails;
    ElementList all;
    for (const Case& c : cases) all.push_back(c.element);
    thumbnails.want(all);
    // The drawings end on other threads, so nothing may be read until the whole batch is done.
    ASSERT_TRUE(waitUntil([&] { return thumbnails.isIdle(); }));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QImage plain = LayerThumbnails::fitted(LayerSort::thumbnailImage(c.element.get()));
        ASSERT_FALSE(plain.isNull());
        const QPixmap drawn = thumbnails.thumbnail(c.element.get());
        ASSERT_FALSE(drawn.isNull());
        // Both sides pass through a QPixmap, so a change of pixel format made by that conversion
        // cannot cause a difference.
        EXPECT_EQ(drawn.toImage(), QPixmap::fromImage(plain).toImage());
    }
}

// Drawn off the UI thread only once the test lets it, and says when it has begun.
class GatedElement : public PathElementPainter {
public:
    // Shared with the drawing function, which copies the pointer: the semaphore stays alive for a
    // worker even if the element is gone by then.
    std::shared_ptr<QSemaphore> gate = std::make_shared<QSemaphore>();
    // Atomic because a worker raises it while the test thread polls it.
    std::shared_ptr<std::atomic_int> begun = std::make_shared<std::atomic_int>(0);
    std::function<void(QPainter&)> paintingOffThread(const PaintMeta& paintMeta) override {
        // The base class prepares the drawing now, on the calling thread, and just its execution
        // is held at the gate. The captures are copies, so the worker does not reach back into
        // this element.
        return [draw = PathElementPainter::paintingOffThread(paintMeta), gate = gate,
                begun = begun](QPainter& canvas) {
            // Counted before the wait, so the test can tell that the drawing is under way while it
            // is still held.
            ++*begun;
            gate->acquire();
            draw(canvas);
        };
    }
};

// A drawing begun before a change that ends after the one begun since leaves the newer picture.
TEST_F(LayerPanelTest, AThumbnailBegunBeforeAChangeDoesNotReplaceTheNewerOne) {
    // The held drawing takes one worker; the newer one needs another.
    QThreadPool* pool = QThreadPool::globalInstance();
    const int threads = pool->maxThreadCount();
    pool->setMaxThreadCount(std::max(threads, 2));
    // The global pool serves the whole process, so the old limit is put back even when an ASSERT
    // leaves the test early.
    auto restore = qScopeGuard([&] { pool->setMaxThreadCount(threads); });

    auto slow = std::make_shared<GatedElement>();
    QPainterPath ellipse;
    ellipse.addEllipse(QRectF(0, 0, 60, 30));
    slow->path = ellipse;
    PaintProperty property;
    property.initWith(QRectF(0, 0, 60, 30));
    slow->setPaintProperty(property);
    // An ASSERT that fails returns from the test; without this guard the worker would stay blocked
    // in acquire().
    auto open = qScopeGuard([&] { slow->gate->release(); });
    auto group = ElementGroupPainter::createGroup({slow});

    LayerThumbnails thumbnails;
    thumbnails.want({group});
    // The change below must come after the first drawing has started, otherwise there would be no
    // outdated result to deal with.
    ASSERT_TRUE(waitUntil([&] { return *slow->begun > 0; }));

    // The group now holds one square; its thumbnail is drawn while the first drawing is held.
    group->resetChildren({test::rectElement("square", 10, 10, 20, 20)});
    // Tells the store that its pictures are out of date, so that asking for the same group again
    // begins a new drawing beside the held one.
    thumbnails.markStale();
    thumbnails.want({group});
    // The first drawing is still held at the gate, so a picture that turns up now can only come
    // from the newer one.
    ASSERT_TRUE(waitUntil([&] { return !thumbnails.thumbnail(group.get()).isNull(); }));

    // The guard is switched off first, because the gate is opened by hand here and needs one
    // release only.
    open.dismiss();
    slow->gate->release();
    // Idle means that the outdated drawing has ended as well. Its result has had its chance to
    // overwrite the square, and the comparison below shows that it did not.
    ASSERT_TRUE(waitUntil([&] { return thumbnails.isIdle(); }));
    const QImage square = LayerThumbnails::fitted(LayerSort::thumbnailImage(group.get()));
    ASSERT_FALSE(square.isNull());
    EXPECT_EQ(thumbnails.thumbnail(group.get()).toImage(), QPixmap::fromImage(square).toImage());
}

// A long list makes only the rows in view; scrolled to its end, the last element's row is there
// and its check box selects the element.
TEST_F(LayerPanelTest, ALongListMakesOnlyTheRowsInView) {
    constexpr int kElements = 2000;
    ElementList many;
    for (int i = 0; i < kElements; ++i)
        many.push_back(KXCanvasProject::createShapeElementPainter(ElementKind::rectangle, 3));
    elements().addElementList(many);
    // Clears the selection, so that the click at the end is what selects the last element.
    elements().resetSelectElement({});
    panel->resize(380, 700);
    panel->show();
    // Which rows are made depends on what is in view, so the window must really be on screen
    // before they are counted.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(panel.get(), kWaitLimitMs));
    settle();
    ASSERT_TRUE(waitUntil([&] { return page()->rows().size() > 1; }));
    const QList<NormalLayerElementItem*> first = page()->rows();
    // A loose bound for a panel 700 high: far below the 2000 elements, yet not tied to an exact
    // row height.
    EXPECT_LT(first.size(), 40);
    EXPECT_EQ(first.front()->element(), elements().elements().front());
    ASSERT_TRUE(waitUntil([&] { return page()->thumbnails().isIdle(); }));
    for (NormalLayerElementItem* row : first)
        EXPECT_FALSE(row->thumbnail()->pixmap().isNull()) << row->index();

    QScrollBar* bar = page()->list()->verticalScrollBar();
    ASSERT_TRUE(bar->isVisible());
    // The End key on the scroll bar, as a user scrolls to the list's end.
    QTest::keyClick(bar, Qt::Key_End);
    settle();
    // Had the key not reached the end, the last row made would belong to some other element and
    // the checks below would mislead.
    ASSERT_EQ(bar->value(), bar->maximum());
    const QList<NormalLayerElementItem*> last = page()->rows();
    EXPECT_LT(last.size(), 40);
    NormalLayerElementItem* end = last.back();
    EXPECT_EQ(end->element(), elements().elements().back());
    // The index counts within the whole list and not among the few rows made, so the last row has
    // 1999.
    EXPECT_EQ(end->index(), kElements - 1);
    ASSERT_TRUE(end->isVisible());
    // A real click in the middle of the box, not toggle(), so the row must also be laid out where
    // the mouse can reach it.
    QTest::mouseClick(end->checkButton(), Qt::LeftButton, {}, end->checkButton()->rect().center());
    EXPECT_TRUE(elements().isElementSelected(elements().elements().back()));
    settle();
    // The rows are asked for afresh, since the change of selection may have rebuilt them; the
    // pointer end is not used after settle().
    EXPECT_EQ(page()->rows().back()->element(), elements().elements().back());
    EXPECT_TRUE(page()->rows().back()->checkButton()->value());
}

}  // namespace
}  // namespace kx
