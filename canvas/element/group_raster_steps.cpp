#include "canvas/element/group_raster_steps.h"

#include <QPainter>
#include <cmath>

#include "foundation/paint/canvas_ex.h"

namespace kx {

GroupRasterSteps::GroupRasterSteps(std::shared_ptr<ElementGroupPainter> group, const QRectF& bounds,
                                   double scale, const AnnotationMeta& note)
    : group_(std::move(group)), scale_(scale) {
    if (!group_ || group_->children().empty()) return;
    const auto source = ElementPainter::rasterSource(bounds, scale);
    if (!source) return;
    source_ = *source;
    meta_.host = note;
    // The same size and start as CanvasEx's drawImage.
    const double w = source_.width() * scale;
    const double h = source_.height() * scale;
    if (!(w >= 1 && h >= 1) || !std::isfinite(w) || !std::isfinite(h)) return;
    image_ = QImage(int(w), int(h), QImage::Format_ARGB32_Premultiplied);
    image_.fill(Qt::transparent);
}

bool GroupRasterSteps::drawFor(qint64 budgetMs) {
    if (isDone()) return true;
    QElapsedTimer clock;
    clock.start();
    const ElementList& children = group_->children();
    QPainter painter(&image_);
    painter.setRenderHint(QPainter::Antialiasing);
    if (scale_ != 1) painter.scale(scale_, scale_);
    const QRectF target(0, 0, source_.width(), source_.height());
    // A group draws its children in order and nothing of its own, so drawing them in runs under
    // the same transform gives the same pixels.
    CanvasEx::drawInRect(painter, target, source_, [&](QPainter& inner) {
        do {
            children[next_++]->painting(inner, meta_);
        } while (next_ < children.size() && clock.elapsed() < budgetMs);
    });
    return isDone();
}

}  // namespace kx
