#include "canvas/manager/element_picture_cache.h"

#include <QElapsedTimer>
#include <QPaintDevice>
#include <QPainter>
#include <QWidget>
#include <QtConcurrent>
#include <algorithm>
#include <cmath>

#include "canvas/core/canvas_delegate.h"
#include "canvas/core/canvas_view_box.h"
#include "canvas/element/element_group_painter.h"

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

QImage drawPicture(const Draws& draws, const QTransform& toView, const QRectF& rect, double dpr,
                   const std::atomic_bool& cancel) {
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
    return image;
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
        entry.element = element;
        entry.serial = ++serials_;
        owners_[element.get()] = element.get();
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

bool ElementPictureCache::paint(QPainter& canvas, const ElementPtr& element, const PaintMeta& paintMeta) {
    if (element->paintCost() < costlyPaintCost_) return false;
    const QTransform base = canvas.transform();
    if (base.type() > QTransform::TxTranslate || !canvas.device()) return false;
    Entry& entry = *entryFor(element);
    if (drawnAsItIs(entry, *element)) return false;

    const double dpr = canvas.device()->devicePixelRatioF();
    const QTransform toView = sceneToView(paintMeta);
    const QRectF visible = canvasDelegate_->canvasViewBox().canvasBounds();
    const double mx = visible.width() * marginShare;
    const double my = visible.height() * marginShare;
    const QRectF grown = visible.adjusted(-mx, -my, mx, my);
    // On whole pixels of the device, so that the picture shows without resampling.
    const QPointF shift(base.dx(), base.dy());
    const QRect device =
        QRectF((grown.topLeft() + shift) * dpr, (grown.bottomRight() + shift) * dpr).toAlignedRect();
    const Target target{toView, QRectF(QPointF(device.topLeft()) / dpr - shift, QSizeF(device.size()) / dpr),
                        dpr};

    const auto bounds = element->elementsBounds();
    const QRectF needed =
        bounds ? toView.mapRect(*bounds).adjusted(-8, -8, 8, 8).intersected(visible) : QRectF();

    bool sharp = false;
    if (entry.shown) {
        const Picture& picture = *entry.shown;
        // The picture's view to the scene at its making, the element's change since, the scene to
        // today's view.
        QTransform move = picture.target.sceneToView.inverted();
        const auto& property = element->paintProperty();
        if (picture.operate && property)
            move *= picture.operate->inverted() * property->operateMatrix().toTransform();
        move *= toView;
        const auto whole = wholePixelMove(move, dpr);
        sharp = picture.version == entry.version && picture.target.dpr == dpr && whole &&
                (needed.isEmpty() ||
                 picture.target.rect.translated(*whole).adjusted(-0.5, -0.5, 0.5, 0.5).contains(needed));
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
    }
    entry.sharpAtLastPaint = sharp;
    entry.paintedInFrame = frame_;
    if (sharp) {
        // A picture asked for during an animation is no longer needed.
        entry.wanted.reset();
    } else {
        request(entry, target);
    }
    return true;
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

void ElementPictureCache::forgetMembers(const ElementPainter* key, Entry& entry) {
    for (const ElementPainter* member : entry.members) {
        const auto it = owners_.find(member);
        if (it != owners_.end() && it->second == key) owners_.erase(it);
    }
    entry.members.clear();
}

void ElementPictureCache::startJob(const ElementPainter* key, Entry& entry) {
    const ElementPtr element = entry.element.lock();
    if (!element || !entry.wanted) return;
    CanvasViewBox& viewBox = canvasDelegate_->canvasViewBox();
    entry.phase = Phase::collecting;
    entry.jobVersion = entry.version;
    entry.jobOperate.reset();
    if (const auto& property = element->paintProperty())
        entry.jobOperate = property->operateMatrix().toTransform();
    entry.jobMeta = PaintMeta{};
    entry.jobMeta.host = static_cast<QObject*>(canvasDelegate_);
    entry.jobMeta.originMatrix = viewBox.originMatrix();
    entry.jobMeta.canvasMatrix = viewBox.canvasMatrix();
    // A group draws its members in order and nothing of its own.
    entry.leaves = element->getSingleElementList();
    forgetMembers(key, entry);
    entry.members.reserve(entry.leaves.size() + 1);
    entry.members.push_back(key);
    for (const auto& leaf : entry.leaves) entry.members.push_back(leaf.get());
    for (const auto& group : element->getGroupPainterList()) entry.members.push_back(group.get());
    for (const ElementPainter* member : entry.members) owners_[member] = key;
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
    const Target target = *entry.wanted;
    const quint64 version = entry.jobVersion;
    const std::optional<QTransform> operate = entry.jobOperate;
    auto draws = std::move(entry.draws);
    auto cancel = std::make_shared<std::atomic_bool>(false);
    entry.cancel = cancel;
    entry.jobTarget = target;
    QtConcurrent::run([draws, cancel, target] {
        return drawPicture(*draws, target.sceneToView, target.rect, target.dpr, *cancel);
    }).then(this, [this, key, serial, version, target, operate, cancel](QImage image) {
        finish(key, serial, version, target, operate, *cancel, std::move(image));
    });
}

void ElementPictureCache::finish(const ElementPainter* key, quint64 serial, quint64 version,
                                 const Target& target, const std::optional<QTransform>& operate,
                                 bool cancelled, QImage image) {
    const auto it = entries_.find(key);
    if (it == entries_.end() || it->second.serial != serial) return;
    Entry& entry = it->second;
    entry.phase = Phase::idle;
    entry.cancel.reset();
    if (image.isNull() && !cancelled) {
        // No picture can be held for this view: drawn as it is.
        entry.uncacheableVersion = entry.version;
        entry.shown.reset();
    } else if (!image.isNull() && (!entry.shown || version > entry.shown->version ||
                                   (version == entry.shown->version && !entry.sharpAtLastPaint))) {
        // Of two pictures of the same drawing the sharp one stays: the other is of a view since left.
        entry.shown = Picture{std::move(image), target, operate, version};
    }
    repaint();
}

void ElementPictureCache::repaint() {
    // Only the screen: a repaint of the delegate would put off its idle time.
    if (QWidget* host = canvasDelegate_->delegateContext()) host->update();
}

void ElementPictureCache::elementChanged(const ElementPainter* element) {
    changedSinceFrame_ = true;
    const auto owner = owners_.find(element);
    if (owner == owners_.end()) return;
    const auto it = entries_.find(owner->second);
    if (it == entries_.end()) return;
    ++it->second.version;
    it->second.sharpAtLastPaint = false;
}

void ElementPictureCache::keepOnly(const std::vector<const ElementList*>& lists) {
    changedSinceFrame_ = true;
    for (auto it = entries_.begin(); it != entries_.end();) {
        const ElementPtr element = it->second.element.lock();
        const bool kept = element && std::any_of(lists.begin(), lists.end(), [&](const ElementList* list) {
                              return std::find(list->begin(), list->end(), element) != list->end();
                          });
        if (kept) {
            ++it;
            continue;
        }
        if (it->second.cancel) *it->second.cancel = true;
        forgetMembers(it->first, it->second);
        owners_.erase(it->first);
        it = entries_.erase(it);
    }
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
