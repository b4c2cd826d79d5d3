#pragma once

#include <QElapsedTimer>
#include <QImage>
#include <memory>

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
    bool isDone() const { return isNull() || next_ >= group_->children().size(); }
    // Draws children until the budget is spent (at least one); true once all are drawn.
    bool drawFor(qint64 budgetMs);
    // As drawn, in the premultiplied format the drawing used; rasterizeWithin's format is RGBA8888.
    const QImage& image() const { return image_; }

private:
    std::shared_ptr<ElementGroupPainter> group_;
    QRectF source_;
    double scale_ = 1;
    PaintMeta meta_;
    QImage image_;
    size_t next_ = 0;
};

}  // namespace kx
