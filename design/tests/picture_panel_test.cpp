/*
 * Drives the picture filter panel and its row of tiles against a real product, controller and
 * image element. A chosen filter number goes to the layout controller, the panel writes it to the
 * selected element's record, and the picture is refiltered in the background, so the tests wait
 * for pixels but read the record at once. An element has to be selected and a filter chosen before
 * the panel is built. Slider and switch edits are made by emitting their signals, since no window
 * is shown.
 */
#include <gtest/gtest.h>

#include "canvas/manager/canvas_undo_manager.h"
#include "design/controls/canvas_icon_widget.h"
#include "design/editing/canvas_picture_edit_widget.h"
#include "design/editing/image_filter_adjustment_widget.h"
#include "design/tests/editing_test_support.h"
#include "design/tests/fake_design_dialogs.h"
#include "design/workspace/canvas_design_layout_controller.h"
#include "foundation/store/qvs_ex.h"
#include "project/element/kx_image_element.h"
#include "project/product/kx_product.h"
#include "test_support/wait_until.h"
#include "ui_kit/tile/r_slider.h"

namespace kx {
namespace {

class PicturePanelTest : public ::testing::Test {
protected:
    test::FakeDesignDialogs dialogs;
    KXProduct product;
    std::shared_ptr<CanvasDesignLayoutController> controller;
    std::shared_ptr<KXImageElement> image;

    void SetUp() override {
        initQvs();
        controller = std::make_shared<CanvasDesignLayoutController>(product.canvasDelegate(), dialogs);
        product.setLayoutController(controller);
        image = addImage(1);
    }
    // Choosing 0 ends the visit while the controller, product and image still exist; the fixture's
    // members are destroyed right after this.
    void TearDown() override { controller->setIsShowImageFilter(0); }

    // The pixels are set before the bean is read, and parsing is waited for, so the element is
    // complete when it joins the canvas. It also becomes the whole selection, so a second call
    // moves the panel's target away from the first image.
    std::shared_ptr<KXImageElement> addImage(qint64 filter) {
        QImage source(8, 8, QImage::Format_RGBA8888);
        // Red 200 against green and blue 40 is neither grey, black nor white, so one pixel tells a
        // filtered picture from the source.
        source.fill(QColor(200, 40, 40));
        ElementBean bean;
        bean.mtype = ElementKind::bitmap;
        bean.imageFilter = filter;
        auto element = std::make_shared<KXImageElement>();
        element->originalImage = source;
        element->initElementFromBean(bean);
        waitForFuture(element->parseDataFromBean({.parseOriginData = true, .parseCacheData = true}));
        product.canvasDelegate().canvasElementManager().addElement(element);
        product.canvasDelegate().canvasElementManager().resetSelectElement({element});
        return element;
    }
    // Stays with the element made in SetUp, even after a test selects another one.
    ElementBean& record() { return *image->elementBean(); }
    // The panel as the layout builds it while a filter is chosen.
    std::unique_ptr<ImageFilterAdjustmentWidget> openPanel(int filter) {
        // Setting the number that is already chosen closes the panel instead, so a caller must
        // pass a different one.
        controller->setIsShowImageFilter(filter);
        return std::make_unique<ImageFilterAdjustmentWidget>(product);
    }
};

TEST_F(PicturePanelTest, TheGreyTileRefiltersBeforeAnySliderMoves) {
    ASSERT_TRUE(waitUntil([&] { return image->image.pixelColor(0, 0).red() != 200; }));
    const QColor bw = image->image.pixelColor(0, 0);
    EXPECT_TRUE(bw == QColor(Qt::black) || bw == QColor(Qt::white));
    // Written straight to the record, past the panel, so the sliders can show these values only by
    // reading them from it.
    record().contrast = 0.25;
    record().brightness = 0.1;

    CanvasPictureEditWidget row(product);
    row.tiles()[2]->tap();
    EXPECT_EQ(controller->getIsShowImageFilter(), 3);
    ImageFilterAdjustmentWidget panel(product);

    EXPECT_EQ(record().imageFilter, 3);
    // Black and white have equal channels too. Without the comparison with bw the wait would end
    // at once on the old picture.
    ASSERT_TRUE(waitUntil([&] {
        const QColor c = image->image.pixelColor(0, 0);
        return c.red() == c.green() && c.green() == c.blue() && c != bw;
    }));
    EXPECT_DOUBLE_EQ(panel.firstSlider()->currentValue(), 0.25);
    EXPECT_DOUBLE_EQ(panel.secondSlider()->currentValue(), 0.1);
    EXPECT_TRUE(panel.switchWidget());
}

TEST_F(PicturePanelTest, ThresholdsStartTruncatedAndAreStoredUnrounded) {
    record().blackThreshold = 127.6;
    auto panel = openPanel(1);
    // Truncation shows 127.6 as 127, where rounding would give 128.
    EXPECT_DOUBLE_EQ(panel->firstSlider()->currentValue(), 127);
    EXPECT_FALSE(panel->secondSlider());
    emit panel->firstSlider()->slider()->changeEnd(140.25);
    EXPECT_DOUBLE_EQ(record().blackThreshold, 140.25);
}

TEST_F(PicturePanelTest, EachFilterShowsItsOwnControls) {
    struct Case {
        int filter;
        bool hasSwitch;
        bool hasSecond;
        double min;
        double max;
    };
    // Filters 1, 2 and 4 have one slider from 0 to 255; 3, 5 and 8 have two, and their first runs
    // through zero. Only 4 lacks the switch.
    const Case cases[] = {{1, true, false, 0, 255},  {2, true, false, 0, 255}, {3, true, true, -1, 1},
                          {4, false, false, 0, 255}, {5, true, true, -1, 1},   {8, true, true, -10, 10}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.filter);
        auto panel = openPanel(c.filter);
        EXPECT_EQ(panel->switchWidget() != nullptr, c.hasSwitch);
        EXPECT_EQ(panel->secondSlider() != nullptr, c.hasSecond);
        EXPECT_EQ(panel->firstSlider()->slider()->minimum(), c.min);
        EXPECT_EQ(panel->firstSlider()->slider()->maximum(), c.max);
        // No slider has moved yet: opening the panel is enough to store the filter.
        EXPECT_EQ(record().imageFilter, c.filter);
    }
}

TEST_F(PicturePanelTest, TheOutlineSwitchWritesOnlyTheOuterFlag) {
    auto panel = openPanel(8);
    panel->switchWidget()->setValue(true);
    emit panel->switchWidget()->toggled(true);
    EXPECT_TRUE(record().gcodeOutline);
    // Which flag the switch writes depends on the filter. Under 8 it is gcodeOutline, and inverse
    // has to stay untouched.
    EXPECT_FALSE(record().inverse);
    emit panel->secondSlider()->slider()->changeEnd(3.5);
    EXPECT_DOUBLE_EQ(record().outlineWidth, 3.5);
}

TEST_F(PicturePanelTest, TilesMarkTheRecordsFilter) {
    CanvasPictureEditWidget row(product);
    // bw, dithering, grey, print, seal: their numbers in row order.
    const int numbers[] = {1, 5, 3, 4, 2};
    for (int filter : {1, 2, 3, 4, 5}) {
        record().imageFilter = filter;
        // The record was changed directly, so the row has to be rebuilt to read the new number.
        row.rebuild();
        const auto tiles = row.tiles();
        // An assertion rather than an expectation, because the loops below index up to tile 7.
        ASSERT_EQ(tiles.size(), 8);
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(tiles[i]->isSelected(), numbers[i] == filter) << filter << " " << i;
        for (int i = 5; i < 8; ++i) EXPECT_FALSE(tiles[i]->isSelected());
    }
    // Index 4 in the row carries number 2 and index 1 carries number 5, so position and filter
    // number must not be mixed up.
    row.tiles()[4]->tap();
    EXPECT_EQ(controller->getIsShowImageFilter(), 2);
    row.tiles()[1]->tap();
    EXPECT_EQ(controller->getIsShowImageFilter(), 5);
}

TEST_F(PicturePanelTest, AnotherTileOrAnotherElementTakesTheChosenFilter) {
    auto panel = openPanel(1);
    // The open panel follows the controller without a call to rebuild: the record takes 4 and the
    // switch goes, as filter 4 has none.
    controller->setIsShowImageFilter(4);
    EXPECT_EQ(record().imageFilter, 4);
    EXPECT_FALSE(panel->switchWidget());

    // The new image arrives with filter 2 and is now the selected one. Rebuilding writes the
    // chosen 4 over it.
    auto other = addImage(2);
    panel->rebuild();
    EXPECT_EQ(other->elementBean()->imageFilter, 4);
}

TEST_F(PicturePanelTest, AVisitIsOneUndoStep) {
    // Counted after SetUp, so steps left by adding the image do not matter.
    const size_t steps = product.canvasDelegate().canvasUndoManager().undoList().size();
    auto panel = openPanel(1);
    emit panel->firstSlider()->slider()->changeEnd(90);
    panel = openPanel(3);
    emit panel->firstSlider()->slider()->changeEnd(0.5);
    controller->setIsShowImageFilter(3);  // the same tile again closes
    EXPECT_EQ(product.canvasDelegate().canvasUndoManager().undoList().size(), steps + 1);

    // One undo takes back the whole visit: filter 3 to 1, threshold 90 to 128 and contrast 0.5 to
    // 0.
    product.canvasDelegate().canvasUndoManager().undo();
    EXPECT_EQ(record().imageFilter, 1);
    EXPECT_DOUBLE_EQ(record().blackThreshold, 128);
    EXPECT_DOUBLE_EQ(record().contrast, 0);
}

TEST_F(PicturePanelTest, WithoutAnImageElementThePanelWritesNothing) {
    auto shape = test::shapeElement(ElementKind::rectangle, 0, 0, 10, 10);
    product.canvasDelegate().canvasElementManager().addElement(shape);
    // The image stays on the canvas but is no longer selected, so the panel has no picture to work
    // on.
    product.canvasDelegate().canvasElementManager().resetSelectElement({shape});
    auto panel = openPanel(1);
    ASSERT_TRUE(panel->switchWidget());
    EXPECT_FALSE(panel->switchWidget()->value());
    // The controls are still built, but the slider has no range to move in.
    EXPECT_EQ(panel->firstSlider()->slider()->maximum(), 0);
    EXPECT_FALSE(panel->secondSlider());
    emit panel->firstSlider()->slider()->changeEnd(0);
    emit panel->switchWidget()->toggled(true);
    EXPECT_FALSE(shape->elementBean()->inverse);
    // The unselected image must not receive the edit either.
    EXPECT_FALSE(record().inverse);
}

}  // namespace
}  // namespace kx
