/*
 * Erases pixels from small generated pictures through an EraserRestoreView and checks the image,
 * the undo and redo lists and the callbacks that report them. The fixture opens a view on a
 * picture and ties it to one controller. Strokes and wand taps go straight to the view, while
 * undo, redo, width and edit type go through the controller, which throws when no view was opened
 * on it. Expected pixels follow from the brush width and the picture values, so these have to be
 * changed together.
 */
#include <gtest/gtest.h>

#include <QTest>

#include "foundation/error/r_invalid_exception.h"
#include "image_tools/eraser/eraser_restore_view.h"
#include "image_tools/tests/test_app.h"

using namespace kx;

namespace {

// A colour picture: every pixel different in all four channels, a transparent column at x = 0.
QImage colourPicture(int w, int h) {
    QImage image(w, h, QImage::Format_RGBA8888);
    for (int y = 0; y < h; ++y) {
        uchar* row = image.scanLine(y);
        for (int x = 0; x < w; ++x) {
            row[x * 4] = uchar(200 - x);
            row[x * 4 + 1] = uchar(100 + y);
            row[x * 4 + 2] = uchar(50 + x + y);
            // Column 0 keeps its colour bytes although its alpha is 0, and 255 - y stays above 0
            // for heights up to 255, so the source has no pixel with all four bytes zero.
            row[x * 4 + 3] = x == 0 ? 0 : uchar(255 - y);
        }
    }
    return image;
}

// blue needs w * h entries in row order; a negative one makes its pixel transparent. Red is
// constant and green is the index, so in pictures of at most 25 pixels the large differences come
// from blue.
QImage fromBlue(int w, int h, const std::vector<int>& blue) {
    QImage image(w, h, QImage::Format_RGBA8888);
    for (int n = 0; n < w * h; ++n) {
        uchar* p = image.scanLine(n / w) + (n % w) * 4;
        p[0] = 200;
        p[1] = uchar(n);
        p[2] = uchar(blue[size_t(n)]);
        p[3] = blue[size_t(n)] < 0 ? 0 : 255;
    }
    return image;
}

int clearedCount(const QImage& image) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) n += test::rgbaAt(image, x, y) == 0 ? 1 : 0;
    return n;
}

class EraserTest : public ::testing::Test {
protected:
    void SetUp() override { test::ensureApp(); }

    void open(const QImage& picture) {
        view_ = std::make_unique<EraserRestoreView>(
            EraseRestoreModel{picture, picture, QImage()}, &controller_,
            [this](bool notEmpty, int n) {
                calls_.push_back({"undo", notEmpty, n});
            },
            [this](bool notEmpty, int n) {
                calls_.push_back({"redo", notEmpty, n});
            });
        // At the picture's own size one widget pixel is one picture pixel, so the mouse test can
        // use picture positions.
        view_->resize(picture.size());
    }

    // Needs at least one point, since the first is read unchecked. A single point means
    // startEdit() and endEdit() with no update between, which still counts as a stroke.
    void stroke(std::initializer_list<QPointF> points) {
        auto it = points.begin();
        view_->startEdit(*it);
        for (++it; it != points.end(); ++it) view_->updateEdit(*it);
        view_->endEdit();
    }

    const QImage& working() const { return view_->model().image; }

    struct Call {
        std::string list;
        bool notEmpty;
        int length;
        bool operator==(const Call&) const = default;
    };

    // Declared before view_ and so destroyed after it, because the view is given its address.
    EraseRestoreController controller_;
    std::unique_ptr<EraserRestoreView> view_;
    std::vector<Call> calls_;
};

}  // namespace

TEST_F(EraserTest, StrokeUndoAndRedoRestoreAllFourChannels) {
    const QImage original = colourPicture(40, 30);
    open(original);
    stroke({{5, 10}, {25, 10}});
    const QImage erased = working();
    EXPECT_GT(clearedCount(erased), 40);
    EXPECT_EQ(test::rgbaAt(erased, 15, 10), 0u);
    EXPECT_EQ(test::rgbaAt(erased, 15, 25), test::rgbaAt(original, 15, 25));

    stroke({{30, 20}});
    controller_.previousStep();
    controller_.previousStep();
    // QImage equality also compares the format, so the original is first converted to the one the
    // view works in.
    EXPECT_EQ(working(), original.convertToFormat(working().format()));
    controller_.nextStep();
    EXPECT_EQ(working(), erased);
    controller_.nextStep();
    controller_.previousStep();
    EXPECT_EQ(working(), erased);

    // Every step reports both lists, undo first, with the length after the change. An undo moves
    // one record across: lengths 2 and 0 become 1 and 1.
    const std::vector<Call> expected = {
        {"undo", true, 1}, {"redo", false, 0}, {"undo", true, 2},  {"redo", false, 0},  // two strokes
        {"undo", true, 1}, {"redo", true, 1},  {"undo", false, 0}, {"redo", true, 2},   // two undos
        {"undo", true, 1}, {"redo", true, 1},  {"undo", true, 2},  {"redo", false, 0},  // two redos
        {"undo", true, 1}, {"redo", true, 1},
    };
    EXPECT_EQ(calls_, expected);
    EXPECT_EQ(view_->data().undoList.front().strokeWidth, 20);
}

TEST_F(EraserTest, EditsThatClearNothingAddNoRecordButStillEmptyRedo) {
    open(colourPicture(20, 20));
    stroke({{5, 5}});
    controller_.previousStep();
    ASSERT_EQ(view_->data().redoList.size(), 1);

    // Over the transparent column only.
    controller_.updateStrokeWidth(1);
    // One pixel wide and centred on x = 0.5, the stroke covers 0 to 1 and stays inside column 0.
    stroke({{0.5, 2}, {0.5, 18}});
    EXPECT_TRUE(view_->data().undoList.isEmpty());
    EXPECT_TRUE(view_->data().redoList.isEmpty());

    stroke({{5, 5}});
    controller_.previousStep();
    controller_.switchEditType(EditType::magicWand);
    view_->wandEdit({0.5, 5});
    EXPECT_TRUE(view_->data().undoList.isEmpty());
    EXPECT_TRUE(view_->data().redoList.isEmpty());
}

// The tolerance is the default width, 20, measured from the seed and not from the neighbour: 80
// and 120 are both within 20 of 100, while 121 touches 120 but is 21 from the seed. Diagonal
// neighbours connect. The last pixel equals the seed but is reached only through 121, so it stays.
TEST_F(EraserTest, WandClearsTheConnectedRegionWithinTolerance) {
    // Seed blue 100 at (0, 0); a diagonal chain of 80 and 120; 121 beyond it; the rest far off.
    const std::vector<int> blue = {
        100, 200, 200, 200, 200,  //
        200, 80,  200, 200, 200,  //
        200, 200, 120, 200, 200,  //
        200, 200, 200, 121, 200,  //
        200, 200, 200, 200, 100,  //
    };
    const QImage original = fromBlue(5, 5, blue);
    open(original);
    view_->wandEdit({0.7, 0.2});
    const QImage after = working();
    for (int n = 0; n < 25; ++n) {
        const bool cleared = n == 0 || n == 6 || n == 12;
        EXPECT_EQ(test::rgbaAt(after, n % 5, n / 5) == 0, cleared) << n;
    }
    ASSERT_EQ(view_->data().undoList.size(), 1);
    EXPECT_EQ(view_->data().undoList.front().points.size(), 3);

    controller_.previousStep();
    EXPECT_EQ(working(), original);
    controller_.nextStep();
    EXPECT_EQ(working(), after);
}

TEST_F(EraserTest, StrokeWidthSetsBrushAndTolerance) {
    std::vector<int> blue(9, 135);
    blue[0] = 100;
    blue[8] = 136;
    open(fromBlue(3, 3, blue));
    controller_.updateStrokeWidth(35);
    controller_.switchEditType(EditType::magicWand);
    EXPECT_EQ(view_->editType(), EditType::magicWand);
    view_->wandEdit({0, 0});
    EXPECT_EQ(clearedCount(working()), 8) << "135 lies within 35 of 100, 136 does not";

    // Only pixel (2, 2) is left. A brush of 35 reaches it from (1, 1), so the stroke clears
    // something and gets a record.
    view_->startEdit({1, 1});
    view_->endEdit();
    EXPECT_EQ(view_->data().undoList.last().strokeWidth, 35);
}

TEST_F(EraserTest, WandOutsideThePictureIsIgnored) {
    open(colourPicture(10, 10));
    stroke({{5, 5}});
    controller_.previousStep();
    const QImage before = working();
    calls_.clear();
    // -0.5 must not be truncated to column 0, and 10 is the first column past the edge. Unlike a
    // tap on a transparent pixel inside, these leave the redo list alone.
    for (const QPointF p : {QPointF(-0.5, 3), QPointF(3, -3), QPointF(10, 3), QPointF(3, 10.2)})
        view_->wandEdit(p);
    EXPECT_EQ(working(), before);
    EXPECT_EQ(view_->data().redoList.size(), 1);
    EXPECT_TRUE(calls_.empty());
}

TEST_F(EraserTest, MouseDragErasesAndAClickDoesNothing) {
    open(colourPicture(40, 40));
    view_->show();
    // Press and release without a move add no record, unlike startEdit() and endEdit() called
    // directly.
    QTest::mouseClick(view_.get(), Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_TRUE(calls_.empty());

    QTest::mousePress(view_.get(), Qt::LeftButton, {}, QPoint(10, 20));
    QTest::mouseMove(view_.get(), QPoint(20, 20));
    QTest::mouseMove(view_.get(), QPoint(30, 20));
    QTest::mouseRelease(view_.get(), Qt::LeftButton, {}, QPoint(30, 20));
    EXPECT_EQ(view_->data().undoList.size(), 1);
    EXPECT_EQ(test::rgbaAt(working(), 20, 20), 0u);
    EXPECT_TRUE(view_->data().currentStroke.points.isEmpty());
}

TEST(EraseRestoreController, IsAnErrorWithoutAnEditor) {
    EraseRestoreController controller;
    try {
        // Caught by hand because the message is compared too; EXPECT_THROW checks only the type.
        controller.nextStep();
        FAIL() << "no error";
    } catch (const RInvalidException& e) {
        EXPECT_EQ(e.message(), QStringLiteral("eraseRestoreViewState is empty"));
    }
    EXPECT_THROW(controller.previousStep(), RInvalidException);
    EXPECT_THROW(controller.switchEditType(EditType::erase), RInvalidException);
    EXPECT_THROW(controller.updateStrokeWidth(3), RInvalidException);
}
