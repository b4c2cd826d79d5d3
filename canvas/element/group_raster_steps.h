#pragma once

#include <QElapsedTimer>
#include <QImage>
#include <memory>
#include <vector>

#include "canvas/element/element_group_painter.h"

namespace kx {

// The picture that rasterizeWithin gives for a group, drawn a few children at a time: a large
// design takes long to draw, and the UI thread must come back to its events in between. The
// children are drawn with exactly the state a single drawing gives them, so the picture is the same
// to the bit.
class GroupRasterSteps {
public:
    GroupRasterSteps(std::shared_ptr<ElementGroupPainter> group, const QRectF& bounds, double scale,
                     const AnnotationMeta& note);

    // Nothing to draw: no children, or a picture too large to hold.
    bool isNull() const { return image_.isNull(); }
    bool isDone() const { return isNull() || open_.empty(); }
    // Draws elements until the budget is spent (at least one); true once all are drawn. A plain
    // group among them is drawn a child at a time too, so one large group is no single step.
    bool drawFor(qint64 budgetMs);
    // As drawn, in the premultiplied format the drawing used; rasterizeWithin's format is RGBA8888.
    const QImage& image() const { return image_; }

private:
    std::shared_ptr<ElementGroupPainter> group_;
    QRectF source_;
    double scale_ = 1;
    PaintMeta meta_;
    QImage image_;
    // The groups being drawn, outermost first, each with its next child.
    struct Open {
        const ElementGroupPainter* group;
        size_t next;
    };
    std::vector<Open> open_;
};

}  // namespace kx
