/*
 * Drives a canvas delegate through layout, zoom, pan and painting, and checks where scene points
 * land in the view. Most tests start from an 800 × 600 layout in which rulers take 20 px at the
 * left and top, leaving a 780 × 580 canvas area. View position is that 20 px offset plus the
 * canvas matrix applied to the scene point, and the worked numbers rest on this. Animated changes
 * must be waited for before the matrix is read.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include "canvas/core/canvas_axis_manager.h"
#include "canvas/core/canvas_delegate.h"
#include "canvas/core/canvas_paint_manager.h"
#include "canvas/core/canvas_view_box.h"
#include "canvas/manager/canvas_element_manager.h"
#include "canvas_test_support.h"
#include "foundation/units/unit_num_ex.h"

namespace kx {
namespace {

// A delegate laid out at 800 × 600 whose post-layout announcement has run.
struct LaidOut {
    CanvasDelegate delegate;
    LaidOut() {
        delegate.layout(QSizeF(800, 600));
        // The ticks appear with the announcement, so their presence marks the end of the wait.
        // Tests that add listeners or read ticks depend on this having happened first.
        test::waitFor([&] { return !delegate.canvasPaintManager().axisManager().xAxisData().empty(); });
    }
    CanvasViewBox& box() { return delegate.canvasViewBox(); }
    CanvasAxisManager& axis() { return delegate.canvasPaintManager().axisManager(); }
};

QString ticksText(const CanvasAxisManager& axis, int count) {
    // The first ticks of the forward walk from the origin: kind and label.
    QStringList out;
    // Stopping at the end of the data gives a shorter text, so too few ticks show up as a mismatch
    // and not as a read out of range.
    for (int i = 0; i < count && i < int(axis.xAxisData().size()); ++i) {
        const AxisData& t = axis.xAxisData()[i];
        out << QString::number(t.axisType, 16) + ((t.axisType & AxisData::AXIS_TYPE_LABEL)
                                                      ? QLatin1Char(':') + axis.labelText(t.sceneValue)
                                                      : QString());
    }
    return out.join(QLatin1Char(' '));
}

TEST(CanvasViewBox, LayoutPlacesTheCanvasBesideTheRulers) {
    LaidOut c;
    // The second QPointF is the bottom right corner, not a size, so the canvas is 780 × 580.
    EXPECT_EQ(c.box().canvasBounds(), QRectF(QPointF(20, 20), QPointF(800, 600)));
    EXPECT_EQ(c.box().originOffset(), QPointF(20, 20));
    EXPECT_EQ(c.box().toViewPoint(QPointF(0, 0)), QPointF(20, 20));
    EXPECT_EQ(c.box().toScenePoint(QPointF(20, 20)), QPointF(0, 0));
    EXPECT_EQ(c.axis().xAxisBounds, QRectF(QPointF(20, 0), QPointF(800, 20)));
    EXPECT_EQ(c.axis().yAxisBounds, QRectF(QPointF(0, 20), QPointF(20, 600)));
}

TEST(CanvasAxisManager, TicksAndLabelsFollowUnitAndScale) {
    struct Case {
        const char* name;
        const IUnit* unit;
        double scale;
        int count;
        QString ticks;
    };
    // The kind is in hexadecimal, followed by a label where the tick has one. At scale 1 ten steps
    // reach 10 mm, a gap of 1 mm; at 0.5 ten steps reach 50 mm, so the gap has grown to 5 mm. An
    // inch is split into eight steps with a stronger tick at the half.
    const Case cases[] = {
        {"millimetres at 1", &mmUnit, 1, 12, "84:0 mm 1 1 1 1 2 1 1 1 1 84:10 1"},
        {"millimetres at 0.5", &mmUnit, 0.5, 11, "84:0 mm 1 1 1 1 82:25 1 1 1 1 84:50"},
        {"inches at 1", &inchUnit, 1, 9, "84:0 in 1 1 1 2 1 1 1 84:1"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        LaidOut c;
        c.delegate.setAxisUnit(*k.unit);
        c.box().changeMatrix(Matrix4::scaling(k.scale, k.scale), false);
        EXPECT_EQ(ticksText(c.axis(), k.count).toStdString(), k.ticks.toStdString());
        // Every tick of the forward walk is one gap apart.
        const auto& x = c.axis().xAxisData();
        ASSERT_GT(x.size(), 2u);
        // The gap is in scene units, so it is multiplied by the scale to get view pixels.
        EXPECT_NEAR(x[1].viewPosition - x[0].viewPosition, k.unit->getAxisGap(k.scale) * k.scale, 1e-9);
    }
}

TEST(CanvasAxisManager, NoTicksWithoutRulersAndGrid) {
    LaidOut c;
    c.axis().axisFlag = 0;
    // Ticks from the layout are still held here, so the update has to clear them as well as add
    // none.
    c.axis().updateAxisData(c.box());
    EXPECT_TRUE(c.axis().xAxisData().empty());
    EXPECT_TRUE(c.axis().yAxisData().empty());
}

TEST(CanvasViewBox, ScaleLimitsRefuseClampAndKeepThePivot) {
    LaidOut c;
    c.box().changeMatrix(Matrix4::scaling(10, 10), false);
    // 10 × 1.05 would pass the upper limit of 10, so the scale stays as it is.
    c.box().scaleBy(false, QPointF(), 1.05, 1.05);
    EXPECT_EQ(c.box().scaleX(), 10);
    c.box().changeMatrix(Matrix4::scaling(0.1, 0.1), false);
    // 0.1 × 0.95 would fall under the lower limit of 0.1; the refusal is reported as a false
    // result.
    EXPECT_FALSE(c.box().scaleBy(false, QPointF(), 0.95, 0.95).result());
    EXPECT_EQ(c.box().scaleX(), 0.1);

    // Cut to the limit before composing, so the pivot stays where it was on screen.
    c.box().changeMatrix(Matrix4::scaling(8, 8), false);
    const QPointF pivot(30, 40);
    const QPointF before = c.box().toViewPoint(pivot);
    // From 8 the factor 2 is cut to 10 / 8 = 1.25. Holding x = 30 in place then takes a
    // translation of 30 × (8 − 10) = −60; composing with 2 first would leave −240 and shift the
    // pivot.
    c.box().scaleBy(false, pivot, 2, 2);
    EXPECT_DOUBLE_EQ(c.box().scaleX(), 10);
    EXPECT_NEAR(c.box().toViewPoint(pivot).x(), before.x(), 1e-9);
    EXPECT_NEAR(c.box().toViewPoint(pivot).y(), before.y(), 1e-9);

    const auto future = c.box().scaleTo(20, 20);
    ASSERT_TRUE(test::waitForFuture(future));
    // Unlike the refused scaleBy, scaleTo past the limit reports success and settles at 10.
    EXPECT_TRUE(future.result());
    EXPECT_EQ(c.box().scaleX(), 10);
}

TEST(CanvasViewBox, TranslateByMovesScaledAndAnnouncesOnce) {
    LaidOut c;
    c.box().changeMatrix(Matrix4::scaling(2, 2), false);
    QList<bool> completed;
    auto listener = std::make_shared<CanvasListener>();
    listener->onCanvasViewBoxChanged = [&](CanvasViewBox*, bool, bool done) { completed << done; };
    // Added after the scale is set, so that the set-up change is not counted.
    c.delegate.addCanvasListener(listener);
    const QPointF before = c.box().toViewPoint(QPointF(5, 5));
    c.box().translateBy(10, 0);
    // translateBy takes scene units: 10 at scale 2 moves the view by 20 px.
    EXPECT_EQ(c.box().toViewPoint(QPointF(5, 5)) - before, QPointF(20, 0));
    EXPECT_EQ(completed, QList<bool>({true}));
}

TEST(CanvasViewBox, AnimatedChangeEndsOnTheTargetAndAnnouncesCompletionLast) {
    LaidOut c;
    QList<bool> completed;
    auto listener = std::make_shared<CanvasListener>();
    listener->onCanvasViewBoxChanged = [&](CanvasViewBox*, bool, bool done) { completed << done; };
    c.delegate.addCanvasListener(listener);
    Matrix4 target = Matrix4::scaling(3, 3);
    // Row 0, column 3 holds the x translation.
    target(0, 3) = 40;
    const auto future = c.box().changeMatrix(target, true);
    ASSERT_TRUE(test::waitForFuture(future));
    // Exact equality means the last step has to set the target itself, not an interpolated value
    // close to it.
    EXPECT_EQ(c.box().canvasMatrix(), target);
    ASSERT_FALSE(completed.isEmpty());
    EXPECT_TRUE(completed.last());
    EXPECT_EQ(completed.count(true), 1);
}

TEST(CanvasDelegate, ShowRectCentresAndZoomsOutOnlyWhenNeeded) {
    LaidOut c;
    c.delegate.showRect(QRectF(100, 100, 50, 50));
    ASSERT_TRUE(test::waitFor([&] { return !c.box().isAnimating(); }));
    EXPECT_EQ(c.box().scaleX(), 1);
    const QPointF centre = c.box().toViewPoint(QPointF(125, 125));
    // The middle of the canvas area is 20 + 390 = 410 across and 20 + 290 = 310 down, not the
    // middle of the whole widget.
    EXPECT_NEAR(centre.x(), 20 + 780 / 2.0, 1e-6);
    EXPECT_NEAR(centre.y(), 20 + 580 / 2.0, 1e-6);

    c.delegate.showRect(QRectF(0, 0, 4000, 1000));
    ASSERT_TRUE(test::waitFor([&] { return !c.box().isAnimating(); }));
    // Fitting 4000 units into 780 px exactly would give 0.195; the scale must be smaller, which
    // leaves a margin around the rectangle.
    EXPECT_LT(c.box().scaleX(), 780.0 / 4000);
    EXPECT_NEAR(c.box().toViewPoint(QPointF(2000, 500)).x(), 20 + 390, 1e-6);
}

TEST(CanvasDelegate, ShowRectBeforeTheFirstLayoutWaitsForIt) {
    CanvasDelegate delegate;
    delegate.showRect(QRectF(100, 100, 50, 50));
    // Gives any posted work a chance to run, so the identity matrix shows that the request is
    // being held for the layout.
    QCoreApplication::processEvents();
    EXPECT_TRUE(delegate.canvasViewBox().canvasMatrix().isIdentity());
    delegate.layout(QSizeF(800, 600));
    ASSERT_TRUE(test::waitFor([&] { return !delegate.canvasViewBox().isAnimating(); }));
    const QPointF centre = delegate.canvasViewBox().toViewPoint(QPointF(125, 125));
    EXPECT_NEAR(centre.x(), 410, 1e-6);
    EXPECT_NEAR(centre.y(), 310, 1e-6);
}

QImage paintCanvas(CanvasDelegate& delegate) {
    QImage image(800, 600, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, which could match the colour being looked for.
    image.fill(Qt::white);
    QPainter painter(&image);
    delegate.paint(painter, QPointF());
    return image;
}

bool hasColour(const QImage& image, QRgb colour) {
    for (int y = 0; y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            // Matches the exact value, so a pixel blended by antialiasing does not count. The
            // colour has to be opaque, since the image stores premultiplied values.
            if (line[x] == colour) return true;
        }
    }
    return false;
}

TEST(CanvasAxisManager, LimitBoxOnlyWithElementsAndOverTheRulersWhenPanned) {
    LaidOut c;
    const QRgb warning = c.delegate.canvasStyle().warningColor.rgba();
    EXPECT_FALSE(hasColour(paintCanvas(c.delegate), warning));
    c.delegate.canvasElementManager().addElement(test::rectElement("a", 10, 10, 20, 20));
    // Let a view change started by the new element finish before the matrix is set by hand.
    ASSERT_TRUE(test::waitFor([&] { return !c.box().isAnimating(); }));
    c.box().changeMatrix(Matrix4::translation(-5, -5), false);
    const QImage image = paintCanvas(c.delegate);
    EXPECT_TRUE(hasColour(image, warning));
    // The top edge of the box runs at y = 15, inside the ruler band.
    EXPECT_EQ(image.pixel(200, 15), warning);
}

TEST(CanvasMonitorPainter, ReadOutFollowsTheScale) {
    LaidOut c;
    auto& monitor = c.delegate.canvasPaintManager().monitorPainter();
    c.box().changeMatrix(Matrix4::scaling(0.1, 0.1), false);
    EXPECT_EQ(monitor.text(), "10%");
    c.box().changeMatrix(Matrix4::scaling(10, 10), false);
    EXPECT_EQ(monitor.text(), "1000%");
}

}  // namespace
}  // namespace kx
