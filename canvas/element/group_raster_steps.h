#pragma once

#include <QElapsedTimer>
#include <QFuture>
#include <QImage>
#include <atomic>
#include <functional>
#include <memory>
#include <vector>

#include "canvas/element/element_group_painter.h"

namespace kx {

// The picture that rasterizeWithin gives for a group, drawn a few children at a time: a large
// design takes long to draw, and the UI thread must come back to its events in between. The UI
// thread copies each child's drawing (paintingOffThread) and a worker draws the copies, so a
// child that is slow to draw holds no event; a child that only the UI thread may draw (text) is
// drawn there once the worker has drawn everything before it. The children are drawn with exactly
// the state a single drawing gives them, so the picture is the same to the bit.
class GroupRasterSteps {
public:
    GroupRasterSteps(std::shared_ptr<ElementGroupPainter> group, const QRectF& bounds, double scale,
                     const AnnotationMeta& note);
    // A drawing still running ends early on its own; its picture goes with it.
    ~GroupRasterSteps();

    // Nothing to draw: no children, or a picture too large to hold.
    bool isNull() const { return !canvas_; }
    bool isDone() const { return isNull() || (open_.empty() && copied_.empty() && !isBusy()); }
    // The worker is drawing copies: drawFor copies no more until it ends.
    bool isBusy() const { return !drawing_.isFinished(); }
    // Copies drawings until the budget is spent (at least one), hands them to the worker, and
    // draws what only the UI thread may; true once all are drawn. A plain group among them is
    // walked a child at a time too, so one large group is no single step.
    bool drawFor(qint64 budgetMs);
    // As drawn, in the premultiplied format the drawing used; rasterizeWithin's format is RGBA8888.
    // Whole once isDone.
    const QImage& image() const;

private:
    using Draw = std::function<void(QPainter&)>;
    // The picture and what stops its drawing; the worker holds it as long as it draws.
    struct Canvas {
        QImage image;
        QRectF source;
        double scale = 1;
        std::atomic_bool cancel = false;
        // Runs the draws in the painter and transform a single drawing of the group would have.
        void paint(const std::function<void(QPainter&)>& inside);
    };

    void startDrawing();

    std::shared_ptr<ElementGroupPainter> group_;
    PaintMeta meta_;
    std::shared_ptr<Canvas> canvas_;
    std::vector<Draw> copied_;
    QFuture<void> drawing_;
    // The groups being drawn, outermost first, each with its next child.
    struct Open {
        const ElementGroupPainter* group;
        size_t next;
    };
    std::vector<Open> open_;
};

}  // namespace kx
