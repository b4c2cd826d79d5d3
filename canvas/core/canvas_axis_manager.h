/*
 * Declares the painter of the canvas chrome and the tick record it works with. updateAxisData
 * fills one tick list per axis from the view box; CanvasDelegate calls it whenever the view box or
 * the unit changes. The two axis rectangles are public because CanvasPaintManager writes them when
 * the paint bounds change.
 */
#pragma once

#include <QPainter>
#include <QRectF>
#include <optional>
#include <vector>

#include "canvas/element/element_painter.h"
#include "foundation/paint/paint.h"
#include "foundation/units/i_unit.h"

namespace kx {

class CanvasPaintManager;
class CanvasViewBox;
struct CanvasStyle;

// One ruler tick.
struct AxisData {
    static constexpr int AXIS_TYPE_NORMAL = 1;
    static constexpr int AXIS_TYPE_SECONDARY = 2;
    static constexpr int AXIS_TYPE_PRIMARY = 4;
    // A bit apart from the three kinds above, so it can be combined with one of them: 4 | 0x80
    // gives 0x84.
    static constexpr int AXIS_TYPE_LABEL = 0x80;

    double viewPosition = 0;
    double sceneValue = 0;
    int axisType = AXIS_TYPE_NORMAL;
};

// The chrome behind the elements: rulers with ticks and labels, the grid, the limit box (the
// engraver's work area) and the selection's extent on the rulers.
class CanvasAxisManager : public IPainter {
public:
    static constexpr int showAxis = 1;
    static constexpr int showGridFlag = 2;

    explicit CanvasAxisManager(CanvasPaintManager* paintManager);

    const CanvasStyle& canvasStyle() const;
    const std::vector<AxisData>& xAxisData() const { return xAxisData_; }
    const std::vector<AxisData>& yAxisData() const { return yAxisData_; }
    QRectF xAxisBounds;
    QRectF yAxisBounds;
    // A bit mask, 1 | 2 = 3 at the start, so both are on. CanvasMonitorPainter tests the showAxis
    // bit too, to place its text.
    int axisFlag = showAxis | showGridFlag;

    bool showGrid() const { return axisFlag & showGridFlag; }
    void setShowGrid(bool value);
    double limitWidth() const { return limitWidth_; }
    double limitHeight() const { return limitHeight_; }
    // Millimetres in, logical pixels kept.
    void setLimitWidth(double mm);
    void setLimitHeight(double mm);
    const IUnit& axisUnit() const { return *axisUnit_; }
    // Keeps the address and no copy, so the unit must outlive this manager. The ticks are not
    // rebuilt here; CanvasDelegate::setAxisUnit follows up with the notice that does it.
    void setAxisUnit(const IUnit& unit) { axisUnit_ = &unit; }

    void updateAxisData(const CanvasViewBox& viewBox);
    void painting(QPainter& canvas, const PaintMeta& paintMeta) override;
    QString labelText(double sceneValue) const;

private:
    void buildTicks(std::vector<AxisData>& out, double origin, double low, double high, double scale,
                    double threshold) const;
    int kindOf(long long index, double scale) const;
    void paintXAxis(QPainter& canvas);
    void paintYAxis(QPainter& canvas);
    void paintSelectElementWidthSize(QPainter& canvas);
    void paintSelectElementHeightSize(QPainter& canvas);
    // The selection's bounds in view coordinates, if anything is selected.
    std::optional<QRectF> selectionViewBounds() const;
    const Paint& paintOf(int axisType) const;

    CanvasPaintManager* paintManager_;
    std::vector<AxisData> xAxisData_;
    std::vector<AxisData> yAxisData_;
    double limitWidth_;
    double limitHeight_;
    // Never null: it starts at mmUnit and the setter takes a reference, so axisUnit() can
    // dereference it unchecked.
    const IUnit* axisUnit_ = &mmUnit;
    Paint axisPrimaryPaint_, axisSecondaryPaint_, axisNormalPaint_, limitPaint_, highlightPaint_;
};

}  // namespace kx
