/*
 * Exercises CanvasDelegate through what it tells others. Most cases build a delegate, hang lambdas
 * on a CanvasListener that write into local lists, act on the delegate or one of its managers, and
 * compare the recorded list as a whole, so a missing, doubled or misordered call shows up. Idle
 * events arrive by timer, so that case turns the event loop with test::waitFor. The rasterizing
 * and lifetime cases work on elements directly. The widget and picture cases count pixels by
 * colour, with thresholds instead of a stored reference image.
 */
#include "canvas/core/canvas_delegate.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QLabel>
#include <QPainter>
#include <stdexcept>

#include "canvas/core/canvas_assets.h"
#include "canvas/core/canvas_axis_manager.h"
#include "canvas/core/canvas_paint_manager.h"
#include "canvas/core/canvas_view_box.h"
#include "canvas/core/canvas_widget.h"
#include "canvas/element/text_element_painter.h"
#include "canvas/manager/canvas_element_manager.h"
#include "canvas/manager/canvas_undo_manager.h"
#include "canvas/manager/element_select_component.h"
#include "canvas/text/single_char_text_painter.h"
#include "canvas_test_support.h"

namespace kx {
namespace {

using namespace std::chrono_literals;

TEST(CanvasDelegate, OneIdleEventAfterTheLastRefreshOfABurst) {
    CanvasDelegate delegate;
    // Both the wait and the burst depend on this: the two back-to-back refreshes further down must
    // fall within 30 ms of each other to count as one burst.
    delegate.setIdleTimeout(30ms);
    QList<std::chrono::milliseconds> idles;
    auto listener = std::make_shared<CanvasListener>();
    listener->onCanvasIdle = [&](CanvasDelegate*, std::chrono::milliseconds d) { idles << d; };
    delegate.addCanvasListener(listener);

    delegate.refresh();
    ASSERT_TRUE(test::waitFor([&] { return !idles.isEmpty(); }));
    // The very first refresh had none before it.
    EXPECT_EQ(idles, QList<std::chrono::milliseconds>({0ms}));

    idles.clear();
    delegate.refresh();
    // Read between the two refreshes, because the idle event carries the time of the refresh
    // before the last one. After the second call this value could no longer be asked for.
    const auto secondLast = delegate.lastRefreshTime();
    delegate.refresh();
    ASSERT_TRUE(test::waitFor([&] { return !idles.isEmpty(); }));
    // Comparing the whole list also proves that the first refresh of the burst raised no event of
    // its own.
    EXPECT_EQ(idles, QList<std::chrono::milliseconds>({secondLast}));
    // Nothing is left armed, so no second event can follow.
    EXPECT_FALSE(delegate.isIdleTimerPending());
}

TEST(CanvasDelegate, DetachCancelsTheIdleTimer) {
    CanvasDelegate delegate;
    delegate.refresh();
    EXPECT_TRUE(delegate.isIdleTimerPending());
    // Without the cancel, the timer armed by the refresh would still be pending on a detached
    // canvas.
    delegate.detach();
    EXPECT_FALSE(delegate.isIdleTimerPending());
}

TEST(CanvasDelegate, SettingTheSameUnitStillAnnouncesIt) {
    CanvasDelegate delegate;
    int heard = 0;
    auto listener = std::make_shared<CanvasListener>();
    listener->onCanvasUnitChanged = [&](const IUnit* o, const IUnit* n) {
        // A new delegate already measures in mmUnit, so the old and new unit are the same pointer
        // and the event is still expected once.
        EXPECT_EQ(o, n);
        ++heard;
    };
    delegate.addCanvasListener(listener);
    delegate.setAxisUnit(mmUnit);
    EXPECT_EQ(heard, 1);
}

TEST(CanvasDelegate, UndoAndRedoClearTheSelectionBeforeListenersHear) {
    CanvasDelegate delegate;
    auto& m = delegate.canvasElementManager();
    auto a = test::rectElement("a", 0, 0, 10, 10);
    QList<int> selectedWhenHeard;
    auto listener = std::make_shared<CanvasListener>();
    listener->onCanvasUndoChanged = [&](CanvasUndoManager*) {
        // Samples the selection at the moment of the call, which is what shows the order: a
        // selection cleared after the listeners ran would be recorded as 1.
        selectedWhenHeard << m.selectedElementCount();
    };
    delegate.addCanvasListener(listener);
    m.addElement(a);  // normal: the new element stays selected
    m.resetSelectElement({a});
    delegate.canvasUndoManager().undo();
    m.resetSelectElement({});
    delegate.canvasUndoManager().redo();
    // One entry for each history change: adding is heard with a selected (1), undo with the
    // selection already cleared (0), and redo brings a back without selecting it (0).
    EXPECT_EQ(selectedWhenHeard, QList<int>({1, 0, 0}));
}

TEST(CanvasDelegate, ListenersSurviveThrowingAndChangingListeners) {
    CanvasDelegate delegate;
    QStringList heard;
    auto late = std::make_shared<CanvasListener>();
    late->onCanvasViewBoxChanged = [&](CanvasViewBox*, bool, bool) { heard << "late"; };
    auto thrower = std::make_shared<CanvasListener>();
    thrower->onCanvasViewBoxChanged = [&](CanvasViewBox*, bool, bool) {
        heard << "thrower";
        // Changes the listener list while it is being walked. The new listener must wait for the
        // next event, and the walk must go on undisturbed to the second one.
        delegate.addCanvasListener(late);
        throw std::runtime_error("listener failed");
    };
    auto second = std::make_shared<CanvasListener>();
    second->onCanvasViewBoxChanged = [&](CanvasViewBox*, bool, bool) { heard << "second"; };
    delegate.addCanvasListener(thrower);
    delegate.addCanvasListener(second);
    delegate.canvasViewBox().translateBy(1, 0);
    // The exception does not leave translateBy and does not stop the round: the listener after the
    // thrower still hears, and the one added during the round does not.
    EXPECT_EQ(heard, QStringList({"thrower", "second"}));
    heard.clear();
    // Removed before the next event, so it neither throws again nor adds the late listener a
    // second time.
    delegate.removeCanvasListener(thrower);
    delegate.canvasViewBox().translateBy(1, 0);
    EXPECT_EQ(heard, QStringList({"second", "late"}));
}

TEST(CanvasDelegate, RasterizingGivesAtLeastOnePixelAndRefusesHugeElements) {
    // A width of 0.4 would round down to an empty image, so it is raised to one pixel while the
    // height stays 30. Calling result() blocks until the future is finished, so no event loop is
    // needed here.
    const QImage thin = CanvasDelegate::rasterizeElement(test::rectElement("t", 3, 3, 0.4, 30)).result();
    EXPECT_EQ(thin.size(), QSize(1, 30));
    // An element that was never given a path or a place yields a null image, not an error. The
    // next one is refused for its size: 20000 by 20000 is 400 million pixels.
    EXPECT_TRUE(CanvasDelegate::rasterizeElement(std::make_shared<ElementPainter>()).result().isNull());
    EXPECT_TRUE(
        CanvasDelegate::rasterizeElement(test::rectElement("h", 0, 0, 20000, 20000)).result().isNull());
}

TEST(CanvasDelegate, ElementsForgetADelegateThatIsGone) {
    auto a = test::rectElement("a", 0, 0, 10, 10);
    {
        // The inner scope destroys the delegate while the test still holds the element, so the
        // element outlives the canvas it was added to.
        CanvasDelegate delegate;
        delegate.canvasElementManager().addElement(a);
        EXPECT_EQ(a->canvasDelegate(), &delegate);
    }
    // The back pointer has to be cleared when the delegate goes, or the translation below would
    // notify a dead object.
    EXPECT_EQ(a->canvasDelegate(), nullptr);
    a->translateElement(Matrix4::translation(1, 1));  // no delegate to tell
}

// The whole canvas on screen: rulers, grid, limit box and one element of each kind. With
// KX_CANVAS_SCREENSHOT set, the picture is saved there for a person to look at.
TEST(CanvasWidget, ShowsRulersGridLimitBoxAndElements) {
    CanvasDelegate delegate;
    CanvasWidget widget(&delegate);
    widget.resize(640, 480);
    widget.show();
    // Turns the event loop until the x ruler has data, so the picture below is not taken of a
    // canvas whose rulers are still empty.
    ASSERT_TRUE(
        test::waitFor([&] { return !delegate.canvasPaintManager().axisManager().xAxisData().empty(); }));
    auto& m = delegate.canvasElementManager();

    auto star = test::rectElement("path", 30, 30, 120, 120);
    QPainterPath shape;
    for (int i = 0; i < 5; ++i) {
        // Steps of 144 degrees from straight up visit every second corner of a regular pentagon,
        // which gives a five-pointed star. With centre 60 and radius 60 the first point is (60,
        // 0), and the shape stays within 0 to 120.
        const double angle = -M_PI / 2 + i * 4 * M_PI / 5;
        const QPointF p(60 + 60 * std::cos(angle), 60 + 60 * std::sin(angle));
        i == 0 ? shape.moveTo(p) : shape.lineTo(p);
    }
    shape.closeSubpath();
    star->path = shape;

    auto image = std::make_shared<ImageElementPainter>();
    QImage picture(64, 64, QImage::Format_ARGB32);
    // The colours stay in HSV range across the picture: the hue reaches 63 * 5 = 315 and the value
    // 60 + 63 * 3 = 249.
    for (int y = 0; y < 64; ++y) {
        for (int x = 0; x < 64; ++x)
            picture.setPixelColor(x, y, QColor::fromHsv((x * 5) % 360, 200, 60 + y * 3));
    }
    image->image = picture;
    PaintProperty imageProperty;
    imageProperty.initWith(QRectF(200, 40, 100, 100));
    imageProperty.angle = 0.3;
    image->setPaintProperty(imageProperty);

    auto text = std::make_shared<TextElementPainter>();
    text->initElementPainterFromText(QStringLiteral("Kestrix 激光"));
    // Has to run before the bounds are read for the paint property below.
    text->textPainter->initPainter();
    PaintProperty textProperty;
    textProperty.initWith(QRectF(QPointF(40, 200), text->textPainter->bounds.size()));
    textProperty.scaleX = textProperty.scaleY = 2;
    text->setPaintProperty(textProperty);

    auto curved = std::make_shared<TextElementPainter>();
    auto curve = std::make_shared<SingleCurveCharTextPainter>();
    curve->text = QStringLiteral("CURVED TEXT");
    curve->fontSize = 20;
    curve->curvature = 120;
    // Comes after the text, font size and curvature are set and before the bounds are read, since
    // the layout works from those three.
    curve->initPainter();
    curved->textPainter = curve;
    PaintProperty curvedProperty;
    curvedProperty.initWith(QRectF(QPointF(320, 200), curve->bounds.size()));
    curved->setPaintProperty(curvedProperty);

    m.addElementList({star, image, text, curved});
    // Narrows the selection to the image, so the outline counted at the end runs around one known
    // element.
    m.resetSelectElement({image});
    delegate.canvasViewBox().changeMatrix(Matrix4::translation(10, 10), false);

    const QImage shot = widget.grab().toImage();
    if (const QByteArray path = qgetenv("KX_CANVAS_SCREENSHOT"); !path.isEmpty())
        shot.save(QString::fromLocal8Bit(path));
    const QRgb warning = delegate.canvasStyle().warningColor.rgba();
    // Walks the picture in its own pixels, so on a screen with a higher pixel ratio the counts
    // grow and the lower limits still hold.
    const auto count = [&](const std::function<bool(QRgb)>& match) {
        int n = 0;
        for (int y = 0; y < shot.height(); ++y) {
            for (int x = 0; x < shot.width(); ++x) n += match(shot.pixel(x, y)) ? 1 : 0;
        }
        return n;
    };
    // The warning colour must match exactly, while the dark and accent counts accept a range of
    // colours to allow for blended edges.
    EXPECT_GT(count([&](QRgb p) { return p == warning; }), 100);
    EXPECT_GT(count([](QRgb p) { return qRed(p) < 40 && qGreen(p) < 40 && qBlue(p) < 40; }), 200);
    // The selection outline, a hairline in the accent colour (blended at its edges).
    EXPECT_GT(count([](QRgb p) { return qRed(p) < 120 && qGreen(p) > 180 && qBlue(p) > 200; }), 100);
}

}  // namespace
}  // namespace kx

namespace kx {
namespace {

TEST(CanvasAssets, LockPicturesAreDrawnInBlack) {
    for (QWidget* widget : {canvasLockWidget(), canvasUnlockWidget()}) {
        // The functions hand out bare pointers, so the test takes ownership and deletes the widget
        // at the end of the pass.
        std::unique_ptr<QWidget> owner(widget);
        auto* label = qobject_cast<QLabel*>(widget);
        ASSERT_TRUE(label);
        EXPECT_EQ(widget->size(), QSize(25, 25));
        const QImage picture = label->pixmap().toImage();
        int black = 0;
        for (int y = 0; y < picture.height(); ++y) {
            // Counts fully opaque black only; half-transparent edge pixels do not add to the sum.
            for (int x = 0; x < picture.width(); ++x) black += picture.pixel(x, y) == qRgba(0, 0, 0, 255);
        }
        EXPECT_GT(black, 50);
    }
}

}  // namespace
}  // namespace kx
