/*
 * Draws one frame of the canvas and places the rulers. onUpdatePaintBounds must run after the view
 * box has its new paint bounds, since it cuts the ruler rectangles from them; paint then hands one
 * shared PaintMeta to each painter in turn. The painters are built on first use.
 */
#include "canvas/core/canvas_paint_manager.h"

#include <cmath>

#include "canvas/core/canvas_axis_manager.h"
#include "canvas/core/canvas_delegate.h"
#include "canvas/core/canvas_view_box.h"
#include "canvas/manager/canvas_element_manager.h"
#include "foundation/paint/canvas_ex.h"
#include "foundation/units/unit_num_ex.h"

namespace kx {

QString CanvasMonitorPainter::text() const {
    // Rounded to a whole percent and taken from the horizontal scale: 0.756 reads 76%.
    return QString::number(std::lround(canvasDelegate_->canvasViewBox().scaleX() * 100)) + QLatin1Char('%');
}

void CanvasMonitorPainter::painting(QPainter& canvas, const PaintMeta&) {
    const auto& axis = canvasDelegate_->canvasPaintManager().axisManager();
    const QRectF p = canvasDelegate_->canvasViewBox().paintBounds();
    // With the rulers on, the text starts 2 past the default ruler width of 20; without them, 2
    // from the edge.
    const double x = (axis.axisFlag & CanvasAxisManager::showAxis) ? 22 : 2;
    CanvasEx::withSave(canvas, [&](QPainter& c) {
        QFont font;
        font.setPixelSize(9);
        c.setFont(font);
        c.setPen(Qt::black);
        // The box ends at the bottom of the paint bounds and the text is aligned to that edge, so
        // the height of 40 is just room.
        c.drawText(QRectF(x, p.bottom() - 40, 200, 40), Qt::AlignLeft | Qt::AlignBottom, text());
    });
}

QPointF CanvasContentManager::canvasCenter() const {
    const double side = UnitNumEx::toDpFromMm(100);
    return QPointF(side / 2, side / 2);
}

CanvasPaintManager::CanvasPaintManager(CanvasDelegate* canvasDelegate) : canvasDelegate_(canvasDelegate) {}

CanvasPaintManager::~CanvasPaintManager() = default;

CanvasAxisManager& CanvasPaintManager::axisManager() {
    if (!axisManager_) axisManager_ = std::make_unique<CanvasAxisManager>(this);
    return *axisManager_;
}

CanvasContentManager& CanvasPaintManager::contentManager() {
    if (!contentManager_) contentManager_ = std::make_unique<CanvasContentManager>();
    return *contentManager_;
}

CanvasMonitorPainter& CanvasPaintManager::monitorPainter() {
    if (!monitorPainter_) monitorPainter_ = std::make_unique<CanvasMonitorPainter>(canvasDelegate_);
    return *monitorPainter_;
}

void CanvasPaintManager::onUpdatePaintBounds() {
    const QRectF p = canvasDelegate_->canvasViewBox().paintBounds();
    const CanvasStyle& s = canvasDelegate_->canvasStyle();
    // Each ruler starts where the other ends, which leaves the corner to neither. Bounds of 800 x
    // 600 from the origin with sizes of 20 give x from (20, 0) to (800, 20) and y from (0, 20) to
    // (20, 600).
    axisManager().xAxisBounds =
        QRectF(QPointF(p.left() + s.yAxisWidth, p.top()), QPointF(p.right(), p.top() + s.xAxisHeight));
    axisManager().yAxisBounds =
        QRectF(QPointF(p.left(), p.top() + s.xAxisHeight), QPointF(p.left() + s.yAxisWidth, p.bottom()));
}

void CanvasPaintManager::paint(QPainter& canvas, const QPointF& offset, const QRegion& dirty) {
    CanvasEx::withOffset(canvas, offset, [&](QPainter& c) {
        const CanvasViewBox& viewBox = canvasDelegate_->canvasViewBox();
        PaintMeta meta;
        meta.host = static_cast<QObject*>(canvasDelegate_);
        meta.originMatrix = viewBox.originMatrix();
        meta.canvasMatrix = viewBox.canvasMatrix();
        // Later painters cover earlier ones, so the read-out stays visible above the elements.
        axisManager().painting(c, meta);
        // The region comes in host coordinates while the painter is already shifted, so the offset
        // is taken off: with an offset of 10, a dirty edge at 110 becomes 100. An empty region
        // stays empty and still means everything.
        canvasDelegate_->canvasElementManager().paintElements(c, meta, dirty.translated(-offset.toPoint()));
        monitorPainter().painting(c, meta);
    });
}

}  // namespace kx
