/*
 * Draws the rulers along the canvas edges, the grid and the outline of the limit area.
 * updateAxisData turns the view box into two lists of ticks, and painting only reads those lists,
 * so it has to run again after the view changes and before the next paint. Rulers and grid share
 * the lists, which keeps grid lines and ruler marks aligned. axisFlag decides which of the two is
 * drawn, and with both off no ticks are built.
 */
#include "canvas/core/canvas_axis_manager.h"

#include <cmath>
#include <typeinfo>

#include "canvas/core/canvas_delegate.h"
#include "canvas/core/canvas_paint_manager.h"
#include "canvas/core/canvas_view_box.h"
#include "canvas/manager/canvas_element_manager.h"
#include "canvas/manager/element_select_component.h"
#include "foundation/paint/canvas_ex.h"
#include "foundation/units/unit_num_ex.h"

namespace kx {

namespace {

// Antialiasing is off so that the straight horizontal and vertical lines are not blurred over
// neighbouring pixels.
Paint strokePaint(const QColor& color, double width) {
    Paint p;
    p.style = PaintingStyle::stroke;
    p.color = color;
    p.strokeWidth = width;
    p.isAntiAlias = false;
    return p;
}

}  // namespace

// The limit area is held in dp and measures 100 × 100 mm until the setters change it.
CanvasAxisManager::CanvasAxisManager(CanvasPaintManager* paintManager)
    : paintManager_(paintManager),
      limitWidth_(UnitNumEx::toDpFromMm(100)),
      limitHeight_(UnitNumEx::toDpFromMm(100)) {}

const CanvasStyle& CanvasAxisManager::canvasStyle() const {
    return paintManager_->canvasDelegate()->canvasStyle();
}

// Touches only the grid bit, so the ruler setting survives. If both bits were off, the tick lists
// are empty and the grid gets its lines only after the next updateAxisData.
void CanvasAxisManager::setShowGrid(bool value) {
    axisFlag = value ? (axisFlag | showGridFlag) : (axisFlag & ~showGridFlag);
    paintManager_->canvasDelegate()->refresh();
}

// Takes millimetres but stores dp, which painting multiplies by the view scale. Unlike setShowGrid
// it requests no refresh.
void CanvasAxisManager::setLimitWidth(double mm) {
    limitWidth_ = UnitNumEx::toDpFromMm(mm);
}

void CanvasAxisManager::setLimitHeight(double mm) {
    limitHeight_ = UnitNumEx::toDpFromMm(mm);
}

int CanvasAxisManager::kindOf(long long index, double scale) const {
    // Compares the exact dynamic type, so a class derived from InchUnit would be treated as a
    // decimal unit.
    const bool inch = typeid(*axisUnit_) == typeid(InchUnit);
    const long long period = inch ? 8 : 10;
    // The remainder of a negative index is negative in C++, so it is shifted into 0 to period - 1:
    // index -3 with period 10 gives -3, then 7. Marks left of or above the origin thus follow the
    // same pattern as the others.
    const long long m = ((index % period) + period) % period;
    if (m == 0) return AxisData::AXIS_TYPE_PRIMARY | AxisData::AXIS_TYPE_LABEL;
    if (inch) return m == 4 ? AxisData::AXIS_TYPE_SECONDARY : AxisData::AXIS_TYPE_NORMAL;
    // The middle mark of a decimal unit carries a label only below scale 0.75: index 5 has one at
    // 0.5 but none at 1.
    if (m == 5) {
        return scale < 0.75 ? (AxisData::AXIS_TYPE_SECONDARY | AxisData::AXIS_TYPE_LABEL)
                            : AxisData::AXIS_TYPE_SECONDARY;
    }
    return AxisData::AXIS_TYPE_NORMAL;
}

// Walks outwards from the origin in both directions, even if the origin is off screen, so that
// indices always count from it. Positions are in view coordinates, while the stored value is index
// times gap in scene units.
void CanvasAxisManager::buildTicks(std::vector<AxisData>& out, double origin, double low, double high,
                                   double scale, double threshold) const {
    const double gap = axisUnit_->getAxisGap(scale);
    const double step = gap * scale;
    // Written as a negation so that NaN is refused along with zero and negative steps; with a zero
    // step the loops below would never end.
    if (!(step > 0)) return;
    long long i = 0;
    double pos = origin;
    // With origin 100, high 135 and step 10, the ticks fall at 100, 110, 120 and 130. The test is
    // strict, so a tick exactly on `high` is left out.
    for (double remaining = high - origin; remaining > 0; remaining -= step, pos += step, ++i) {
        if (threshold <= pos && pos <= high) out.push_back({pos, double(i) * gap, kindOf(i, scale)});
    }
    // Starts at -1 because the first loop already covers the origin. With origin 100, low 75 and
    // step 10 it adds 90 and 80.
    i = -1;
    pos = origin - step;
    for (double remaining = origin - low - step; remaining > 0; remaining -= step, pos -= step, --i) {
        if (threshold <= pos && pos <= high) out.push_back({pos, double(i) * gap, kindOf(i, scale)});
    }
}

void CanvasAxisManager::updateAxisData(const CanvasViewBox& viewBox) {
    xAxisData_.clear();
    yAxisData_.clear();
    if (!(axisFlag & (showAxis | showGridFlag))) return;
    const QPointF o = viewBox.sceneOrigin();
    const QRectF p = viewBox.paintBounds();
    const CanvasStyle& style = canvasStyle();
    // The thresholds are crossed on purpose: x ticks begin after the width of the vertical ruler
    // and y ticks below the height of the horizontal one, so neither runs into the corner.
    buildTicks(xAxisData_, o.x(), p.left(), p.right(), viewBox.scaleX(), style.yAxisWidth);
    buildTicks(yAxisData_, o.y(), p.top(), p.bottom(), viewBox.scaleY(), style.xAxisHeight);
}

QString CanvasAxisManager::labelText(double sceneValue) const {
    const double value = axisUnit_->toUnitFromDp(sceneValue);
    return axisUnit_->format(value, value == 0, std::nullopt, true, true);
}

// Tests single bits instead of comparing values, because a type may also carry AXIS_TYPE_LABEL.
const Paint& CanvasAxisManager::paintOf(int axisType) const {
    if (axisType & AxisData::AXIS_TYPE_PRIMARY) return axisPrimaryPaint_;
    if (axisType & AxisData::AXIS_TYPE_SECONDARY) return axisSecondaryPaint_;
    return axisNormalPaint_;
}

void CanvasAxisManager::painting(QPainter& canvas, const PaintMeta&) {
    const CanvasStyle& s = canvasStyle();
    CanvasDelegate* delegate = paintManager_->canvasDelegate();
    const CanvasViewBox& viewBox = delegate->canvasViewBox();
    const QRectF p = viewBox.paintBounds();
    // The paints are rebuilt on each call, so a changed style shows at the next paint.
    axisPrimaryPaint_ = strokePaint(s.axisPrimaryColor, s.axisPrimaryWidth());
    axisSecondaryPaint_ = strokePaint(s.axisSecondaryColor, s.axisSecondaryWidth());
    axisNormalPaint_ = strokePaint(s.axisNormalColor, s.axisNormalWidth());
    limitPaint_ = strokePaint(s.warningColor, s.limitLineWidth());
    if (axisFlag & showAxis) {
        CanvasEx::withClipRect(canvas, xAxisBounds, [&](QPainter& c) {
            // The selection's shade goes first so that marks and labels stay readable on top of
            // it.
            paintSelectElementWidthSize(c);
            paintXAxis(c);
        });
        CanvasEx::withClipRect(canvas, yAxisBounds, [&](QPainter& c) {
            paintSelectElementHeightSize(c);
            paintYAxis(c);
        });
        CanvasEx::withSave(canvas, [&](QPainter& c) {
            axisPrimaryPaint_.applyTo(c);
            c.drawLine(QPointF(p.left(), xAxisBounds.bottom()), QPointF(p.right(), xAxisBounds.bottom()));
            c.drawLine(QPointF(yAxisBounds.right(), p.top()), QPointF(yAxisBounds.right(), p.bottom()));
        });
    }
    if (axisFlag & showGridFlag) {
        CanvasEx::withClipRect(canvas, viewBox.canvasBounds(), [&](QPainter& c) {
            for (const auto& tick : xAxisData_) {
                paintOf(tick.axisType).applyTo(c);
                c.drawLine(QPointF(tick.viewPosition, p.top()), QPointF(tick.viewPosition, p.bottom()));
            }
            for (const auto& tick : yAxisData_) {
                paintOf(tick.axisType).applyTo(c);
                c.drawLine(QPointF(p.left(), tick.viewPosition), QPointF(p.right(), tick.viewPosition));
            }
        });
    }
    // The limit area appears only once the canvas holds an element. Anything added after this
    // return would vanish on an empty canvas too.
    if (delegate->canvasElementManager().elements().empty()) return;
    // The limit rectangle starts at the scene origin and grows with the zoom: at a scale of 2 it
    // is twice its dp size.
    const QPointF o = viewBox.toViewPoint(QPointF());
    const double w = limitWidth_ * viewBox.scaleX();
    const double h = limitHeight_ * viewBox.scaleY();
    CanvasEx::withSave(canvas, [&](QPainter& c) {
        limitPaint_.applyTo(c);
        c.drawRect(QRectF(o.x(), o.y(), w, h));
    });
}

void CanvasAxisManager::paintXAxis(QPainter& canvas) {
    const CanvasStyle& s = canvasStyle();
    const QRectF p = paintManager_->canvasDelegate()->canvasViewBox().paintBounds();
    QFont font;
    font.setPixelSize(int(s.axisLabelFontSize));
    canvas.setFont(font);
    for (const auto& tick : xAxisData_) {
        // Marks share their lower end and differ in how far they reach up: a normal one spans from
        // 10 to 20 below the top edge, a primary one from 0 to 20.
        const double length = (tick.axisType & AxisData::AXIS_TYPE_PRIMARY)     ? 20
                              : (tick.axisType & AxisData::AXIS_TYPE_SECONDARY) ? 16
                                                                                : 10;
        // Set anew for each tick, since drawing a label changes the pen.
        paintOf(tick.axisType).applyTo(canvas);
        canvas.drawLine(QPointF(tick.viewPosition, p.top() + 20 - length),
                        QPointF(tick.viewPosition, p.top() + 20));
        if (tick.axisType & AxisData::AXIS_TYPE_LABEL) {
            canvas.setPen(s.axisLabelColor);
            canvas.drawText(QRectF(tick.viewPosition + 1, xAxisBounds.top(), 200, 20),
                            Qt::AlignLeft | Qt::AlignTop, labelText(tick.sceneValue));
        }
    }
}

void CanvasAxisManager::paintYAxis(QPainter& canvas) {
    const CanvasStyle& s = canvasStyle();
    const QRectF p = paintManager_->canvasDelegate()->canvasViewBox().paintBounds();
    QFont font;
    font.setPixelSize(int(s.axisLabelFontSize));
    canvas.setFont(font);
    for (const auto& tick : yAxisData_) {
        const double length = (tick.axisType & AxisData::AXIS_TYPE_PRIMARY)     ? 20
                              : (tick.axisType & AxisData::AXIS_TYPE_SECONDARY) ? 16
                                                                                : 10;
        paintOf(tick.axisType).applyTo(canvas);
        canvas.drawLine(QPointF(p.left() + 20, tick.viewPosition),
                        QPointF(p.left() + 20 - length, tick.viewPosition));
        if (tick.axisType & AxisData::AXIS_TYPE_LABEL) {
            const QPointF at(yAxisBounds.left(), tick.viewPosition - 1);
            // Turning by -90 degrees around `at` makes the label read upwards, starting just above
            // its mark, with its height extending right from the ruler's left edge.
            CanvasEx::withRotate(
                canvas, -90,
                [&](QPainter& c) {
                    c.setPen(s.axisLabelColor);
                    c.drawText(QRectF(at.x(), at.y(), 200, 20), Qt::AlignLeft | Qt::AlignTop,
                               labelText(tick.sceneValue));
                },
                at);
        }
    }
}

// Gives nothing when there is no selection or it has no bounds, and the callers then draw no
// shade. With the origin at view x 50 and a scale of 2, a scene left edge of 10 lands at 70.
std::optional<QRectF> CanvasAxisManager::selectionViewBounds() const {
    CanvasDelegate* delegate = paintManager_->canvasDelegate();
    auto& manager = delegate->canvasElementManager();
    if (!manager.isSelectedElement()) return std::nullopt;
    const auto bounds = manager.elementSelectComponent()->elementsBounds();
    if (!bounds) return std::nullopt;
    const CanvasViewBox& viewBox = delegate->canvasViewBox();
    const QPointF o = viewBox.toViewPoint(QPointF());
    return QRectF(
        QPointF(o.x() + bounds->left() * viewBox.scaleX(), o.y() + bounds->top() * viewBox.scaleY()),
        QPointF(o.x() + bounds->right() * viewBox.scaleX(), o.y() + bounds->bottom() * viewBox.scaleY()));
}

// Shades the part of the horizontal ruler that the selection spans; parts outside the ruler are
// cut off by the clip set in painting.
void CanvasAxisManager::paintSelectElementWidthSize(QPainter& canvas) {
    const auto view = selectionViewBounds();
    if (!view) return;
    QColor color = canvasStyle().canvasAccentColor;
    color.setAlphaF(0.3);
    canvas.fillRect(
        QRectF(QPointF(view->left(), xAxisBounds.top()), QPointF(view->right(), xAxisBounds.bottom())),
        color);
}

void CanvasAxisManager::paintSelectElementHeightSize(QPainter& canvas) {
    const auto view = selectionViewBounds();
    if (!view) return;
    QColor color = canvasStyle().canvasAccentColor;
    color.setAlphaF(0.3);
    canvas.fillRect(
        QRectF(QPointF(yAxisBounds.left(), view->top()), QPointF(yAxisBounds.right(), view->bottom())),
        color);
}

}  // namespace kx
