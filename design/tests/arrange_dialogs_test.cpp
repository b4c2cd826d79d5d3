/*
 * Checks the arrangement sheets by laying out rectangles of known size, selecting some of them,
 * tapping a tile and measuring where the elements end up. The sheets act on the canvas delegate
 * they are built with, so the tests look for results in its element list and undo list, not in the
 * sheet. Tiles are addressed by index, which makes their order part of what is tested. Selection
 * has to come before the sheet is built or opened, as it decides which tiles are enabled and
 * whether a dialog opens at all.
 */
#include <gtest/gtest.h>

#include "canvas/manager/canvas_undo_manager.h"
#include "design/editing/arrangement_dialogs.h"
#include "design/tests/editing_test_support.h"

namespace kx {
namespace {

class ArrangeDialogsTest : public ::testing::Test {
protected:
    CanvasDelegate delegate;
    CanvasElementManager& manager() { return delegate.canvasElementManager(); }

    // Returns the elements in the order of the given rectangles, so list[i] belongs to rects[i].
    // Nothing is selected here; each test does that itself.
    ElementList addRects(const QList<QRectF>& rects) {
        ElementList list;
        for (const QRectF& r : rects)
            list.push_back(test::shapeElement(ElementKind::rectangle, r.x(), r.y(), r.width(), r.height()));
        manager().addElementList(list);
        return list;
    }
    // Taps the tile; the sheet is kept until the test ends.
    void choose(QWidget* sheet, int index) {
        const auto tiles = test::tilesOf(sheet);
        // A failed assertion leaves only this helper, not the test that called it, but it does
        // prevent an index past the last tile.
        ASSERT_GT(tiles.size(), index);
        test::tap(tiles[index]);
    }
    // Reads the tile's own property instead of the widget's enabled state; a tile that never set
    // it counts as disabled.
    static bool enabled(IconTextTile* tile) { return tile->property("choiceEnabled").toBool(); }
};

TEST_F(ArrangeDialogsTest, HorizontalDistributionEvensTheGaps) {
    // Free space 60 − 10 − 20 = 30 between the outer two, so gaps of 15: the middle one goes to 25.
    const ElementList list = addRects({QRectF(0, 0, 10, 10), QRectF(15, 0, 20, 10), QRectF(60, 0, 10, 10)});
    manager().resetSelectElement(list);
    const size_t steps = delegate.canvasUndoManager().undoList().size();
    std::unique_ptr<QWidget> sheet(AverageDialog::build(delegate));
    choose(sheet.get(), 0);

    EXPECT_NEAR(test::boundsMm(list[0]).left(), 0, 1e-6);
    EXPECT_NEAR(test::boundsMm(list[1]).left(), 25, 1e-6);
    EXPECT_NEAR(test::boundsMm(list[2]).left(), 60, 1e-6);
    // The whole distribution is one undo step, however many elements it covers.
    EXPECT_EQ(delegate.canvasUndoManager().undoList().size(), steps + 1);
}

TEST_F(ArrangeDialogsTest, TwoElementsCannotBeSpacedButCanBeSized) {
    const ElementList list = addRects({QRectF(0, 0, 10, 10), QRectF(30, 0, 20, 40)});
    manager().resetSelectElement(list);
    // The test owns the sheet, which must outlive the tile pointers taken from it below.
    std::unique_ptr<QWidget> sheet(AverageDialog::build(delegate));
    const auto tiles = test::tilesOf(sheet.get());
    ASSERT_EQ(tiles.size(), 5);
    // Two elements have a single gap between them, so there is nothing to even out; the first two
    // tiles space and the other three size.
    EXPECT_FALSE(enabled(tiles[0]));
    EXPECT_FALSE(enabled(tiles[1]));
    for (int i = 2; i < 5; ++i) EXPECT_TRUE(enabled(tiles[i]));

    test::tap(tiles[0]);  // greyed: nothing moves
    EXPECT_NEAR(test::boundsMm(list[1]).left(), 30, 1e-6);
    test::tap(tiles[4]);  // equal size: the leftmost is the reference
    EXPECT_NEAR(test::boundsMm(list[1]).width(), 10, 1e-6);
    EXPECT_NEAR(test::boundsMm(list[1]).height(), 10, 1e-6);
}

TEST_F(ArrangeDialogsTest, LeftAlignmentMovesOnlyTheOneFurtherRight) {
    const ElementList list = addRects({QRectF(5, 0, 10, 10), QRectF(40, 20, 10, 10)});
    manager().resetSelectElement(list);
    std::unique_ptr<QWidget> sheet(AlignDialog::build(delegate));
    ASSERT_EQ(test::tilesOf(sheet.get()).size(), 7);
    choose(sheet.get(), 0);
    EXPECT_EQ(test::boundsMm(list[0]).topLeft(), QPointF(5, 0));
    // The leftmost edge, 5, is the target: the second element goes from 40 to 5 and keeps its top
    // at 20.
    EXPECT_NEAR(test::boundsMm(list[1]).left(), 5, 1e-6);
    EXPECT_NEAR(test::boundsMm(list[1]).top(), 20, 1e-6);
}

TEST_F(ArrangeDialogsTest, TheTopmostElementCannotGoHigher) {
    const ElementList list = addRects({QRectF(0, 0, 10, 10), QRectF(5, 5, 10, 10), QRectF(9, 9, 10, 10)});
    manager().resetSelectElement({list[2]});
    std::unique_ptr<QWidget> sheet(ArrangeDialog::build(delegate));
    const auto tiles = test::tilesOf(sheet.get());
    ASSERT_EQ(tiles.size(), 4);
    EXPECT_FALSE(enabled(tiles[0]));  // up
    EXPECT_TRUE(enabled(tiles[1]));   // down
    EXPECT_FALSE(enabled(tiles[2]));  // top
    EXPECT_TRUE(enabled(tiles[3]));   // bottom

    test::tap(tiles[3]);
    // The list runs from bottom to top, so the last element is the topmost. Sending it to the
    // bottom puts it first, and the other two keep their order.
    EXPECT_EQ(manager().elements(), (ElementList{list[2], list[0], list[1]}));
}

TEST_F(ArrangeDialogsTest, DialogsOpenOnlyForSelectionsTheyCanActOn) {
    QWidget window;
    window.resize(800, 600);
    const ElementList list = addRects({QRectF(0, 0, 10, 10), QRectF(20, 0, 10, 10)});
    // One element has nothing to be aligned or spaced with, so both calls return null instead of a
    // dialog.
    manager().resetSelectElement({list[0]});
    EXPECT_EQ(AlignDialog::open(&window, delegate), nullptr);
    EXPECT_EQ(AverageDialog::open(&window, delegate), nullptr);
    // Changing the stacking order works on a single element, so only an empty selection keeps this
    // dialog from opening.
    manager().clearSelectedElement();
    EXPECT_EQ(ArrangeDialog::open(&window, delegate), nullptr);
}

}  // namespace
}  // namespace kx
