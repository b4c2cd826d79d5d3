/*
 * Exercises the doodle feature from a single shape up to the whole dialog. The triangle tests feed
 * start and drag points straight to the shape and check its corners, pixels and JSON. The
 * controller tests drive drawing as a start, drag and end sequence, then look at the history and
 * at the exported image. The page tests open the dialog in a real window, draw with mouse events
 * mapped from board to view coordinates, and read what the dialog hands to its callback.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <memory>
#include <nlohmann/json.hpp>

#include "design/doodle/doodle_dialog.h"
#include "design/doodle/drawing_board.h"
#include "design/doodle/drawing_controller.h"
#include "design/doodle/triangle.h"
#include "test_support/wait_until.h"
#include "ui_kit/dialog/dialog_host.h"
#include "ui_kit/l10n/tq_module.h"

namespace kx {
namespace {

// Counts the pixels with any opacity at all: the comparison adds 1 for alpha above 0, so faint
// antialiased edges count too.
int paintedPixels(const QImage& image) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) count += qAlpha(image.pixel(x, y)) > 0;
    return count;
}

// Draws one shape on a clear 100 by 100 image, so test points must stay within 0 to 99. The fill
// is needed because a new QImage starts with undefined pixels.
QImage render(const DrawingContent& content) {
    QImage image(100, 100, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    content.draw(painter, image.size(), false);
    return image;
}

TEST(DoodleTriangle, ApexOnTheStartRowBaseOnTheEndRow) {
    struct Case {
        const char* name;
        // The apex sits halfway between the two x values on the start row, B is at the start x on
        // the end row, and C is the end point. From (10,10) to (50,40) the apex x is (10 + 50) / 2
        // = 30, giving A (30,10), B (10,40) and C (50,40). Dragging upwards puts the apex below
        // the base.
        QPointF from, to, a, b, c;
    } cases[] = {
        {"down-right drag points up", {10, 10}, {50, 40}, {30, 10}, {10, 40}, {50, 40}},
        {"up-left drag points down", {50, 40}, {10, 10}, {30, 40}, {50, 10}, {10, 10}},
        {"no movement is degenerate", {20, 20}, {20, 20}, {20, 20}, {20, 20}, {20, 20}},
    };
    for (const Case& c : cases) {
        Triangle triangle;
        triangle.startDraw(c.from);
        triangle.drawing((c.from + c.to) / 3);  // every later point replaces the earlier ones
        triangle.drawing(c.to);
        EXPECT_EQ(triangle.A, c.a) << c.name;
        EXPECT_EQ(triangle.B, c.b) << c.name;
        EXPECT_EQ(triangle.C, c.c) << c.name;
    }
}

TEST(DoodleTriangle, DrawsItsOutlineAndNothingWhenDegenerate) {
    Triangle triangle;
    triangle.paint = DrawPaint{};
    triangle.startDraw({10, 10});
    triangle.drawing({50, 40});
    const QImage drawn = render(triangle);
    // On the edges, not inside.
    EXPECT_GT(qAlpha(drawn.pixel(30, 10)), 0);
    // The middle of the base, which runs along y 40 from x 10 to x 50.
    EXPECT_GT(qAlpha(drawn.pixel(30, 40)), 0);
    // On row 30 the slanted sides are at about x 17 and x 43, so x 30 is well clear of both
    // strokes and stays empty unless the shape is filled.
    EXPECT_EQ(qAlpha(drawn.pixel(30, 30)), 0);

    // Starts again on the same object, so corners left from the first drag would show up as
    // painted pixels here.
    triangle.startDraw({20, 20});
    triangle.drawing({20, 20});
    EXPECT_EQ(paintedPixels(render(triangle)), 0);
}

TEST(DoodleTriangle, CopyIsEmptyAndJsonKeepsItsKeyOrder) {
    Triangle triangle;
    triangle.paint = DrawPaint{};
    triangle.startDraw({10, 10});
    triangle.drawing({50, 40});
    // copy() gives a new shape of the same type without its points or paint, not a duplicate of
    // the drawing.
    const auto copy = triangle.copy();
    const auto* fresh = dynamic_cast<const Triangle*>(copy.get());
    ASSERT_TRUE(fresh);
    EXPECT_EQ(fresh->startPoint, QPointF());
    EXPECT_EQ(fresh->C, QPointF());
    EXPECT_FALSE(fresh->paint);

    const auto json = triangle.toContentJson();
    std::vector<std::string> keys;
    for (const auto& item : json.items()) keys.push_back(item.key());
    // The order is that of insertion. A JSON type that sorts its keys would put A, B and C first
    // and startPoint last, and fail here.
    EXPECT_EQ(keys, (std::vector<std::string>{"startPoint", "A", "B", "C", "paint"}));
    // The apex x is the midpoint of 10 and 50; B's y below is the end row, 40.
    EXPECT_EQ(json["A"]["dx"], 30);
    EXPECT_EQ(json["B"]["dy"], 40);
}

TEST(DoodleController, ExportIsAPngOfTheBoardSize) {
    DrawingController controller;
    controller.setColor(QColor(DoodleDialog::kPenColor));
    controller.setBoardSize({320, 320});
    // The shape set here serves as the pattern for the drag that follows, so it has to be in place
    // before startDraw().
    controller.setCurrentContent(std::make_unique<Triangle>());
    controller.startDraw({100, 100});
    controller.drawing({300, 250});
    controller.endDraw();

    auto future = controller.getImageData();
    ASSERT_TRUE(waitForFuture(future));
    const std::optional<QByteArray> bytes = future.result();
    ASSERT_TRUE(bytes);
    // The first four bytes of the PNG signature. The hex escape ends at P, which is not a hex
    // digit.
    EXPECT_TRUE(bytes->startsWith("\x89PNG"));
    const QImage image = QImage::fromData(*bytes, "PNG");
    EXPECT_EQ(image.size(), QSize(320, 320));
    // x is (100 + 300) / 2 = 200 and y is the end row, 250. The exact match needs the stroke to be
    // fully opaque at this point.
    EXPECT_EQ(image.pixel(200, 250), DoodleDialog::kPenColor);  // middle of the base
    EXPECT_EQ(qAlpha(image.pixel(5, 5)), 0);

    // A quarter turn carries the drawing round the board's centre.
    controller.turn();
    const QImage turned = controller.toImage();
    EXPECT_EQ(turned.size(), QSize(320, 320));
    // Turning clockwise about the centre (160,160) takes (x, y) to (320 - y, x), so the base's
    // middle moves from (200,250) to (70,200).
    EXPECT_EQ(turned.pixel(320 - 250, 200), DoodleDialog::kPenColor);
}

TEST(DoodleController, UndoRedoClearAndTheEraser) {
    DrawingController controller;
    // One complete stroke. The history changes by whole strokes, so a start always needs its end
    // before the next step.
    const auto drag = [&](QPointF from, QPointF to) {
        controller.startDraw(from);
        controller.drawing(to);
        controller.endDraw();
    };
    controller.setCurrentContent(std::make_unique<StraightLine>());
    drag({10, 10}, {100, 10});
    drag({10, 50}, {100, 50});
    // A click without movement leaves nothing to undo.
    controller.startDraw({5, 5});
    controller.endDraw();
    EXPECT_EQ(controller.contents().size(), 2u);

    controller.undo();
    EXPECT_EQ(controller.contents().size(), 1u);
    controller.redo();
    EXPECT_EQ(controller.contents().size(), 2u);
    controller.clear();
    EXPECT_TRUE(controller.contents().empty());
    // Clearing counts as a single step: one undo brings both lines back.
    controller.undo();
    EXPECT_EQ(controller.contents().size(), 2u);
    // Takes away the line at y 50, which leaves one line and something to redo for the next drag
    // to drop.
    controller.undo();
    drag({10, 90}, {100, 90});
    EXPECT_FALSE(controller.canRedo());  // a new drawing ends the redo history

    EXPECT_GT(qAlpha(controller.toImage().pixel(50, 10)), 0);
    controller.setCurrentContent(std::make_unique<Eraser>());
    // At width 10 the vertical stroke along x 50 covers roughly x 45 to 55. It cuts the line at y
    // 10 there and leaves x 20 untouched.
    controller.setStrokeWidth(10);
    drag({50, 0}, {50, 20});
    const QImage erased = controller.toImage();
    EXPECT_EQ(qAlpha(erased.pixel(50, 10)), 0);
    EXPECT_GT(qAlpha(erased.pixel(20, 10)), 0);
}

// Supplies a shown window for the dialog to open in. The window belongs to the fixture, so it
// outlives the test body and may close the dialog after it.
class DoodlePage : public ::testing::Test {
protected:
    void SetUp() override {
        window.resize(900, 700);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, kx::kWaitLimitMs));
    }

    // What the dialog answered: shared with its callback, which may run after the test body has
    // returned (the dialog closing with the window, after a failed assertion).
    using Answer = std::shared_ptr<std::optional<std::optional<QByteArray>>>;

    // Opens the dialog and waits until it has a size, since mouse positions are later worked out
    // from the view's transform. The outer optional is filled once the callback has run; the inner
    // one holds the PNG, or nothing if the user left. Returns null if no dialog appeared.
    DoodleDialog* open(const Answer& result) {
        openDoodleDialog(&window, [result](std::optional<QByteArray> bytes) { *result = bytes; });
        auto* dialog = window.findChild<DoodleDialog*>();
        if (!dialog) return nullptr;
        waitUntil([&] { return dialog->isVisible() && dialog->width() > 0; });
        return dialog;
    }

    QWidget window;
};

TEST_F(DoodlePage, TriangleToolIsFourthAndConfirmReturnsThePng) {
    const Answer result = std::make_shared<Answer::element_type>();
    DoodleDialog* dialog = open(result);
    ASSERT_TRUE(dialog);
    const auto buttons = dialog->board()->findChildren<QToolButton*>();
    QStringList tools;
    // Only the drawing tools carry the "active" property. Other buttons, such as undo or confirm,
    // give an invalid QVariant and are passed over, and the rest keep the order of findChildren().
    for (QToolButton* button : buttons)
        if (button->property("active").isValid()) tools << button->objectName();
    EXPECT_EQ(tools, (QStringList{"pen", "line", "rectangle", "triangle", "circle", "eraser"}));

    QToolButton* triangle = dialog->board()->toolButton(QStringLiteral("triangle"));
    QTest::mouseClick(triangle, Qt::LeftButton);
    EXPECT_TRUE(dynamic_cast<const Triangle*>(dialog->controller()->currentContent()));
    EXPECT_TRUE(triangle->property("active").toBool());

    DrawingBoardView* view = dialog->board()->view();
    // Maps board coordinates to view pixels. Going through it keeps the drag at the same place on
    // the board whatever size the view was given.
    const QTransform toView = view->viewTransform();
    const QPoint from = toView.map(QPointF(40, 40)).toPoint();
    const QPoint to = toView.map(QPointF(280, 200)).toPoint();
    QTest::mousePress(view, Qt::LeftButton, {}, from);
    QTest::mouseMove(view, to);
    QTest::mouseRelease(view, Qt::LeftButton, {}, to);
    ASSERT_EQ(dialog->controller()->contents().size(), 1u);

    QTest::mouseClick(dialog->findChild<QToolButton*>(QStringLiteral("confirm")), Qt::LeftButton);
    // Waits for the outer optional, which says that an answer came; the next line checks that it
    // holds a picture.
    ASSERT_TRUE(waitUntil([&] { return result->has_value(); }));
    ASSERT_TRUE(result->value().has_value());
    const QImage image = QImage::fromData(*result->value(), "PNG");
    // The export has the size of the board, not that of the view on screen.
    EXPECT_EQ(image.size(), QSize(320, 320));
    EXPECT_GT(paintedPixels(image), 0);
}

TEST_F(DoodlePage, LeavingWithoutConfirmAnswersNothing) {
    const Answer result = std::make_shared<Answer::element_type>();
    DoodleDialog* dialog = open(result);
    ASSERT_TRUE(dialog);
    QTest::mouseClick(dialog->findChild<QToolButton*>(QStringLiteral("back")), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return result->has_value(); }));
    // The callback did run, but with an empty answer, which is how leaving differs from not having
    // answered yet.
    EXPECT_FALSE(result->value().has_value());
}

// Pictures of the page for a person to look at; run with --gtest_also_run_disabled_tests.
TEST_F(DoodlePage, DISABLED_Screenshots) {
    const QString folder = QStringLiteral("/tmp/shots/periphery");
    QDir().mkpath(folder);
    for (const char* language : {"zh_CN", "en_US"}) {
        // The language is loaded before the dialog is built, so that its texts are created in it.
        TQModule::load(AppLocale::parse(QString::fromLatin1(language)));
        const Answer result = std::make_shared<Answer::element_type>();
        DoodleDialog* dialog = open(result);
        ASSERT_TRUE(dialog);
        QTest::mouseClick(dialog->board()->toolButton(QStringLiteral("triangle")), Qt::LeftButton);
        DrawingBoardView* view = dialog->board()->view();
        const QTransform toView = view->viewTransform();
        QTest::mousePress(view, Qt::LeftButton, {}, toView.map(QPointF(40, 40)).toPoint());
        QTest::mouseMove(view, toView.map(QPointF(280, 200)).toPoint());
        QTest::mouseRelease(view, Qt::LeftButton, {}, toView.map(QPointF(280, 200)).toPoint());
        QTest::qWait(300);
        window.grab().save(folder + QStringLiteral("/doodle_%1.png").arg(language));
        QTest::mouseClick(dialog->findChild<QToolButton*>(QStringLiteral("back")), Qt::LeftButton);
        ASSERT_TRUE(waitUntil([&] { return result->has_value(); }));
        // Gives the closed page time to go away, because open() takes the first DoodleDialog it
        // finds in the window and must not meet the old one in the next round.
        QTest::qWait(300);
    }
    // English was loaded last, so Chinese is put back for whatever runs later in this process.
    TQModule::load(AppLocale::parse(QStringLiteral("zh_CN")));
}

}  // namespace
}  // namespace kx
