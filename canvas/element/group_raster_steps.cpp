#include "canvas/element/group_raster_steps.h"

#include <QPainter>
#include <cmath>
#include <typeinfo>

#include "foundation/paint/canvas_ex.h"
#include "foundation/util/future_ex.h"

namespace kx {

GroupRasterSteps::GroupRasterSteps(std::shared_ptr<ElementGroupPainter> group, const QRectF& bounds,
                                   double scale, const AnnotationMeta& note, SlowToDraw slow)
    : group_(std::move(group)), slow_(std::move(slow)) {
    if (!group_ || group_->children().empty()) return;
    const auto source = ElementPainter::rasterSource(bounds, scale);
    if (!source) return;
    meta_.host = note;
    // The same size and start as CanvasEx's drawImage.
    const double w = source->width() * scale;
    const double h = source->height() * scale;
    if (!(w >= 1 && h >= 1) || !std::isfinite(w) || !std::isfinite(h)) return;
    QImage image(int(w), int(h), QImage::Format_ARGB32_Premultiplied);
    if (image.isNull()) return;
    image.fill(Qt::transparent);
    canvas_ = std::make_shared<Canvas>();
    canvas_->image = std::move(image);
    canvas_->source = *source;
    canvas_->scale = scale;
    open_.push_back({group_.get(), 0, false});
}

GroupRasterSteps::~GroupRasterSteps() {
    if (canvas_) canvas_->cancel = true;
}

const QImage& GroupRasterSteps::image() const {
    static const QImage none;
    return canvas_ ? canvas_->image : none;
}

void GroupRasterSteps::Canvas::paint(const std::function<void(QPainter&)>& inside) {
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    if (scale != 1) painter.scale(scale, scale);
    const QRectF target(0, 0, source.width(), source.height());
    // A group draws its children in order and nothing of its own, so drawing them in runs under
    // the same transform gives the same pixels.
    CanvasEx::drawInRect(painter, target, source, inside);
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
    if (isBusy()) return false;
    QElapsedTimer clock;
    clock.start();
    bool stepped = false;
    // The children drawn here in this step share one painter, as in a single drawing of the group.
    canvas_->paint([&](QPainter& inner) {
        while (!open_.empty() && (!stepped || clock.elapsed() < budgetMs)) {
            Open& top = open_.back();
            if (top.next >= top.group->children().size()) {
                open_.pop_back();
                continue;
            }
            const ElementPtr& child = top.group->children()[top.next];
            const bool slow = top.slow || (slow_ && slow_(*child));
            if (const ElementGroupPainter* group = plainGroup(*child)) {
                ++top.next;
                open_.push_back({group, 0, slow});
                continue;
            }
            if (slow) {
                if (Draw draw = child->paintingOffThread(meta_)) {
                    ++top.next;
                    copied_.push_back(std::move(draw));
                    stepped = true;
                    continue;
                }
            }
            // Drawn here, after everything before it: the worker draws the copies first.
            if (!copied_.empty()) break;
            ++top.next;
            child->painting(inner, meta_);
            stepped = true;
        }
    });
    // Groups drawn to their end are closed now, so the last element ends the drawing.
    while (!open_.empty() && open_.back().next >= open_.back().group->children().size()) open_.pop_back();
    if (!copied_.empty()) startDrawing();
    return isDone();
}

void GroupRasterSteps::setWhenDrawn(QObject* context, std::function<void()> done) {
    whenDrawnContext_ = context;
    whenDrawn_ = std::move(done);
}

void GroupRasterSteps::startDrawing() {
    FutureEx::PoolTask<void> task([canvas = canvas_, draws = std::move(copied_)] {
        canvas->paint([&](QPainter& inner) {
            for (const Draw& draw : draws) {
                if (canvas->cancel) return;
                // What painting() gives each element: its own save of the painter's state.
                inner.save();
                draw(inner);
                inner.restore();
            }
        });
    });
    copied_.clear();
    if (whenDrawn_) {
        ++*awaiting_;
        // Given the future, so a drawing that threw calls back too.
        task.future().then(whenDrawnContext_,
                           [awaiting = awaiting_, done = whenDrawn_](const QFuture<void>&) {
                               --*awaiting;
                               done();
                           });
    }
    drawing_ = task.start();
}

}  // namespace kx
