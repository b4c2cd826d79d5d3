#include "canvas/element/group_raster_steps.h"

#include <QPainter>
#include <cmath>
#include <typeinfo>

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
    open_.push_back({group_.get(), 0});
}

namespace {

// A group of this very class draws its children in order and nothing of its own, so its children
// may be drawn one by one instead; a subclass may draw more and is drawn whole.
const ElementGroupPainter* plainGroup(const ElementPainter& element) {
    return typeid(element) == typeid(ElementGroupPainter) ? static_cast<const ElementGroupPainter*>(&element)
                                                          : nullptr;
}

}  // namespace

bool GroupRasterSteps::drawFor(qint64 budgetMs) {
    if (isDone()) return true;
    QElapsedTimer clock;
    clock.start();
    QPainter painter(&image_);
    painter.setRenderHint(QPainter::Antialiasing);
    if (scale_ != 1) painter.scale(scale_, scale_);
    const QRectF target(0, 0, source_.width(), source_.height());
    // A group draws its children in order and nothing of its own, so drawing them in runs under
    // the same transform gives the same pixels.
    CanvasEx::drawInRect(painter, target, source_, [&](QPainter& inner) {
        bool drew = false;
        while (!open_.empty() && (!drew || clock.elapsed() < budgetMs)) {
            Open& top = open_.back();
            if (top.next >= top.group->children().size()) {
                open_.pop_back();
                continue;
            }
            const ElementPtr& child = top.group->children()[top.next++];
            if (const ElementGroupPainter* group = plainGroup(*child)) {
                open_.push_back({group, 0});
                continue;
            }
            child->painting(inner, meta_);
            drew = true;
        }
        // Groups drawn to their end are closed now, so the last element ends the drawing.
        while (!open_.empty() && open_.back().next >= open_.back().group->children().size()) open_.pop_back();
    });
    return isDone();
}

}  // namespace kx
