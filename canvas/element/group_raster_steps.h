#pragma once

#include <QElapsedTimer>
#include <QFuture>
#include <QImage>
#include <QObject>
#include <atomic>
#include <functional>
#include <memory>
#include <vector>

#include "canvas/element/element_group_painter.h"

namespace kx {

// The picture that rasterizeWithin gives for a group, drawn a few children at a time: a large
// design takes long to draw, and the UI thread must come back to its events in between. Children
// cheap to draw are drawn on the UI thread; of a child slow to draw (and of every member of a slow
// group) the UI thread copies the drawing (paintingOffThread) and a worker draws the copy, so it
// holds no event. A child drawn on the UI thread after copies waits until the worker has drawn them.
// The children are drawn with exactly the state a single drawing gives them, so the picture is the
// same to the bit.
class GroupRasterSteps {
public:
    // Whether a child is slow to draw; without it every child is drawn on the UI thread.
    using SlowToDraw = std::function<bool(const ElementPainter&)>;

    GroupRasterSteps(std::shared_ptr<ElementGroupPainter> group, const QRectF& bounds, double scale,
                     const AnnotationMeta& note, SlowToDraw slow = {});
    // A drawing still running ends early on its own; its picture goes with it.
    ~GroupRasterSteps();

    // Nothing to draw: no children, or a picture too large to hold.
    bool isNull() const { return !canvas_; }
    bool isDone() const { return isNull() || (open_.empty() && copied_.empty() && !isBusy()); }
    // The worker is drawing copies: drawFor draws no more until it ends.
    bool isBusy() const { return !drawing_.isFinished(); }
    // What the worker draws now; finished when it is not drawing.
    QFuture<void> drawing() const { return drawing_; }
    // Called on `context`'s thread once each drawing handed to the worker has ended, attached before
    // the worker starts; a caller waits for it rather than asking isBusy again and again. The
    // context outlives the drawings.
    void setWhenDrawn(QObject* context, std::function<void()> done);
    // A drawing was handed to the worker whose whenDrawn call has not come yet.
    bool awaitsWorker() const { return *awaiting_ > 0; }
    // Draws children until the budget is spent (at least one), hands the copies of slow ones to
    // the worker; true once all are drawn. A plain group among them is walked a child at a time
    // too, so one large group is no single step.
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
    SlowToDraw slow_;
    std::shared_ptr<Canvas> canvas_;
    std::vector<Draw> copied_;
    QFuture<void> drawing_;
    QObject* whenDrawnContext_ = nullptr;
    std::function<void()> whenDrawn_;
    // Counted on the context's thread; the calls may outlive the steps.
    std::shared_ptr<int> awaiting_ = std::make_shared<int>(0);
    // The groups being drawn, outermost first, each with its next child; a slow group's members all
    // go to the worker.
    struct Open {
        const ElementGroupPainter* group;
        size_t next;
        bool slow;
    };
    std::vector<Open> open_;
};

}  // namespace kx
