/*
 * Drives a crop widget through its editor and controller and checks the rectangles shown and the
 * pictures cut. The fixture puts a 600 x 600 widget over a generated PNG and waits for the parse,
 * since the editor has no picture before that. Cuts come back through a callback that collects
 * their PNG bytes, and waitForCut runs the event loop until another one arrives. The closing tests
 * need no picture: they watch how a controller behaves as editors come and go.
 */
#include <gtest/gtest.h>

#include <QBuffer>
#include <QSignalSpy>
#include <QTest>

#include "foundation/error/r_invalid_exception.h"
#include "image_tools/crop/crop.h"
#include "image_tools/tests/test_app.h"
#include "test_support/wait_until.h"

using namespace kx;

namespace {

QByteArray pngOf(int w, int h) {
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(QColor(40, 120, 200));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

void expectRect(const QRectF& actual, const QRectF& expected) {
    EXPECT_NEAR(actual.left(), expected.left(), 1e-6);
    EXPECT_NEAR(actual.top(), expected.top(), 1e-6);
    EXPECT_NEAR(actual.width(), expected.width(), 1e-6);
    EXPECT_NEAR(actual.height(), expected.height(), 1e-6);
}

class CropEditorTest : public ::testing::Test {
protected:
    void SetUp() override { test::ensureApp(); }

    // A 600 x 600 editor over a picture of the given pixel size, parsed.
    CropEditor* open(int w, int h) {
        crop_ = std::make_unique<Crop>(
            pngOf(w, h), [this](const QByteArray& png) { cuts_.push_back(png); }, &controller_, std::nullopt,
            [](double, EdgeAlignment) { return new DotControl; });
        crop_->resize(600, 600);
        crop_->show();
        CropEditor* editor = crop_->editor();
        // Waits only while the parse is running, because a signal sent before the spy existed
        // would never be seen. The check is an EXPECT since gtest's fatal assertions need a
        // function returning void.
        if (editor->isParsing()) {
            QSignalSpy ready(editor, &CropEditor::pictureReady);
            EXPECT_TRUE(ready.wait(kx::kWaitLimitMs));
        }
        return editor;
    }

    QImage waitForCut() {
        // The count is taken after the caller asked for the cut, so this relies on the cut
        // arriving from the event loop and not during crop() itself.
        const size_t before = cuts_.size();
        EXPECT_TRUE(QTest::qWaitFor([&] { return cuts_.size() > before; }, kx::kWaitLimitMs));
        QImage image;
        // After a timeout the answer is a null image, never the cut of an earlier request.
        if (cuts_.size() > before) image.loadFromData(cuts_.back(), "PNG");
        return image;
    }

    // Declared before crop_, so that it outlives the widget that was given its address.
    CropController controller_;
    std::unique_ptr<Crop> crop_;
    std::vector<QByteArray> cuts_;
};

}  // namespace

TEST_F(CropEditorTest, WidePictureIsFittedToTheWidthWithACentredSquare) {
    CropEditor* editor = open(400, 200);
    EXPECT_FALSE(editor->isVerticalFit());
    // 400 x 200 pixels fitted to 600 units are shown at 1.5 units a pixel, 300 high with 150 free
    // above. The area is a square of half that height, starting at (600 - 150) / 2 = 225.
    expectRect(editor->imageRect(), QRectF(0, 150, 600, 300));
    expectRect(editor->cropRect(), QRectF(225, 225, 150, 150));
}

TEST_F(CropEditorTest, TallPictureIsFittedToTheHeight) {
    CropEditor* editor = open(200, 400);
    EXPECT_TRUE(editor->isVerticalFit());
    expectRect(editor->imageRect(), QRectF(150, 0, 300, 600));
    expectRect(editor->cropRect(), QRectF(225, 225, 150, 150));
}

TEST_F(CropEditorTest, AspectRatioSetsAConstrainedCentredArea) {
    CropEditor* editor = open(400, 200);
    const double ratio = 16.0 / 9.0;
    controller_.setAspectRatio(ratio);
    // The area stays 150 high, so it is 150 * 16 / 9 = 266.67 wide and starts at 300 - 133.33 =
    // 166.67.
    expectRect(editor->cropRect(), QRectF(300 - 300 * ratio * 0.25, 225, 300 * ratio * 0.5, 150));

    // Dragged mostly sideways the width drives and the height follows the ratio.
    editor->dragCorner(EdgeAlignment::bottomRight, 30, 5);
    EXPECT_NEAR(editor->cropRect().width() / editor->cropRect().height(), ratio, 1e-9);
    EXPECT_NEAR(editor->cropRect().width(), 300 * ratio * 0.5 + 30, 1e-9);
    EXPECT_NEAR(editor->cropRect().top(), 225, 1e-9);

    // Pulled far down, the height is cut at the picture's bottom and the width follows.
    editor->dragCorner(EdgeAlignment::bottomRight, 0, 500);
    EXPECT_NEAR(editor->cropRect().bottom(), 450, 1e-9);
    EXPECT_NEAR(editor->cropRect().width() / editor->cropRect().height(), ratio, 1e-9);
}

TEST_F(CropEditorTest, CornerAndInsideDragsStayWithinLimits) {
    CropEditor* editor = open(400, 200);
    editor->dragCorner(EdgeAlignment::bottomRight, -1000, -1000);
    // The opposite corner stays put and neither side goes below 40 units.
    expectRect(editor->cropRect(), QRectF(225, 225, 40, 40));

    editor->dragCorner(EdgeAlignment::topLeft, -1000, -1000);
    // The bottom-right corner is still at (265, 265), and the dragged one stops at the picture's
    // corner (0, 150), which leaves 265 x 115.
    expectRect(editor->cropRect(), QRectF(0, 150, 265, 115));

    editor->dragInside(5000, 5000);
    // Moving keeps the size, so the farthest position is 600 - 265 = 335 across and 450 - 115 =
    // 335 down.
    expectRect(editor->cropRect(), QRectF(335, 335, 265, 115));
    editor->dragInside(-5000, -5000);
    expectRect(editor->cropRect(), QRectF(0, 150, 265, 115));
}

TEST_F(CropEditorTest, CircleModeDropsTheRatioAndDragsMakeAnOval) {
    CropEditor* editor = open(400, 200);
    controller_.setAspectRatio(2.0);
    controller_.setWithCircleUi(true);
    EXPECT_TRUE(editor->isCircle());
    EXPECT_FALSE(editor->aspectRatio().has_value());
    // The area is a 150 square again, and 80 to the side widens it to 230 without touching the
    // height, which a ratio still in force would have changed.
    editor->dragCorner(EdgeAlignment::topRight, 80, 0);
    EXPECT_NEAR(editor->cropRect().width(), 230, 1e-9);
    EXPECT_NEAR(editor->cropRect().height(), 150, 1e-9);
}

TEST_F(CropEditorTest, WheelZoomStopsAtCoveringTheAreaAndHasNoUpperLimit) {
    CropEditor* editor = open(400, 200);
    const QPointF centre(300, 300);
    // A wheel step adds 0.05 to the scale, so 40 steps lead from 1 to 3.
    for (int k = 0; k < 40; ++k) editor->wheelZoom(centre, 120);
    EXPECT_NEAR(editor->scale(), 3.0, 1e-9);
    EXPECT_NEAR(editor->imageRect().width(), 1800, 1e-6);

    // Out again: the picture, 300 units high at scale 1, never gets lower than the 150-unit area.
    editor->dragCorner(EdgeAlignment::bottomRight, 0, 1000);
    const double areaHeight = editor->cropRect().height();
    // A hundred steps would take 5 off a scale of 3, so the zoom must run into its lower limit on
    // the way.
    for (int k = 0; k < 100; ++k) editor->wheelZoom(centre, -120);
    EXPECT_NEAR(editor->scale(), areaHeight / 300, 1e-9);
    EXPECT_LE(editor->imageRect().top(), editor->cropRect().top() + 1e-9);
    EXPECT_GE(editor->imageRect().bottom(), editor->cropRect().bottom() - 1e-9);
}

TEST_F(CropEditorTest, CutIsWhatIsShownAfterZoomAndResize) {
    CropEditor* editor = open(400, 200);
    controller_.crop();
    // The area is 150 units wide at 1.5 units a pixel, hence 100 pixels.
    EXPECT_EQ(waitForCut().size(), QSize(100, 100));

    // Zoomed in to scale 2 at the centre, the same area covers half as many picture pixels.
    for (int k = 0; k < 20; ++k) editor->wheelZoom(QPointF(300, 300), 120);
    ASSERT_NEAR(editor->scale(), 2.0, 1e-9);
    controller_.crop();
    // Twenty steps of 0.05 add up to a hair under 2, and the cut truncates.
    const QSize zoomed = waitForCut().size();
    EXPECT_NEAR(zoomed.width(), 50, 1);
    EXPECT_EQ(zoomed.width(), zoomed.height());

    // The editor shrinks; the picture keeps its rectangle, and the cut still matches it.
    crop_->resize(300, 300);
    controller_.cropCircle();
    const QImage disc = waitForCut();
    EXPECT_EQ(disc.size(), zoomed);
    EXPECT_EQ(test::rgbaAt(disc, 0, 0), 0u);
    // The fill colour of pngOf, 40, 120, 200, at full alpha.
    EXPECT_EQ(test::rgbaAt(disc, disc.width() / 2, disc.height() / 2), 0x2878C8FFu);
}

TEST_F(CropEditorTest, NewPictureResetsAreaAndZoom) {
    CropEditor* editor = open(400, 200);
    // Area and zoom are moved off their defaults first, and the new picture is tall where the old
    // one was wide, so values left over would fail the checks.
    for (int k = 0; k < 5; ++k) editor->wheelZoom(QPointF(300, 300), 120);
    editor->dragCorner(EdgeAlignment::bottomRight, -50, -50);
    QSignalSpy ready(editor, &CropEditor::pictureReady);
    editor->setSource(pngOf(200, 400));
    ASSERT_TRUE(ready.wait(kx::kWaitLimitMs));
    EXPECT_DOUBLE_EQ(editor->scale(), 1.0);
    expectRect(editor->imageRect(), QRectF(150, 0, 300, 600));
    expectRect(editor->cropRect(), QRectF(225, 225, 150, 150));
}

TEST_F(CropEditorTest, UndecodablePictureIsReportedAndLeavesTheEditorInert) {
    // Builds the widget without open(), which would wait for a pictureReady that never comes for
    // these bytes.
    crop_ = std::make_unique<Crop>(
        QByteArray("junk"), [this](const QByteArray& png) { cuts_.push_back(png); }, &controller_);
    crop_->resize(600, 600);
    CropEditor* editor = crop_->editor();
    QSignalSpy failed(editor, &CropEditor::parseFailed);
    ASSERT_TRUE(failed.wait(kx::kWaitLimitMs));
    EXPECT_EQ(failed.first().first().toString(), QStringLiteral("InvalidInputFormatError"));
    EXPECT_FALSE(editor->hasPicture());
    controller_.setAspectRatio(1.0);
    controller_.crop();
    editor->dragInside(10, 10);
    EXPECT_TRUE(editor->cropRect().isNull());
    // Lets a wrongly queued cut be delivered before the list is checked.
    QCoreApplication::processEvents();
    EXPECT_TRUE(cuts_.empty());
}

TEST(CropController, IsAnErrorWithoutAnEditor) {
    CropController controller;
    EXPECT_THROW(controller.crop(), RInvalidException);
    EXPECT_THROW(controller.setAspectRatio(1.0), RInvalidException);
    {
        test::ensureApp();
        // Attaching happens during construction, so the bytes need not be a picture and no parse
        // is awaited. The end of the scope destroys the editor, after which the controller must
        // refuse again.
        Crop crop(QByteArray("junk"), {}, &controller);
        EXPECT_TRUE(controller.isAttached());
    }
    EXPECT_THROW(controller.setWithCircleUi(true), RInvalidException);
}

TEST(CropController, AnEditorThatGoesAfterItsSuccessorAttachedLeavesTheSuccessorAttached) {
    test::ensureApp();
    CropController controller;
    auto first = std::make_unique<Crop>(QByteArray("junk"), OnCropped{}, &controller);
    // The owner builds the next editor before the old one is gone, as a deferred delete does.
    auto second = std::make_unique<Crop>(QByteArray("junk"), OnCropped{}, &controller);
    // The departing editor may detach only itself; if it cleared the controller regardless, the
    // second editor would be cut off here.
    first.reset();
    EXPECT_TRUE(controller.isAttached());
    EXPECT_NO_THROW(controller.setWithCircleUi(true));
    // The counterpart: once the attached editor itself goes, the controller must be left empty.
    second.reset();
    EXPECT_FALSE(controller.isAttached());
}
