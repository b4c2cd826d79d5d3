#pragma once

#include <QPainter>
#include <memory>

#include "canvas/element/element_painter.h"

namespace kx {

class CanvasAxisManager;
class CanvasDelegate;

// The zoom read-out in the corner of the canvas.
class CanvasMonitorPainter : public IPainter {
public:
    explicit CanvasMonitorPainter(CanvasDelegate* canvasDelegate) : canvasDelegate_(canvasDelegate) {}
    void painting(QPainter& canvas, const PaintMeta& paintMeta) override;
    QString text() const;

private:
    CanvasDelegate* canvasDelegate_;
};

// Answers where the middle of the work area lies; it draws nothing.
class CanvasContentManager : public IPainter {
public:
    void painting(QPainter&, const PaintMeta&) override {}
    // The centre of a 100 mm square from the scene origin, fixed whatever the limit box.
    QPointF canvasCenter() const;
};

// Paints the canvas in its order: chrome, elements with the selection, the read-out.
class CanvasPaintManager {
public:
    explicit CanvasPaintManager(CanvasDelegate* canvasDelegate);
    ~CanvasPaintManager();

    CanvasDelegate* canvasDelegate() const { return canvasDelegate_; }
    CanvasAxisManager& axisManager();
    CanvasContentManager& contentManager();
    CanvasMonitorPainter& monitorPainter();

    void onUpdatePaintBounds();
    void paint(QPainter& canvas, const QPointF& offset, const QRegion& dirty = {});

private:
    CanvasDelegate* canvasDelegate_;
    std::unique_ptr<CanvasAxisManager> axisManager_;
    std::unique_ptr<CanvasContentManager> contentManager_;
    std::unique_ptr<CanvasMonitorPainter> monitorPainter_;
};

}  // namespace kx
