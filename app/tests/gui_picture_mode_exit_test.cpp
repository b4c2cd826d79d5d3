#include <gtest/gtest.h>

#include "app/tests/gui_design_fixture.h"
#include "design/editing/canvas_picture_edit_widget.h"
#include "design/editing/image_filter_adjustment_widget.h"
#include "project/element/kx_element_ex.h"
#include "project/element/kx_image_element.h"
#include "project/io/canvas_folder_project.h"
#include "project/tests/fake_native_image_handle.h"
#include "test_support/wait_until.h"
#include "ui_kit/tile/r_slider.h"
#include "ui_kit/tile/slider_tile.h"

namespace kx::test {
namespace {

struct ModeCase {
    const char* name;
    // The tile's text.
    QString (*tile)();
    qint64 mode;
    // Filtered by the native library, whose answer the test holds back.
    bool native;
    // After the tile, the threshold slider is moved and the close follows that.
    bool threshold;
};

// A picture's filter chosen on the picture row, and the window closed while the filter still runs:
// the program's exit save stores what the user chose. The native library is a fake that answers
// only when the test lets it.
class PictureModeExit : public GuiDesignFixture, public ::testing::WithParamInterface<ModeCase> {
protected:
    void SetUp() override {
        GuiDesignFixture::SetUp();
        heldApi_ = product().nativeApi;
        product().nativeApi = &native;
    }
    void TearDown() override {
        // Let every held filter end while the element still waits for it, then forget the fake.
        for (size_t i = 0; i < native.pending.size(); ++i)
            if (!native.pending[i]->future().isFinished()) native.answer(i, Qt::black);
        settle();
        product().nativeApi = heldApi_;
        GuiDesignFixture::TearDown();
    }

    static CanvasIconWidget* tile(KXCreationPage* page, const QString& text) {
        for (auto* row : page->findChildren<CanvasPictureEditWidget*>())
            for (CanvasIconWidget* icon : row->tiles())
                if (icon->isVisible() && icon->toolTip() == text) return icon;
        return nullptr;
    }
    static bool rowIsIn(KXCreationPage* page) {
        return page->designLayout()->propertyLayout()->height() ==
               CanvasDesignPropertyLayoutWidget::panelHeight;
    }
    ImageFilterAdjustmentWidget* panel() const {
        for (auto* shown : app->findChildren<ImageFilterAdjustmentWidget*>())
            if (shown->isVisible()) return shown;
        return nullptr;
    }
    static bool marked() {
        const CanvasDelegate& delegate = product().canvasDelegate();
        return delegate.isElementPropertyChanged || delegate.isElementListChanged;
    }
    size_t runningFilters() const {
        size_t running = 0;
        for (const auto& pending : native.pending) running += pending->future().isFinished() ? 0 : 1;
        return running;
    }

    test::FakeNativeImageHandle native;

private:
    TqNativeImageHandle* heldApi_ = nullptr;
};

// The exit save to its end: true when it wrote what it had to.
bool exitSave() {
    const QFuture<bool> saved = saveDesignBeforeExit(CreationMixin::tqProduct());
    return waitForFuture(saved) && saved.result();
}

TEST_P(PictureModeExit, AModeChosenJustBeforeTheCloseIsStored) {
    const ModeCase& c = GetParam();
    startApp();
    KXCreationPage* page = openSelectedPicture(QStringLiteral(KX_TEST_DATA_DIR "/flow_badge.png"));
    ASSERT_TRUE(page);
    // The row slides in over some frames; until it is all in, its tiles lie under the basics bar,
    // and a user, as the test, waits for it.
    ASSERT_TRUE(waitUntil([&] { return tile(page, c.tile()) != nullptr && rowIsIn(page); }));
    settle();
    const auto image = std::dynamic_pointer_cast<KXImageElement>(elements().elements().front());
    ASSERT_TRUE(image && image->elementBean());
    ASSERT_NE(image->elementBean()->imageFilter, c.mode);
    // What the import did is stored, as an idle save would have; from here only the tile changes.
    ASSERT_TRUE(exitSave());
    ASSERT_FALSE(marked());

    clickWhereShown(tile(page, c.tile()));
    ASSERT_TRUE(waitUntil([&] { return panel() != nullptr; }));
    settle();
    ASSERT_EQ(image->elementBean()->imageFilter, c.mode);
    double threshold = 0;
    if (c.threshold) {
        // The mode's own filter ends and is stored; then the slider is moved.
        for (size_t i = 0; i < native.pending.size(); ++i) native.answer(i, Qt::gray);
        settle();
        ASSERT_TRUE(exitSave());
        ASSERT_FALSE(marked());
        RSlider* slider = panel()->firstSlider()->slider();
        const QPoint at(slider->width() * 3 / 4, slider->height() / 2);
        ASSERT_EQ(app->childAt(slider->mapTo(app.get(), at)), slider);
        QTest::mouseClick(slider, Qt::LeftButton, {}, at);
        settle();
        threshold = slider->value();
        ASSERT_GT(threshold, 0);
        ASSERT_EQ(image->elementBean()->printsThreshold, threshold);
    }
    if (c.native) {
        ASSERT_EQ(runningFilters(), 1u) << "the filter is not held";
    }

    app->windowHandle()->close();
    ASSERT_TRUE(waitUntil([&] { return !exits.isEmpty(); })) << "the close did nothing";
    if (c.native) {
        EXPECT_EQ(runningFilters(), 1u) << "the filter ended before the close";
    }
    const auto stored = CanvasFolderProject::readProjectFolder(CanvasFolderProject::defaultProjectPath());
    ASSERT_TRUE(stored);
    ASSERT_EQ(stored->elements.size(), 1u);
    const ElementBean* record = KXElementEx::elementBean(stored->elements.front().get());
    ASSERT_TRUE(record);
    EXPECT_EQ(record->imageFilter, c.mode);
    if (c.threshold) {
        EXPECT_EQ(record->printsThreshold, threshold);
    }
}

INSTANTIATE_TEST_SUITE_P(Tiles, PictureModeExit,
                         ::testing::Values(ModeCase{"print", &TQModule::printmaking, 4, true, false},
                                           ModeCase{"dithering", &TQModule::dithering, 5, true, false},
                                           ModeCase{"grey", &TQModule::grey, 3, false, false},
                                           ModeCase{"seal", &TQModule::seal, 2, false, false},
                                           ModeCase{"printThreshold", &TQModule::printmaking, 4, true, true}),
                         [](const ::testing::TestParamInfo<ModeCase>& info) { return info.param.name; });

}  // namespace
}  // namespace kx::test
