#pragma once

#include <QObject>
#include <QPixmap>
#include <QRectF>
#include <deque>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include "canvas/element/element_painter.h"

namespace kx {

class GroupRasterSteps;

// The layer rows' thumbnails, drawn as the rows come into view and kept for when they come back.
// An element is drawn a few children at a time, its slow children by a worker (GroupRasterSteps),
// so a large group holds no event; the picture is the one LayerSort::thumbnailImage gives. After a
// change of the canvas a row shows its last thumbnail until the new one is drawn.
class LayerThumbnails : public QObject {
    Q_OBJECT
public:
    // The side of the square a thumbnail fits into.
    static constexpr int kSide = 40;

    explicit LayerThumbnails(QObject* parent = nullptr);
    ~LayerThumbnails() override;

    // What an element's thumbnail shows: its bounds with a margin; none without bounds.
    static std::optional<QRectF> pictureBounds(const ElementPainter* element);
    // Whether the element has a picture: its row keeps room for one.
    static bool hasPicture(ElementPainter* element);
    // The picture LayerSort::thumbnailImage gives, fitted into the square as a row shows it.
    static QImage fitted(const QImage& picture);

    // The thumbnail last drawn for the element, maybe from before its latest change; null when none.
    QPixmap thumbnail(const ElementPainter* element) const;
    // The canvas changed: every thumbnail is drawn again when next wanted.
    void markStale();
    // The elements whose rows are in view, first to last: those without a current thumbnail are
    // drawn in this order. Earlier wishes not among them are dropped.
    void want(const ElementList& elements);
    // Nothing wanted is left to draw.
    bool isIdle() const { return jobs_.empty() && wanted_.empty(); }

signals:
    void drawn(const ElementPainter* element);
    void becameIdle();

private:
    struct Entry {
        std::weak_ptr<ElementPainter> element;
        QPixmap pixmap;
        quint64 generation = 0;
        quint64 used = 0;
    };
    struct Job;

    bool isCurrent(const ElementPainter* element) const;
    void startJobs();
    void scheduleStep();
    void step();
    void store(Job& job, const QImage& small);
    void trim();

    std::unordered_map<const ElementPainter*, Entry> entries_;
    std::deque<std::weak_ptr<ElementPainter>> wanted_;
    std::vector<std::unique_ptr<Job>> jobs_;
    quint64 generation_ = 1;
    quint64 uses_ = 0;
    bool stepPending_ = false;
    // Shared with the continuations, which may outlive this.
    std::shared_ptr<LayerThumbnails*> self_;
};

}  // namespace kx
