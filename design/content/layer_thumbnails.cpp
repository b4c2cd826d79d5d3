#include "design/content/layer_thumbnails.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>

#include "canvas/element/element_group_painter.h"
#include "canvas/element/group_raster_steps.h"
#include "foundation/util/future_ex.h"

namespace kx {

namespace {

// Thumbnails drawn side by side: the rows in view fill in together, and a large group among them
// does not hold up the rest.
constexpr size_t kParallel = 4;
// The UI thread draws and copies for this long before it turns its event loop again.
constexpr qint64 kStepMs = 6;
// Thumbnails kept: a few screens of rows; the rest are drawn again when they come back.
constexpr size_t kKept = 600;

}  // namespace

struct LayerThumbnails::Job {
    quint64 id = 0;
    std::weak_ptr<ElementPainter> element;
    const ElementPainter* key = nullptr;
    quint64 generation = 0;
    std::unique_ptr<GroupRasterSteps> steps;
    // The picture is being fitted into the square on a worker.
    bool fitting = false;
};

LayerThumbnails::LayerThumbnails(QObject* parent)
    : QObject(parent), self_(std::make_shared<LayerThumbnails*>(this)) {}

LayerThumbnails::~LayerThumbnails() {
    *self_ = nullptr;
}

std::optional<QRectF> LayerThumbnails::pictureBounds(const ElementPainter* element) {
    const auto bounds = element->elementsBounds();
    if (!bounds) return std::nullopt;
    // The element's picture, with a margin: an outline drawn on the bounds lies half outside them,
    // and a picture of exactly the bounds, cut to whole pixels, loses the right and bottom sides.
    constexpr double kMargin = 2;
    return bounds->adjusted(-kMargin, -kMargin, kMargin, kMargin);
}

bool LayerThumbnails::hasPicture(ElementPainter* element) {
    const auto bounds = pictureBounds(element);
    return bounds && ElementPainter::rasterSource(*bounds, 1);
}

QImage LayerThumbnails::fitted(const QImage& picture) {
    if (picture.isNull()) return {};
    return picture.scaled(kSide, kSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

QPixmap LayerThumbnails::thumbnail(const ElementPainter* element) const {
    const auto it = entries_.find(element);
    if (it == entries_.end() || it->second.element.lock().get() != element) return {};
    return it->second.pixmap;
}

bool LayerThumbnails::isCurrent(const ElementPainter* element) const {
    const auto it = entries_.find(element);
    return it != entries_.end() && it->second.generation == generation_ &&
           it->second.element.lock().get() == element;
}

void LayerThumbnails::markStale() {
    ++generation_;
}

void LayerThumbnails::want(const ElementList& elements) {
    wanted_.clear();
    for (const ElementPtr& element : elements) {
        if (!element) continue;
        if (auto it = entries_.find(element.get()); it != entries_.end()) it->second.used = ++uses_;
        if (isCurrent(element.get())) continue;
        const bool drawing = std::any_of(jobs_.begin(), jobs_.end(), [&](const auto& job) {
            return job->key == element.get() && job->generation == generation_;
        });
        if (!drawing) wanted_.push_back(element);
    }
    startJobs();
}

void LayerThumbnails::startJobs() {
    static quint64 nextId = 0;
    while (jobs_.size() < kParallel && !wanted_.empty()) {
        const ElementPtr element = wanted_.front().lock();
        wanted_.pop_front();
        if (!element || isCurrent(element.get())) continue;
        auto job = std::make_unique<Job>();
        job->id = ++nextId;
        job->element = element;
        job->key = element.get();
        job->generation = generation_;
        if (const auto bounds = pictureBounds(element.get())) {
            // Every child that can be drawn from a copy goes to the worker: a thumbnail is not
            // worth a stall, however the canvas draws it.
            job->steps = std::make_unique<GroupRasterSteps>(ElementGroupPainter::createGroup({element}),
                                                            *bounds, 1, AnnotationMeta::elementData(),
                                                            [](const ElementPainter&) { return true; });
            // The application, which outlives the drawing, takes the call and finds this through a guard.
            job->steps->setWhenDrawn(QCoreApplication::instance(), [self = self_] {
                if (*self) (*self)->scheduleStep();
            });
        }
        jobs_.push_back(std::move(job));
    }
    if (!jobs_.empty()) scheduleStep();
}

void LayerThumbnails::scheduleStep() {
    if (stepPending_) return;
    stepPending_ = true;
    QTimer::singleShot(0, this, [this] {
        stepPending_ = false;
        step();
    });
}

void LayerThumbnails::step() {
    QElapsedTimer clock;
    clock.start();
    bool more = false;
    for (size_t i = 0; i < jobs_.size(); ++i) {
        Job& job = *jobs_[i];
        if (job.fitting) continue;
        if (job.steps && job.steps->awaitsWorker()) continue;
        if (clock.elapsed() >= kStepMs) {
            more = true;
            continue;
        }
        QImage drawn;
        if (job.steps && !job.steps->isNull()) {
            if (!job.steps->drawFor(kStepMs)) {
                more = more || !job.steps->awaitsWorker();
                continue;
            }
            drawn = job.steps->image();
        }
        job.steps.reset();
        job.fitting = true;
        // Converted and fitted as the row's plain picture is, on a worker: a large element's
        // picture takes a while to scale.
        FutureEx::PoolTask<QImage> fitting([drawn] {
            return fitted(drawn.isNull() ? drawn : drawn.convertToFormat(QImage::Format_RGBA8888));
        });
        // Given the future, not its value: a fit that threw still ends its job (an empty thumbnail),
        // or the panel would never be idle again.
        fitting.future().then(QCoreApplication::instance(),
                              [self = self_, id = job.id](QFuture<QImage> done) {
                                  LayerThumbnails* owner = *self;
                                  if (!owner) return;
                                  QImage small;
                                  try {
                                      if (done.resultCount() > 0) small = done.result();
                                  } catch (...) {
                                      small = QImage();
                                  }
                                  const auto it = std::find_if(owner->jobs_.begin(), owner->jobs_.end(),
                                                               [id](const auto& j) { return j->id == id; });
                                  if (it != owner->jobs_.end()) owner->store(**it, small);
                              });
        fitting.start();
    }
    if (more) scheduleStep();
}

void LayerThumbnails::store(Job& job, const QImage& small) {
    const ElementPainter* key = job.key;
    const quint64 id = job.id;
    const auto kept = entries_.find(key);
    // A drawing started before the element's latest change may end after the one started since:
    // it must not put the older picture back.
    const bool newerKept = kept != entries_.end() && kept->second.generation > job.generation &&
                           kept->second.element.lock().get() == key;
    if (job.element.lock().get() == key && !newerKept) {
        Entry& entry = entries_[key];
        entry.element = job.element;
        entry.pixmap = small.isNull() ? QPixmap() : QPixmap::fromImage(small);
        entry.generation = job.generation;
        entry.used = ++uses_;
    }
    std::erase_if(jobs_, [id](const auto& j) { return j->id == id; });
    trim();
    emit drawn(key);
    startJobs();
    if (isIdle()) emit becameIdle();
}

void LayerThumbnails::trim() {
    if (entries_.size() <= kKept) return;
    std::erase_if(entries_, [](const auto& item) { return item.second.element.expired(); });
    if (entries_.size() <= kKept) return;
    std::vector<quint64> uses;
    uses.reserve(entries_.size());
    for (const auto& [key, entry] : entries_) uses.push_back(entry.used);
    // The least used quarter goes, so trimming is not paid for every thumbnail.
    const size_t drop = entries_.size() - kKept * 3 / 4;
    std::nth_element(uses.begin(), uses.begin() + long(drop - 1), uses.end());
    const quint64 limit = uses[drop - 1];
    std::erase_if(entries_, [limit](const auto& item) { return item.second.used <= limit; });
}

}  // namespace kx
