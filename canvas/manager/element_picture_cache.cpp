#include "canvas/manager/element_picture_cache.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPaintDevice>
#include <QPainter>
#include <QPointer>
#include <QWidget>
#include <algorithm>
#include <cmath>
#include <limits>

#include "canvas/core/canvas_delegate.h"
#include "canvas/core/canvas_view_box.h"
#include "canvas/element/element_group_painter.h"
#include "foundation/util/future_ex.h"

namespace kx {

namespace {

// Each side of the visible canvas grows by this share of it: a pan within the margin needs no new
// picture.
constexpr double marginShare = 0.25;
// The UI thread copies drawings for this long before it turns its event loop again.
constexpr qint64 collectSliceMs = 8;
// A view or an element unchanged for this long is at rest; a zoom animation or a drag asks for a new
// picture on every frame.
constexpr int restMs = 60;
// All pictures together hold at most this many times the device pixels of the grown view.
constexpr double budgetShare = 2;
// A drawing that takes this long holds the window for a good part of a frame: drawn from a picture.
constexpr qint64 slowNsecs = 8'000'000;
// Drawn as it is again only when its drawing takes well under that, so it does not swap on every
// timing near the line.
constexpr qint64 cheapNsecs = 3'000'000;
// Around each changed member's places, in view pixels: the reach of an antialiased stroke.
constexpr double holePad = 8;

using Draws = std::vector<std::function<void(QPainter&)>>;

QTransform sceneToView(const PaintMeta& meta) {
    QTransform t;
    if (meta.canvasMatrix) t = meta.canvasMatrix->toTransform();
    if (meta.originMatrix) t *= meta.originMatrix->toTransform();
    return t;
}

bool isZero(double v) {
    return std::abs(v) < 1e-9;
}

// Whether the mapping only moves by whole device pixels: the picture then shows exactly as drawn.
std::optional<QPointF> wholePixelMove(const QTransform& m, double dpr) {
    if (!isZero(m.m11() - 1) || !isZero(m.m22() - 1) || !isZero(m.m12()) || !isZero(m.m21()) ||
        !isZero(m.m13()) || !isZero(m.m23()) || !isZero(m.m33() - 1)) {
        return std::nullopt;
    }
    const double dx = m.dx() * dpr;
    const double dy = m.dy() * dpr;
    if (std::abs(dx - std::round(dx)) > 1e-3 || std::abs(dy - std::round(dy)) > 1e-3) return std::nullopt;
    return QPointF(std::round(dx) / dpr, std::round(dy) / dpr);
}

// Thin strokes off the axes can take many times longer to draw than along them.
bool isTurned(const ElementPainter& element) {
    const auto& property = element.paintProperty();
    if (!property) return false;
    const QTransform m = property->operateMatrix().toTransform();
    return !isZero(m.m12()) || !isZero(m.m21());
}

struct Drawn {
    QImage image;
    qint64 nsecs = 0;
};

Drawn drawPicture(const Draws& draws, const QTransform& toView, const QRectF& rect, double dpr,
                  const std::atomic_bool& cancel) {
    QElapsedTimer clock;
    clock.start();
    QImage image(qRound(rect.width() * dpr), qRound(rect.height() * dpr),
                 QImage::Format_ARGB32_Premultiplied);
    if (image.isNull()) return {};
    image.setDevicePixelRatio(dpr);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.translate(-rect.left(), -rect.top());
    painter.setTransform(toView, true);
    for (const auto& draw : draws) {
        if (cancel) return {};
        painter.save();
        draw(painter);
        painter.restore();
    }
    painter.end();
    return {std::move(image), clock.nsecsElapsed()};
}

}  // namespace

ElementPictureCache::ElementPictureCache(CanvasDelegate* canvasDelegate) : canvasDelegate_(canvasDelegate) {
    startTimer_.setSingleShot(true);
    connect(&startTimer_, &QTimer::timeout, this, &ElementPictureCache::startWanted);
}

ElementPictureCache::~ElementPictureCache() {
    // Running drawings end early; their results find no one.
    for (auto& [key, entry] : entries_) {
        if (entry.cancel) *entry.cancel = true;
    }
}

void ElementPictureCache::setCostlyPaintCost(qint64 cost) {
    costlyPaintCost_ = cost;
}

bool ElementPictureCache::sameTarget(const Target& a, const Target& b) {
    return a.sceneToView == b.sceneToView && a.rect == b.rect && a.dpr == b.dpr;
}

ElementPictureCache::Entry* ElementPictureCache::entryFor(const ElementPtr& element) {
    auto [it, inserted] = entries_.try_emplace(element.get());
    Entry& entry = it->second;
    if (!inserted && entry.element.lock() != element) {
        // Another element at the address of one that is gone.
        forgetMembers(element.get(), entry);
        if (entry.cancel) *entry.cancel = true;
        entry = Entry{};
        inserted = true;
    }
    if (inserted) {
        // Back on the canvas before the next frame: its members are heard of through this entry now.
        for (size_t i = 0; i < bequests_.size(); ++i) {
            if (bequests_[i].key == element.get()) takeBequest(i--);
        }
        entry.element = element;
        entry.serial = ++serials_;
        addOwner(element.get(), element.get());
    }
    return &entry;
}

bool ElementPictureCache::drawnAsItIs(Entry& entry, const ElementPainter& element) {
    if (entry.uncacheableVersion == entry.version) return true;
    // A change of a group that still holds its text leaves it as uncacheable as before: walking its
    // members again would only find the text again, and the frames meanwhile would show nothing.
    const ElementPtr blocker = entry.blocker.lock();
    if (blocker && element.containsElement(blocker.get())) {
        entry.uncacheableVersion = entry.version;
        return true;
    }
    entry.blocker.reset();
    return false;
}

ElementPictureCache::Timing& ElementPictureCache::timingFor(const ElementPtr& element) {
    auto [it, inserted] = timings_.try_emplace(element.get());
    if (inserted || it->second.element.lock() != element) {
        it->second = Timing{};
        it->second.element = element;
    }
    return it->second;
}

void ElementPictureCache::timed(const ElementPtr& element, qint64 nsecs, bool turned) {
    Timing& timing = timingFor(element);
    timing.nsecs = nsecs;
    timing.turned = turned;
    if (nsecs >= slowNsecs) {
        timing.costly = true;
    } else if (nsecs < cheapNsecs) {
        timing.costly = false;
    }
}

bool ElementPictureCache::isCostly(const ElementPtr& element) {
    if (costlyPaintCost_ == std::numeric_limits<qint64>::max()) return false;
    const qint64 cost = element->paintCost();
    if (cost >= costlyPaintCost_) return true;
    if (cost < timedPaintCost) return false;
    const Timing& timing = timingFor(element);
    if (!timing.nsecs) return true;
    // Turned off the axes since it was timed, an element not far from slow may now take seconds:
    // its next drawing is timed off the UI thread.
    if (!timing.turned && isTurned(*element) && *timing.nsecs >= slowNsecs / 4) return true;
    return timing.costly;
}

bool ElementPictureCache::isSlowToDraw(const ElementPainter& element) const {
    const qint64 cost = element.paintCost();
    if (cost >= costlyPaintCost_) return true;
    if (cost < timedPaintCost) return false;
    const auto it = timings_.find(&element);
    if (it == timings_.end() || it->second.element.lock().get() != &element || !it->second.nsecs) return true;
    const Timing& timing = it->second;
    // As isCostly: turned since it was timed, one not far from slow may now take seconds.
    if (!timing.turned && isTurned(element) && *timing.nsecs >= slowNsecs / 4) return true;
    return *timing.nsecs >= slowNsecs;
}

void ElementPictureCache::drop(const ElementPainter* key) {
    const auto it = entries_.find(key);
    if (it == entries_.end()) return;
    if (it->second.cancel) *it->second.cancel = true;
    forgetMembers(it->first, it->second);
    removeOwner(it->first, it->first);
    entries_.erase(it);
}

bool ElementPictureCache::paint(QPainter& canvas, const ElementPtr& element, const PaintMeta& paintMeta) {
    // Most elements of a large design are small: one look at their cost, every frame.
    if (costlyPaintCost_ == std::numeric_limits<qint64>::max()) return false;
    if (const qint64 cost = element->paintCost(); cost < timedPaintCost && cost < costlyPaintCost_)
        return false;
    if (!isCostly(element)) {
        // Cheap as timed: drawn as it is, and timed again.
        drop(element.get());
        QElapsedTimer clock;
        clock.start();
        element->painting(canvas, paintMeta);
        timed(element, clock.nsecsElapsed(), isTurned(*element));
        // Found slow: its picture is made now, or the canvas would rest with it drawn as it is.
        if (isCostly(element) && canvas.transform().type() <= QTransform::TxTranslate && canvas.device()) {
            Entry& entry = *entryFor(element);
            const View view = viewOf(canvas, *element, paintMeta);
            budget_ = view.budget;
            entry.paintedInFrame = frame_;
            entry.sharpAtLastPaint = false;
            if (fits(element.get(), view.pixels)) request(entry, view.target);
        }
        return true;
    }
    const QTransform base = canvas.transform();
    if (base.type() > QTransform::TxTranslate || !canvas.device()) return false;
    Entry& entry = *entryFor(element);
    if (drawnAsItIs(entry, *element)) return false;
    const View view = viewOf(canvas, *element, paintMeta);
    budget_ = view.budget;
    // Beyond the budget an element without a picture is drawn as it was before pictures existed.
    if (!entry.shown && !fits(element.get(), view.pixels)) {
        entry.wanted.reset();
        return false;
    }

    notePainted(entry, entry.shown && showPicture(canvas, entry, *element, view), view);
    return true;
}

void ElementPictureCache::notePainted(Entry& entry, bool sharp, const View& view) {
    entry.sharpAtLastPaint = sharp;
    entry.paintedInFrame = frame_;
    if (sharp) {
        // A picture asked for during an animation is no longer needed.
        entry.wanted.reset();
    } else {
        request(entry, view.target);
    }
}

ElementPictureCache::RunPainted ElementPictureCache::paintRun(QPainter& canvas, const ElementPtr& run,
                                                              const PaintMeta& paintMeta, RunHoles& holes) {
    holes = RunHoles{};
    if (costlyPaintCost_ == std::numeric_limits<qint64>::max()) return RunPainted::no;
    if (const qint64 cost = run->paintCost(); cost < timedPaintCost && cost < costlyPaintCost_)
        return RunPainted::no;
    if (!isCostly(run)) {
        drop(run.get());
        return RunPainted::no;
    }
    if (canvas.transform().type() > QTransform::TxTranslate || !canvas.device()) return RunPainted::no;
    Entry& entry = *entryFor(run);
    entry.run = true;
    if (drawnAsItIs(entry, *run)) return RunPainted::no;
    const View view = viewOf(canvas, *run, paintMeta);
    budget_ = view.budget;
    if (!entry.shown && !fits(run.get(), view.pixels)) {
        entry.wanted.reset();
        return RunPainted::no;
    }
    if (!entry.shown) {
        notePainted(entry, false, view);
        return RunPainted::awaiting;
    }
    if (entry.shown->version == entry.version) {
        notePainted(entry, showPicture(canvas, entry, *run, view), view);
        return RunPainted::whole;
    }
    const Repair& repair = repairOf(entry);
    if (!repair.usable) {
        notePainted(entry, false, view);
        return RunPainted::awaiting;
    }
    if (repair.drawnFrom) {
        showPicture(canvas, entry, *run, view);
        notePainted(entry, false, view);
        // Only the last addition can be copies another run shows: after more, the members are drawn.
        const Entry* shownBy = *repair.drawnFrom == entry.appended.back().from ? appendedShownBy(entry) : nullptr;
        const ElementPtr other = shownBy ? shownBy->element.lock() : nullptr;
        if (!other) {
            holes.drawnFrom = repair.drawnFrom;
            return RunPainted::withHoles;
        }
        showPicture(canvas, *shownBy, *other, viewOf(canvas, *other, paintMeta));
        return RunPainted::whole;
    }
    if (repair.shift || repair.mapped) {
        showPicture(
            canvas, entry, *run, view,
            repair.shift ? QTransform::fromTranslate(repair.shift->x(), repair.shift->y()) : *repair.mapped);
        notePainted(entry, false, view);
        return RunPainted::whole;
    }
    const QTransform& toView = view.target.sceneToView;
    const QTransform toScene = toView.inverted();
    for (const QRectF& place : repair.holes) {
        const QRectF inView = toView.mapRect(place).adjusted(-holePad, -holePad, holePad, holePad);
        holes.view += inView.toAlignedRect();
        holes.scene.push_back(toScene.mapRect(QRectF(inView.toAlignedRect())));
    }
    canvas.save();
    canvas.setClipRegion(QRegion(view.target.rect.toAlignedRect()) - holes.view, Qt::IntersectClip);
    showPicture(canvas, entry, *run, view);
    canvas.restore();
    notePainted(entry, false, view);
    return RunPainted::withHoles;
}

bool ElementPictureCache::showPicture(QPainter& canvas, const Entry& entry, const ElementPainter& element,
                                      const View& view, const std::optional<QTransform>& sceneChange) {
    const double dpr = view.target.dpr;
    const QTransform& toView = view.target.sceneToView;
    const Picture& picture = *entry.shown;
    // The picture's view to the scene at its making, the element's change since, the scene to
    // today's view.
    QTransform move = picture.target.sceneToView.inverted();
    const auto& property = element.paintProperty();
    if (picture.operate && property)
        move *= picture.operate->inverted() * property->operateMatrix().toTransform();
    if (sceneChange) move *= *sceneChange;
    move *= toView;
    const auto whole = wholePixelMove(move, dpr);
    const bool sharp =
        picture.version == entry.version && picture.target.dpr == dpr && whole &&
        (view.needed.isEmpty() ||
         picture.target.rect.translated(*whole).adjusted(-0.5, -0.5, 0.5, 0.5).contains(view.needed));
    canvas.save();
    canvas.setCompositionMode(QPainter::CompositionMode_SourceOver);
    canvas.setOpacity(1);
    if (whole) {
        canvas.drawImage(picture.target.rect.topLeft() + *whole, picture.image);
    } else {
        canvas.setTransform(move, true);
        canvas.setRenderHint(QPainter::SmoothPixmapTransform);
        canvas.drawImage(picture.target.rect, picture.image);
    }
    canvas.restore();
    return sharp;
}

ElementPictureCache::View ElementPictureCache::viewOf(const QPainter& canvas, const ElementPainter& element,
                                                      const PaintMeta& paintMeta) const {
    const QTransform base = canvas.transform();
    const double dpr = canvas.device()->devicePixelRatioF();
    const QTransform toView = sceneToView(paintMeta);
    const QRectF visible = canvasDelegate_->canvasViewBox().canvasBounds();
    const double mx = visible.width() * marginShare;
    const double my = visible.height() * marginShare;
    const QRectF grown = visible.adjusted(-mx, -my, mx, my);
    // On whole pixels of the device, so that the picture shows without resampling. The picture is
    // cut to the element's part once its members' bounds are known (cutToDrawing).
    const QPointF shift(base.dx(), base.dy());
    const QRect device =
        QRectF((grown.topLeft() + shift) * dpr, (grown.bottomRight() + shift) * dpr).toAlignedRect();
    View view;
    view.target =
        Target{toView, QRectF(QPointF(device.topLeft()) / dpr - shift, QSizeF(device.size()) / dpr), dpr};
    const auto bounds = element.elementsBounds();
    const QRectF drawn = bounds ? toView.mapRect(*bounds).adjusted(-8, -8, 8, 8) : QRectF();
    view.needed = drawn.intersected(visible);
    view.pixels = pixels(cutToDrawing(view.target, bounds));
    view.budget = qint64(budgetShare * grown.width() * dpr * grown.height() * dpr);
    return view;
}

ElementPictureCache::Target ElementPictureCache::cutToDrawing(const Target& target,
                                                              const std::optional<QRectF>& bounds) {
    if (!bounds) return target;
    // Grown by the reach of an antialiased stroke; on whole device pixels from the target's corner,
    // which lies on one.
    const QRectF drawn = target.sceneToView.mapRect(*bounds).adjusted(-8, -8, 8, 8).intersected(target.rect);
    if (drawn.isEmpty()) return target;
    const double d = target.dpr;
    const QPointF origin = target.rect.topLeft();
    const QPointF from(std::floor((drawn.left() - origin.x()) * d),
                       std::floor((drawn.top() - origin.y()) * d));
    const QPointF to(std::ceil((drawn.right() - origin.x()) * d),
                     std::ceil((drawn.bottom() - origin.y()) * d));
    return Target{target.sceneToView, QRectF(origin + from / d, origin + to / d), d};
}

qint64 ElementPictureCache::pixels(const QImage& image) {
    return qint64(image.width()) * image.height();
}

qint64 ElementPictureCache::pixels(const Target& target) {
    return qint64(std::ceil(target.rect.width() * target.dpr)) *
           qint64(std::ceil(target.rect.height() * target.dpr));
}

qint64 ElementPictureCache::heldPixels() const {
    qint64 held = 0;
    for (const auto& [key, entry] : entries_) {
        if (entry.shown) held += pixels(entry.shown->image);
    }
    return held;
}

bool ElementPictureCache::fits(const ElementPainter* key, qint64 wanted) const {
    // What the elements shown in this frame or the last hold stays; the rest gives way.
    qint64 held = wanted;
    for (const auto& [other, entry] : entries_) {
        if (other == key || entry.paintedInFrame + 1 < frame_) continue;
        if (entry.shown) held += pixels(entry.shown->image);
    }
    return held <= budget_;
}

void ElementPictureCache::trim(const ElementPainter* keep) {
    qint64 held = 0;
    std::vector<std::pair<quint64, const ElementPainter*>> shown;
    for (const auto& [key, entry] : entries_) {
        if (!entry.shown) continue;
        held += pixels(entry.shown->image);
        if (key != keep) shown.emplace_back(entry.paintedInFrame, key);
    }
    // The least recently shown give way first.
    std::sort(shown.begin(), shown.end());
    for (const auto& [frame, key] : shown) {
        if (held <= budget_) break;
        Entry& entry = entries_.at(key);
        held -= pixels(entry.shown->image);
        entry.shown.reset();
        entry.sharpAtLastPaint = false;
    }
}

void ElementPictureCache::request(Entry& entry, const Target& target) {
    const bool changed =
        !entry.wanted || !sameTarget(*entry.wanted, target) || entry.wantedVersion != entry.version;
    entry.wanted = target;
    entry.wantedVersion = entry.version;
    // The first picture as soon as possible; later ones once the view and the element rest.
    if (changed) {
        startTimer_.start(entry.shown ? restMs : 0);
    } else if (entry.phase == Phase::idle && !startTimer_.isActive()) {
        startTimer_.start(restMs);
    }
}

void ElementPictureCache::startWanted() {
    std::vector<const ElementPainter*> keys;
    for (const auto& [key, entry] : entries_) keys.push_back(key);
    for (const ElementPainter* key : keys) {
        const auto it = entries_.find(key);
        if (it == entries_.end()) continue;
        Entry& entry = it->second;
        if (!entry.wanted) continue;
        if (const ElementPtr element = entry.element.lock(); !element || drawnAsItIs(entry, *element))
            continue;
        if (entry.phase == Phase::idle) {
            startJob(key, entry);
        } else if (entry.jobVersion != entry.version && entry.cancel) {
            // What it draws is out of date; its end asks again.
            *entry.cancel = true;
        }
    }
}

void ElementPictureCache::startJob(const ElementPainter* key, Entry& entry) {
    const ElementPtr element = entry.element.lock();
    if (!element || !entry.wanted) return;
    CanvasViewBox& viewBox = canvasDelegate_->canvasViewBox();
    entry.phase = Phase::collecting;
    entry.jobVersion = entry.version;
    entry.jobOperate.reset();
    // A run's picture stays where its members were: it is shown for that state only.
    if (const auto& property = element->paintProperty(); property && !entry.run)
        entry.jobOperate = property->operateMatrix().toTransform();
    entry.jobMeta = PaintMeta{};
    entry.jobMeta.host = static_cast<QObject*>(canvasDelegate_);
    entry.jobMeta.originMatrix = viewBox.originMatrix();
    entry.jobMeta.canvasMatrix = viewBox.canvasMatrix();
    // A group draws its members in order and nothing of its own.
    entry.leaves = element->getSingleElementList();
    listMembers(key, entry, element);
    // A member moved on its own leaves its group's bounds behind: the members' bounds count too.
    entry.jobBounds = element->elementsBounds();
    entry.jobMemberBounds.reset();
    if (entry.run || entry.leaves.size() > 1) {
        // Where they lie as drawn, so that a later change of a few of them can be left out of the picture.
        entry.jobMemberBounds = std::make_shared<MemberBounds>();
        entry.jobMemberBounds->reserve(entry.members.size());
        for (const auto& group : element->getGroupPainterList()) {
            if (group.get() == key) continue;
            if (const auto b = group->elementsBounds()) entry.jobMemberBounds->emplace_back(group.get(), *b);
        }
    }
    entry.draws = std::make_shared<Draws>();
    entry.draws->reserve(entry.leaves.size());
    entry.next = 0;
    collect(key, entry.serial);
}

void ElementPictureCache::collect(const ElementPainter* key, quint64 serial) {
    const auto it = entries_.find(key);
    if (it == entries_.end() || it->second.serial != serial || it->second.phase != Phase::collecting) return;
    Entry& entry = it->second;
    if (entry.jobVersion != entry.version) {
        // Changed while its drawings were copied: start over from the element as it is now.
        entry.phase = Phase::idle;
        entry.leaves.clear();
        entry.draws.reset();
        startJob(key, entry);
        return;
    }
    QElapsedTimer clock;
    clock.start();
    while (entry.next < entry.leaves.size()) {
        auto draw = entry.leaves[entry.next]->paintingOffThread(entry.jobMeta);
        if (!draw) {
            // A member draws what only the UI thread may (text): the element is drawn as it is.
            entry.uncacheableVersion = entry.version;
            entry.blocker = entry.leaves[entry.next];
            entry.phase = Phase::idle;
            entry.leaves.clear();
            entry.draws.reset();
            entry.shown.reset();
            repaint();
            return;
        }
        entry.draws->push_back(std::move(draw));
        if (const auto b = entry.leaves[entry.next]->elementsBounds()) {
            entry.jobBounds = entry.jobBounds ? entry.jobBounds->united(*b) : *b;
            if (entry.jobMemberBounds)
                entry.jobMemberBounds->emplace_back(entry.leaves[entry.next].get(), *b);
        }
        ++entry.next;
        if (clock.elapsed() >= collectSliceMs) break;
    }
    if (entry.next < entry.leaves.size()) {
        QTimer::singleShot(0, this, [this, key, serial] { collect(key, serial); });
        return;
    }
    entry.leaves.clear();
    entry.phase = Phase::drawing;
    // The view may have moved while the drawings were copied; they are in scene units.
    const Target target = cutToDrawing(*entry.wanted, entry.jobBounds);
    const quint64 version = entry.jobVersion;
    const std::optional<QTransform> operate = entry.jobOperate;
    auto draws = std::move(entry.draws);
    auto memberBounds = std::move(entry.jobMemberBounds);
    auto cancel = std::make_shared<std::atomic_bool>(false);
    entry.cancel = cancel;
    entry.jobTarget = target;
    // The cache may go with its canvas before the drawing ends; the application, which outlives
    // the future, takes the picture and finds the cache through a guard.
    FutureEx::PoolTask drawing([draws, memberBounds, cancel, target] {
        if (memberBounds) {
            std::sort(memberBounds->begin(), memberBounds->end(),
                      [](const auto& a, const auto& b) { return a.first < b.first; });
        }
        return drawPicture(*draws, target.sceneToView, target.rect, target.dpr, *cancel);
    });
    drawing.future().then(QCoreApplication::instance(),
                          [self = QPointer<ElementPictureCache>(this), key, serial, version, target, operate,
                           cancel, memberBounds](Drawn drawn) {
                              if (self)
                                  self->finish(key, serial, version, target, operate, *cancel,
                                               std::move(drawn.image), drawn.nsecs, memberBounds);
                          });
    drawing.start();
}

void ElementPictureCache::finish(const ElementPainter* key, quint64 serial, quint64 version,
                                 const Target& target, const std::optional<QTransform>& operate,
                                 bool cancelled, QImage image, qint64 nsecs,
                                 std::shared_ptr<const MemberBounds> memberBounds) {
    const auto it = entries_.find(key);
    if (it == entries_.end() || it->second.serial != serial) return;
    Entry& entry = it->second;
    entry.phase = Phase::idle;
    entry.cancel.reset();
    if (!image.isNull()) {
        if (const ElementPtr element = entry.element.lock()) {
            const bool turned = operate && (!isZero(operate->m12()) || !isZero(operate->m21()));
            timed(element, nsecs, turned);
        }
    }
    if (image.isNull() && !cancelled) {
        // No picture can be held for this view: drawn as it is.
        entry.uncacheableVersion = entry.version;
        entry.shown.reset();
    } else if (!image.isNull() && (!entry.shown || version > entry.shown->version ||
                                   (version == entry.shown->version && !entry.sharpAtLastPaint))) {
        // Of two pictures of the same drawing the sharp one stays: the other is of a view since left.
        entry.shown = Picture{std::move(image), target, operate, version, std::move(memberBounds)};
        entry.repair.reset();
        // What changed up to the picture shows in it.
        const quint64 shownVersion = entry.shown->version;
        std::erase_if(entry.touched, [&](const Touch& touch) { return touch.version <= shownVersion; });
        std::erase_if(entry.appended, [&](const Appended& a) { return a.version <= shownVersion; });
        if (entry.touched.empty()) letGoOfTouches(entry.touched);
        trim(key);
    }
    repaint();
}

void ElementPictureCache::repaint() {
    // Only the screen: a repaint of the delegate would put off its idle time.
    if (QWidget* host = canvasDelegate_->delegateContext()) host->update();
}

void ElementPictureCache::elementChanged(const ElementPainter* element, const std::optional<QPointF>& shift,
                                         const PaintProperty* from, const PaintProperty* to) {
    changedSinceFrame_ = true;
    // Worked out once, and only for a run's member: a group's picture follows the group's own frame.
    std::optional<std::shared_ptr<const QTransform>> mapped;
    owners_.forEach(element, [&](const ElementPainter* owner) {
        Entry* entry = heldEntry(owner);
        if (!entry) return;
        ++entry->version;
        entry->sharpAtLastPaint = false;
        if (owner == element) return;
        // A member's change, of a run or a group: what decides how an older picture of theirs serves.
        if (!mapped) {
            std::optional<QTransform> map;
            if (!shift && entry->run && from && to) map = PaintProperty::mapBetween(*from, *to);
            mapped = map ? std::make_shared<const QTransform>(*map) : nullptr;
        }
        touch(*entry, element, shift, *mapped);
    });
}

void ElementPictureCache::keepOnly(const std::vector<const ElementList*>& lists) {
    changedSinceFrame_ = true;
    spareTouched_ = {};
    if (entries_.empty() && timings_.empty()) return;
    // A few costly elements among many: looking each up costs less than listing them all.
    const auto kept = [&](const ElementPainter* key, const std::weak_ptr<ElementPainter>& weak) {
        const ElementPtr element = weak.lock();
        return element && element.get() == key &&
               std::any_of(lists.begin(), lists.end(), [&](const ElementList* list) {
                   return std::find(list->begin(), list->end(), element) != list->end();
               });
    };
    for (auto it = entries_.begin(); it != entries_.end();) {
        if (kept(it->first, it->second.element)) {
            ++it;
            continue;
        }
        Entry& entry = it->second;
        if (entry.cancel) *entry.cancel = true;
        if (const ElementPtr element = entry.element.lock(); element && !entry.run && entry.shown) {
            // Still listed as the owner of its members, so that it hears of their changes until the
            // next frame.
            entry.phase = Phase::idle;
            entry.cancel.reset();
            entry.draws.reset();
            entry.leaves.clear();
            bequests_.push_back(Bequest{it->first, std::move(entry)});
            // Without frames (a canvas not shown) they would pile up.
            if (bequests_.size() > 4) takeBequest(0);
            it = entries_.erase(it);
            continue;
        }
        forgetMembers(it->first, entry);
        removeOwner(it->first, it->first);
        it = entries_.erase(it);
    }
    std::erase_if(timings_, [&](const auto& timing) { return !kept(timing.first, timing.second.element); });
}

ElementPictureCache::Entry* ElementPictureCache::heldEntry(const ElementPainter* key) {
    if (const auto it = entries_.find(key); it != entries_.end()) return &it->second;
    for (Bequest& bequest : bequests_) {
        if (bequest.key == key) return &bequest.entry;
    }
    return nullptr;
}

ElementPictureCache::Entry ElementPictureCache::takeBequest(size_t at) {
    Bequest& bequest = bequests_[at];
    forgetMembers(bequest.key, bequest.entry);
    removeOwner(bequest.key, bequest.key);
    Entry entry = std::move(bequest.entry);
    bequests_.erase(bequests_.begin() + ptrdiff_t(at));
    return entry;
}

void ElementPictureCache::dropBequests() {
    while (!bequests_.empty()) takeBequest(bequests_.size() - 1);
}

bool ElementPictureCache::isSettled() const {
    if (changedSinceFrame_ || startTimer_.isActive()) return false;
    for (const auto& [key, entry] : entries_) {
        if (entry.phase != Phase::idle) return false;
        // One the last frame did not draw from a picture (off the view, or cheap now) shows nothing stale.
        if (entry.paintedInFrame + 1 != frame_) continue;
        if (!entry.sharpAtLastPaint && entry.uncacheableVersion != entry.version) return false;
    }
    return true;
}

}  // namespace kx
