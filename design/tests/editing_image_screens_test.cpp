/*
 * Tests picture editing from the crop and eraser screens to the write-back into the canvas. The
 * write-back tests submit an edited image for an element on a canvas delegate and check the
 * element, its record and the undo history. The screen tests load a picture, drive the editor
 * inside the screen and check the image passed to the submit callback. Loading, cutting and
 * filtering finish later, so the tests wait for their results before going on.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QPushButton>
#include <QStackedLayout>
#include <QTest>

#include "canvas/manager/canvas_undo_manager.h"
#include "design/editing/image_cropper_screen.h"
#include "design/editing/image_edit_eraser_screen.h"
#include "design/editing/image_edit_write_back.h"
#include "design/tests/editing_test_support.h"
#include "foundation/util/image_ex.h"
#include "project/element/kx_image_element.h"
#include "project/product/kx_product.h"
#include "test_support/wait_until.h"
#include "ui_kit/dialog/dialog_host.h"
#include "ui_kit/tile/label_number_slider_tile.h"

namespace kx {
namespace {

QImage picture(int width, int height, QColor color = Qt::darkGray) {
    QImage image(width, height, QImage::Format_RGBA8888);
    image.fill(color);
    return image;
}

// Builds an element the way a loaded one looks: source picture first, then the record, then a
// parse that is waited for. The record is given no width or height here, so the sizes checked
// later come from the picture.
std::shared_ptr<KXImageElement> imageElement(const QImage& source, qint64 filter = 6) {
    ElementBean bean;
    bean.mtype = ElementKind::bitmap;
    bean.imageFilter = filter;
    bean.left = 5;
    bean.top = 5;
    auto element = std::make_shared<KXImageElement>();
    element->originalImage = source;
    element->initElementFromBean(bean);
    waitForFuture(element->parseDataFromBean({.parseOriginData = true, .parseCacheData = true}));
    return element;
}

class ImageWriteBackTest : public ::testing::Test {
protected:
    CanvasDelegate delegate;
    // The length of the undo list; tests compare it before and after an edit.
    size_t undoSteps() { return delegate.canvasUndoManager().undoList().size(); }
};

TEST_F(ImageWriteBackTest, ACropResizesTheRecordInOneUndoStepThatUndoes) {
    auto element = imageElement(picture(40, 30), 1);
    delegate.canvasElementManager().addElement(element);
    // The shown picture is produced after the original is set, so the test waits for it before
    // touching the element.
    ASSERT_TRUE(waitUntil([&] { return !element->image.isNull(); }));
    // Taken after the element was added, so that just the steps made by the crop are counted.
    const size_t steps = undoSteps();

    ASSERT_TRUE(waitForFuture(ImageEditWriteBack::submit(element, picture(20, 10, Qt::red), &delegate,
                                                         nullptr, QStringLiteral("剪裁 onSubmitted"))));
    EXPECT_EQ(element->originalImage.size(), QSize(20, 10));
    EXPECT_NEAR(*element->elementBean()->width, 20, 1e-6);
    EXPECT_NEAR(*element->elementBean()->height, 10, 1e-6);
    // The original is replaced by the time the future is done, while the shown picture may follow
    // later.
    ASSERT_TRUE(waitUntil([&] { return element->image.size() == QSize(20, 10); }));
    EXPECT_EQ(undoSteps(), steps + 1);

    // One undo has to bring back the original, the shown picture and the size in the record
    // together, or they would disagree.
    delegate.canvasUndoManager().undo();
    EXPECT_EQ(element->originalImage.size(), QSize(40, 30));
    EXPECT_EQ(element->image.size(), QSize(40, 30));
    EXPECT_NEAR(*element->elementBean()->width, 40, 1e-6);
}

TEST_F(ImageWriteBackTest, AnErasedPictureKeepsItsSizeAndIsFilteredAgain) {
    auto element = imageElement(picture(40, 30, Qt::white), 1);
    delegate.canvasElementManager().addElement(element);
    // The same size but black instead of white, so a black pixel in the shown picture proves that
    // it was made anew from the edit.
    QImage erased = picture(40, 30, Qt::black);
    ASSERT_TRUE(waitForFuture(ImageEditWriteBack::submit(element, erased, &delegate, nullptr,
                                                         QStringLiteral("橡皮擦 onSubmitted"))));
    ASSERT_TRUE(waitUntil([&] { return element->image.pixelColor(0, 0) == QColor(Qt::black); }));
    EXPECT_NEAR(*element->elementBean()->width, 40, 1e-6);
    EXPECT_NEAR(*element->elementBean()->height, 30, 1e-6);
}

TEST_F(ImageWriteBackTest, APictureTextInTheRecordDoesNotWinOverTheEdit) {
    auto element = imageElement(picture(40, 30));
    // The record now carries the old 40 by 30 picture as base64 text. If that text were read again
    // after the edit, it would bring the old picture back over the 8 by 6 one.
    element->elementBean()->imageOriginal =
        QString::fromLatin1(ImageEx::toBytes(picture(40, 30))->toBase64());
    delegate.canvasElementManager().addElement(element);
    ASSERT_TRUE(waitForFuture(ImageEditWriteBack::submit(element, picture(8, 6), &delegate, nullptr,
                                                         QStringLiteral("剪裁 onSubmitted"))));
    EXPECT_EQ(element->originalImage.size(), QSize(8, 6));
    EXPECT_NEAR(*element->elementBean()->width, 8, 1e-6);

    delegate.canvasUndoManager().undo();
    // Undo restores the record as it was before the edit, picture text included.
    EXPECT_TRUE(element->elementBean()->imageOriginal.has_value());
}

TEST(ImageEditScreens, TheTilesNeedAnImageElement) {
    KXProduct product;
    QWidget window;
    window.resize(800, 600);
    window.show();
    // A rectangle here and a null element below: neither may open a dialog.
    ImageEditWriteBack::openCropper(&window, product,
                                    test::shapeElement(ElementKind::rectangle, 0, 0, 10, 10));
    ImageEditWriteBack::openEraser(&window, product, nullptr);
    EXPECT_FALSE(DialogHost::isDialogOpen(&window));
}

TEST(ImageCropperScreen, TheShapeChosenLastDecidesTheCut) {
    const QByteArray png = *ImageEx::toBytes(picture(400, 300));
    // Declared before the screen whose callback writes to it, so it is still alive when the screen
    // is destroyed.
    std::optional<QImage> submitted;
    ImageCropperScreen screen(png, [&](const QImage& cut) { submitted = cut; });
    screen.resize(900, 700);
    screen.show();
    // The picture is loaded after the screen is shown, and there is nothing to cut until then.
    ASSERT_TRUE(waitUntil([&] { return screen.crop()->editor()->hasPicture(); }));

    // Shape 5 is the circle and shape 3 the 4:3 rectangle. Choosing 3 second must also undo the
    // circle, both in the screen and in its editor.
    screen.chooseShape(5);
    EXPECT_TRUE(screen.isCircle());
    EXPECT_TRUE(screen.crop()->editor()->isCircle());
    screen.chooseShape(3);
    EXPECT_FALSE(screen.isCircle());
    EXPECT_FALSE(screen.crop()->editor()->isCircle());
    // A free shape has no ratio; value_or(0) turns that case into a failed comparison.
    EXPECT_DOUBLE_EQ(screen.crop()->editor()->aspectRatio().value_or(0), 4.0 / 3.0);

    screen.cut();
    // The flag is set before cut() returns, and the data arrives later.
    EXPECT_TRUE(screen.isProcessing());
    ASSERT_TRUE(waitUntil([&] { return screen.croppedData().has_value(); }));
    EXPECT_FALSE(screen.isProcessing());
    QImage cut;
    ASSERT_TRUE(cut.loadFromData(*screen.croppedData()));
    // Width and height are whole pixels, so the ratio is rarely exact: 401 by 300 is 1.337 instead
    // of 1.333, well within the margin.
    EXPECT_NEAR(double(cut.width()) / cut.height(), 4.0 / 3.0, 0.02);

    screen.confirm();
    ASSERT_TRUE(submitted.has_value());
    EXPECT_EQ(submitted->size(), cut.size());
}

TEST(ImageCropperScreen, AFailedCutGoesBackToEditingAndDiscardStartsAfresh) {
    const QByteArray png = *ImageEx::toBytes(picture(200, 100));
    ImageCropperScreen screen(png, [](const QImage&) {});
    screen.resize(900, 700);
    screen.show();
    ASSERT_TRUE(waitUntil([&] { return screen.crop()->editor()->hasPicture(); }));

    screen.chooseShape(5);
    screen.cut();
    ASSERT_TRUE(screen.isProcessing());
    // Raises the editor's failure signal by hand while the cut is pending, so the way back can be
    // tested without a picture that fails.
    emit screen.crop()->editor()->cropFailed(QStringLiteral("no room"));
    EXPECT_FALSE(screen.isProcessing());
    EXPECT_FALSE(screen.croppedData().has_value());
    EXPECT_TRUE(screen.crop()->isVisibleTo(&screen));

    // After the failure the same editor must be able to cut again.
    screen.cut();
    ASSERT_TRUE(waitUntil([&] { return screen.croppedData().has_value(); }));
    // Kept only to compare addresses. The old editor is still there when the new one is built, so
    // the two cannot share one.
    Crop* before = screen.crop();
    screen.discard();
    EXPECT_FALSE(screen.croppedData().has_value());
    EXPECT_NE(screen.crop(), before);
    // The fresh editor is rectangular and free, and the next cut follows it.
    EXPECT_FALSE(screen.isCircle());
    EXPECT_FALSE(screen.crop()->editor()->isCircle());
}

// The user's road through the app bar: cut, discard the cut, cut again. The discarded editor goes
// only after the new one is built, and must leave the new one in charge of the cut.
TEST(ImageCropperScreen, ACutAfterDiscardingOneWorksAsTheFirstDid) {
    const QByteArray png = *ImageEx::toBytes(picture(200, 100));
    ImageCropperScreen screen(png, [](const QImage&) {});
    screen.resize(900, 700);
    screen.show();
    // The app bar's buttons are found by object name, which here is the name of their icon file.
    auto action = [&](const char* name) {
        return screen.findChild<QAbstractButton*>(QString::fromLatin1(name));
    };
    QAbstractButton* scissors = action("image_edit_scissors.svg");
    QAbstractButton* undo = action("image_edit_undo.svg");
    ASSERT_TRUE(scissors && undo);

    // The second round is the one that matters: it runs on the editor built by the first round's
    // discard.
    for (int round = 0; round < 2; ++round) {
        // The editor made by a discard loads its picture anew, so this wait is needed in both
        // rounds.
        ASSERT_TRUE(waitUntil([&] { return screen.crop()->editor()->hasPicture(); })) << round;
        ASSERT_TRUE(scissors->isVisible()) << round;
        QTest::mouseClick(scissors, Qt::LeftButton);
        ASSERT_TRUE(waitUntil([&] { return screen.croppedData().has_value(); })) << round;
        EXPECT_FALSE(screen.isProcessing()) << round;
        ASSERT_TRUE(undo->isVisible()) << round;
        QTest::mouseClick(undo, Qt::LeftButton);
        // The old editor's deferred delete runs here.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_FALSE(screen.croppedData().has_value()) << round;
    }
}

TEST(ImageCropperScreen, PreviewHidesTheHandlesButKeepsTheArea) {
    const QByteArray png = *ImageEx::toBytes(picture(200, 100));
    ImageCropperScreen screen(png, [](const QImage&) {});
    screen.resize(900, 700);
    screen.show();
    ASSERT_TRUE(waitUntil([&] { return screen.crop()->editor()->hasPicture(); }));
    // Taken before the preview starts, to compare with the area while the handles are hidden.
    const QRectF area = screen.crop()->editor()->cropRect();
    const auto handles = screen.crop()->editor()->findChildren<DotControl*>();
    ASSERT_FALSE(handles.isEmpty());

    screen.setPreviewing(true);
    // isVisibleTo() asks about the handle relative to the screen, so the result does not depend on
    // whether the window itself is shown.
    for (auto* dot : handles) EXPECT_FALSE(dot->isVisibleTo(&screen));
    EXPECT_EQ(screen.crop()->editor()->cropRect(), area);
    screen.setPreviewing(false);
    for (auto* dot : handles) EXPECT_TRUE(dot->isVisibleTo(&screen));
}

TEST(ImageEditEraserScreen, CountsFollowStrokesUndoAndRedo) {
    std::optional<QImage> submitted;
    ImageEditEraserScreen screen(picture(100, 100), [&](const QImage& image) { submitted = image; });
    screen.resize(900, 700);
    EraserRestoreView* editor = screen.editor();
    // One stroke, given straight to the editor. It counts as an edit once endEdit() has run.
    const auto stroke = [&](QPointF from, QPointF to) {
        editor->startEdit(from);
        editor->updateEdit(to);
        editor->endEdit();
    };
    stroke({10, 10}, {50, 10});
    stroke({10, 60}, {50, 60});
    EXPECT_EQ(screen.undoCount(), 2);
    EXPECT_TRUE(screen.undoButton()->isEnabled());
    EXPECT_FALSE(screen.redoButton()->isEnabled());
    // The button shows the number of steps at the end of its text.
    EXPECT_TRUE(screen.undoButton()->text().endsWith(QLatin1String("2")));

    // Takes back the second stroke, at y 60: one step is left to undo and one can be redone.
    screen.undoButton()->click();
    EXPECT_EQ(screen.undoCount(), 1);
    EXPECT_EQ(screen.redoCount(), 1);
    EXPECT_TRUE(screen.redoButton()->isEnabled());

    stroke({80, 80}, {90, 90});  // a new edit empties the redo list
    EXPECT_EQ(screen.redoCount(), 0);
    EXPECT_FALSE(screen.redoButton()->isEnabled());

    screen.setMagicWand(true);
    EXPECT_EQ(editor->editType(), EditType::magicWand);
    // The width set on the screen has to arrive in the editor's own data.
    screen.setStrokeWidth(35);
    EXPECT_EQ(editor->data().strokeWidth, 35);

    screen.confirm();
    ASSERT_TRUE(submitted.has_value());
    EXPECT_EQ(submitted->size(), QSize(100, 100));
    // (30,10) lies on the first stroke, from x 10 to x 50 at y 10, which was never undone, so it
    // is transparent in the result.
    EXPECT_EQ(submitted->pixelColor(30, 10).alpha(), 0);
}

}  // namespace
}  // namespace kx
