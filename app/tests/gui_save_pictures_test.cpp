#include <QAbstractButton>
#include <QToolButton>
#include <chrono>

#include "app/tests/gui_design_fixture.h"
#include "canvas/core/canvas_delegate.h"
#include "canvas/core/canvas_listener.h"
#include "canvas/manager/canvas_element_manager.h"
#include "design/controls/canvas_icon_widget.h"
#include "design/editing/canvas_picture_edit_widget.h"
#include "design/editing/image_cropper_screen.h"
#include "design/layers/preview_layer.h"
#include "design/workspace/canvas_design_layout_widget.h"
#include "design/workspace/kx_creation_page.h"
#include "image_tools/crop/crop.h"
#include "project/element/kx_image_element.h"
#include "project/product/kx_product.h"
#include "project/product/tq_canvas_keys.h"
#include "ui_kit/l10n/tq_module.h"

namespace kx::test {
namespace {

// A photo edited on the design page, the program ended through the window and started again on the
// same file folder, the stored project restored: the picture comes back as it was left.
class GuiSavePictures : public GuiDesignFixture {
protected:
    void SetUp() override {
        GuiDesignFixture::SetUp();
        idle_ = delegate().idleTimeout();
    }
    void TearDown() override {
        delegate().setIdleTimeout(idle_);
        GuiDesignFixture::TearDown();
    }

    static CanvasDelegate& delegate() { return product().canvasDelegate(); }

    static KXImageElement* onlyPicture() {
        const auto all = elements().allSingleElements();
        return all.size() == 1 ? dynamic_cast<KXImageElement*>(all.front().get()) : nullptr;
    }

    // The photo opened from the album and selected, with the picture row of the property panel shown.
    bool openSelectedPhoto() {
        const QString file = QStringLiteral(KX_TEST_DATA_DIR "/flow_badge.png");
        shellHost.albumPicker = [file] { return picked(file); };
        click(home()->albumTile());
        if (!waitUntil([&] { return designPage() != nullptr; })) return false;
        KXCreationPage* page = designPage();
        if (!waitUntil([&] { return onlyPicture() && !onlyPicture()->image.isNull(); })) return false;
        tapScene(page, elements().elements().front()->elementsBounds()->center());
        const bool shown = waitUntil([&] {
            return pictureTile(0) && page->designLayout()->propertyLayout()->height() ==
                                         CanvasDesignPropertyLayoutWidget::panelHeight;
        });
        settle();
        return shown;
    }

    // A tile of the picture row as shown now (the row is built anew as the panel changes).
    CanvasIconWidget* pictureTile(int index) const {
        KXCreationPage* page = designPage();
        if (!page) return nullptr;
        for (auto* row : page->designLayout()->propertyLayout()->findChildren<CanvasPictureEditWidget*>())
            if (row->isVisible() && row->tiles().size() > index) return row->tiles().at(index);
        return nullptr;
    }

    // A new start on the same folder, the design page, and the restore question confirmed.
    void startAndRestore() {
        startApp();
        ASSERT_NO_FATAL_FAILURE(restoreFromCreation());
        ASSERT_TRUE(waitUntil([&] { return onlyPicture() != nullptr; }));
    }

    std::chrono::milliseconds idle_{};
};

TEST_F(GuiSavePictures, APhotoLeftOnTheOutlineFilterIsDrawnAfterARestart) {
    startApp();
    ASSERT_TRUE(openSelectedPhoto());
    // The outline tile, and the program ended with its panel still open.
    clickWhereShown(pictureTile(6));
    ASSERT_TRUE(waitUntil([&] { return onlyPicture()->elementBean()->imageFilter == 8; }));
    keep(app.get(), QStringLiteral("outline_open_before_exit"));
    endProgram();

    startAndRestore();
    EXPECT_EQ(tqCanvasKeys.isShowImageOutline(), 0);
    EXPECT_EQ(onlyPicture()->elementBean()->imageFilter, 8);
    // Drawn black and white, not blank.
    EXPECT_TRUE(waitUntil([&] { return !onlyPicture()->image.isNull(); }));
    ASSERT_TRUE(waitUntil([&] { return !dialogs()->hasOpenDialog() && !dialogs()->isVisible(); }));
    settle();
    keep(app.get(), QStringLiteral("outline_restored"));
}

TEST_F(GuiSavePictures, APhotoCroppedJustBeforeTheFramePreviewKeepsItsCropAfterARestart) {
    startApp();
    connectThroughScreen();
    ASSERT_TRUE(openSelectedPhoto());
    KXCreationPage* page = designPage();
    // Saved with its picture, as the idle event or the save action does.
    clickWhereShown(page->saveButton());
    ASSERT_TRUE(
        waitUntil([&] { return !delegate().isElementListChanged && !delegate().isElementPropertyChanged; }));
    const QSize uncropped = onlyPicture()->originalImage.size();

    // The crop tile, a 4 : 3 cut, confirmed.
    ASSERT_TRUE(pictureTile(7));
    clickWhereShown(pictureTile(7));
    ImageCropperScreen* cropper = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        cropper = topDialogPage<ImageCropperScreen>();
        return cropper && cropper->crop() && cropper->crop()->editor()->hasPicture();
    }));
    topDialog()->finishTransition();
    settle();
    QToolButton* ratio = nullptr;
    for (QToolButton* button : cropper->findChildren<QToolButton*>())
        if (button->text() == QStringLiteral("4 : 3") && button->isVisible()) ratio = button;
    ASSERT_TRUE(ratio);
    clickWhereShown(ratio);
    clickWhereShown(cropper->findChild<QAbstractButton*>(QStringLiteral("image_edit_scissors.svg")));
    ASSERT_TRUE(waitUntil([&] { return cropper->croppedData().has_value(); }));
    settle();
    clickWhereShown(cropper->findChild<QAbstractButton*>(QStringLiteral("image_edit_confirm.svg")));
    ASSERT_TRUE(waitUntil([&] { return onlyPicture()->originalImage.size() != uncropped; }));
    ASSERT_TRUE(waitUntil([&] { return !dialogs()->hasOpenDialog() && !dialogs()->isVisible(); }));
    settle();
    const QSize cropped = onlyPicture()->originalImage.size();

    // The frame preview opens at once; while it shows, the idle event passes over the change.
    clickWhereShown(page->previewButton());
    ASSERT_TRUE(waitUntil([&] { return page->designLayout()->previewLayer()->isVisible(); }));
    ASSERT_TRUE(waitUntil([&] { return sim->state() == "Preview"; }));
    int idles = 0;
    auto idleSeen = std::make_shared<CanvasListener>();
    idleSeen->onCanvasIdle = [&idles](CanvasDelegate*, std::chrono::milliseconds) { ++idles; };
    delegate().addCanvasListener(idleSeen);
    delegate().setIdleTimeout(std::chrono::milliseconds(300));
    delegate().refresh();
    ASSERT_TRUE(waitUntil([&] { return idles > 0; }));
    settle();
    delegate().removeCanvasListener(idleSeen);
    keep(app.get(), QStringLiteral("cropped_in_preview_before_exit"));
    endProgram();

    startAndRestore();
    EXPECT_EQ(onlyPicture()->originalImage.size(), cropped);
}

}  // namespace
}  // namespace kx::test
