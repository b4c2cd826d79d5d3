/*
 * Exercises CanvasDesignLayoutController against a CanvasDelegate that holds one rectangle, with
 * fake dialogs and a settings store in a temporary directory. The tests press panel buttons by
 * calling the controller, then read back its panel state, the delegate's undo and element lists,
 * and the outline flag in the store. That flag lives in the process-wide QvsBox, so the fixture
 * opens it on a fresh directory for each test and closes it afterwards.
 */
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "canvas/core/canvas_delegate.h"
#include "canvas/manager/canvas_element_manager.h"
#include "canvas/manager/canvas_undo_manager.h"
#include "canvas/tests/canvas_test_support.h"
#include "design/tests/fake_design_dialogs.h"
#include "design/workspace/canvas_design_layout_controller.h"
#include "foundation/store/qvs_box.h"
#include "foundation/store/qvs_ex.h"
#include "test_support/test_app.h"

using namespace kx;
using T = DesignShowPropertyType;

class LayoutControllerTest : public testing::Test {
protected:
    void SetUp() override {
        kx::test::ensureApp();
        ASSERT_TRUE(dir.isValid());
        QvsBox::instance().open(dir.path());
        element = kx::test::rectElement("a", 10, 10, 20, 20);
        delegate.canvasElementManager().addElement(element);
        // Taken after the element is added, so undoSteps() counts only what the test body records.
        baseSteps = delegate.canvasUndoManager().undoList().size();
    }
    void TearDown() override { QvsBox::instance().close(); }
    void select() { delegate.canvasElementManager().resetSelectElement({element}); }
    void deselect() { delegate.canvasElementManager().clearSelectedElement(); }
    size_t undoSteps() { return delegate.canvasUndoManager().undoList().size() - baseSteps; }
    // The default of -1 keeps a missing entry apart from a stored 0 or 1, so expecting 0 fails if
    // nothing was ever written.
    static int storedOutline() { return int(qvsGet<qint64>("isShowImageOutline", -1)); }

    QTemporaryDir dir;
    CanvasDelegate delegate;
    kx::test::FakeDesignDialogs dialogs;
    // Must stay below the two members it is built from, since members are constructed in
    // declaration order.
    CanvasDesignLayoutController controller{delegate, dialogs};
    std::shared_ptr<PathElementPainter> element;
    size_t baseSteps = 0;
};

TEST_F(LayoutControllerTest, EditAndShapeButtonsToggleThePropertyPanel) {
    select();
    controller.toggleShowPropertyType();
    EXPECT_TRUE(controller.isShowPropertyLayout());
    EXPECT_EQ(controller.showPropertyType(), T::edit);

    controller.toggleShowPropertyTypeFrom(T::edit);
    EXPECT_FALSE(controller.isShowPropertyLayout());
    EXPECT_EQ(controller.showPropertyType(), T::none);

    controller.toggleShowPropertyTypeFrom(T::shape);
    EXPECT_EQ(controller.showPropertyType(), T::shape);
    // Pressing shape again falls back to what the selection asks for.
    controller.toggleShowPropertyTypeFrom(T::shape);
    EXPECT_EQ(controller.showPropertyType(), T::edit);
    EXPECT_TRUE(controller.isShowPropertyLayout());

    // With nothing selected the fallback is none: the first press shows shape, the second asks the
    // selection and so closes the panel.
    deselect();
    controller.toggleShowPropertyTypeFrom(T::shape);
    controller.toggleShowPropertyTypeFrom(T::shape);
    EXPECT_EQ(controller.showPropertyType(), T::none);
    EXPECT_FALSE(controller.isShowPropertyLayout());
}

TEST_F(LayoutControllerTest, OneUndoStepCoversEveryFilterOpenedUntilThePanelCloses) {
    select();
    const QRectF before = element->paintProperty()->paintBounds();
    controller.setIsShowLayerPanel(1);
    controller.setIsShowImageFilter(1);
    EXPECT_EQ(controller.getIsShowLayerPanel(), 0);
    // An edit made while a filter panel is open: the rectangle moves to 50,50 directly, recording
    // no step of its own.
    PaintProperty moved = *element->paintProperty();
    moved.initWith(QRectF(50, 50, 20, 20));
    element->setPaintProperty(moved);
    controller.setIsShowImageFilter(3);
    EXPECT_EQ(controller.getIsShowImageFilter(), 3);
    EXPECT_EQ(undoSteps(), 0u);
    // Passing the filter already shown closes it, so 3 after 3 reads back as 0. Only here is the
    // visit to filters 1 and 3 recorded, as one step.
    controller.setIsShowImageFilter(3);
    EXPECT_EQ(controller.getIsShowImageFilter(), 0);
    ASSERT_EQ(undoSteps(), 1u);
    delegate.canvasUndoManager().undo();
    EXPECT_EQ(element->paintProperty()->paintBounds(), before);
}

TEST_F(LayoutControllerTest, LeavingTheOutlineDropsItsPreviewAndClosingItKeepsTheOutline) {
    select();
    controller.setIsShowImageFilter(8);
    EXPECT_EQ(storedOutline(), 1);
    // Plays the computed outline, which waits in afterElements() until the panel is left.
    delegate.canvasElementManager().afterElements().push_back(kx::test::rectElement("o", 0, 0, 5, 5));
    controller.setIsShowImageFilter(3);
    EXPECT_TRUE(delegate.canvasElementManager().afterElements().empty());
    EXPECT_EQ(storedOutline(), 0);
    controller.setIsShowImageFilter(0);

    controller.setIsShowImageFilter(8);
    auto outline = kx::test::rectElement("o", 0, 0, 5, 5);
    delegate.canvasElementManager().afterElements().push_back(outline);
    // Closing with 8 again moves the waiting outline behind "a" and selects it, where switching to
    // 3 threw it away.
    controller.setIsShowImageFilter(8);
    EXPECT_EQ(kx::test::namesOf(delegate.canvasElementManager().elements()), "[a o]");
    EXPECT_TRUE(delegate.canvasElementManager().isElementSelected(outline));
    EXPECT_TRUE(delegate.canvasElementManager().afterElements().empty());
    EXPECT_EQ(storedOutline(), 0);
}

TEST_F(LayoutControllerTest, ClosingTheOutlineBeforeItIsComputedStillCloses) {
    select();
    controller.setIsShowImageFilter(8);
    controller.setIsShowImageFilter(0);
    EXPECT_EQ(controller.getIsShowImageFilter(), 0);
    EXPECT_EQ(kx::test::namesOf(delegate.canvasElementManager().elements()), "[a]");
    // No outline panel shows, so a picture left on the outline filter draws black and white.
    EXPECT_EQ(storedOutline(), 0);
}

TEST_F(LayoutControllerTest, ANewLayoutForgetsAnOutlinePanelLeftOpenLastTime) {
    select();
    controller.setIsShowImageFilter(8);
    ASSERT_EQ(storedOutline(), 1);
    // The program ended with the panel open; the next start builds its layout afresh.
    CanvasDesignLayoutController next{delegate, dialogs};
    // The first controller still exists with its panel at 8. The flag was 1 before the second one
    // was built and must read 0 without any call on it.
    EXPECT_EQ(next.getIsShowImageFilter(), 0);
    EXPECT_EQ(storedOutline(), 0);
}
