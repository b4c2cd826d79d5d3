#pragma once

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QRegion>
#include <QTimer>
#include <QTransform>
#include <atomic>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include "canvas/element/element_painter.h"
#include "canvas/manager/moved_alike.h"
#include "canvas/manager/pointer_pairs.h"
#include "foundation/util/huge_pages.h"

namespace kx {

class CanvasDelegate;

// Pictures of the elements too costly to draw on every frame (a traced photo of many paths, a raster
// job as G-code), each covering the visible canvas and a margin at the current scale. A pan, a
// selection or a glow repaint shows the picture again; after a zoom step or a change of the element
// the last picture is shown mapped to the new view until the sharp one is ready. A picture is drawn
// on a worker from drawings copied on the UI thread in short slices. Many small elements are pictured
// the same way as one run: the canvas's loose elements, and its selection drawn again above them.
class ElementPictureCache : public QObject {
    Q_OBJECT

public:
    // In path elements (an image's pixels count a sixteenth each): from it on an element is drawn from
    // a picture whatever its drawing takes.
    static constexpr qint64 defaultCostlyPaintCost = 50000;
    // Below it an element is drawn as is; from it on the time its drawing takes decides: a path of a
    // few thousand curves may take seconds, or become slow once turned.
    static constexpr qint64 timedPaintCost = 4096;

    explicit ElementPictureCache(CanvasDelegate* canvasDelegate);
    ~ElementPictureCache() override;

    qint64 costlyPaintCost() const { return costlyPaintCost_; }
    // Beyond every element's cost (the largest qint64) no element is drawn from a picture.
    void setCostlyPaintCost(qint64 cost);

    // Draws a costly element from its picture, or an element whose cost is timed as it is while timing
    // it; false when the caller must draw it itself.
    bool paint(QPainter& canvas, const ElementPtr& element, const PaintMeta& paintMeta);
    // Whether drawing the element may hold the window: it is drawn from a picture whatever its drawing
    // takes, or it is large enough to be timed and its last drawing took the slow mark or more (or
    // it has not been timed yet). Asked for any element; only the canvas's top-level ones are timed.
    bool isSlowToDraw(const ElementPainter& element) const;
    enum class RunPainted {
        // The caller draws the members itself.
        no,
        // As no, while the picture that will show them is made.
        awaiting,
        whole,
        // Everywhere but around the members changed since the picture: the caller draws the members
        // meeting the scene rectangles it is given, within the view region it is given.
        withHoles,
    };
    struct RunHoles {
        std::vector<QRectF> scene;
        QRegion view;
        // The run's members from this one on joined it after the picture: the caller draws those
        // meeting the view over it, in their order.
        std::optional<size_t> drawnFrom;
    };
    // Draws a run of many elements (a group of them that is not on the canvas) from its picture, a
    // picture then being made once they rest when it is not of their state now. An older picture serves
    // while the new one is made when every member moved alike since (shown moved with them), or when
    // only a few members changed, joined or left (shown without the places they had and have, which
    // the caller fills).
    RunPainted paintRun(QPainter& canvas, const ElementPtr& run, const PaintMeta& paintMeta, RunHoles& holes);
    // Any change of the element or of a member of its group: its picture no longer shows it. `shift`
    // tells a move that changed nothing else, by how much.
    // `from` and `to`, the element's geometry before and after a change of it, tell a turn or a stretch
    // of many (see mappedAlike).
    void elementChanged(const ElementPainter* element, const std::optional<QPointF>& shift = std::nullopt,
                        const PaintProperty* from = nullptr, const PaintProperty* to = nullptr);
    // Asks for what elementChanged first reads of the element, ahead of its change.
    void prefetchChange(const ElementPainter* element) const { owners_.prefetch(element); }
    // How a run's members changed, as far as it is known.
    struct RunChange {
        // Those that joined or left it; none when they are too many to list.
        std::optional<ElementList> joinedOrLeft;
        // The members before this one are those of before, in the same order (a paste of many adds
        // its copies at the end).
        std::optional<size_t> appendedFrom;
        // The members from appendedFrom on draw exactly what this other run's picture shows now,
        // as the copies pasted in place of its members do; that run's members become those copies
        // next (see copiesInPlace).
        const ElementPainter* appendedAsShownBy = nullptr;
        // Each member was replaced by its copy in place, in the same order, none of them changed.
        bool copiesInPlace = false;
    };
    // The run's members changed. A group just taken apart into the same members hands the run its
    // picture.
    void runMembersChanged(const ElementPtr& run, const ElementList& members, const RunChange& change);
    // Drops the pictures of elements that left the canvas.
    void keepOnly(const std::vector<const ElementList*>& lists);
    // Forgets the element's picture and any drawing of one under way.
    void drop(const ElementPainter* key);

    // The canvas drew a frame for the screen.
    void frameDrawn() {
        changedSinceFrame_ = false;
        ++frame_;
        dropBequests();
    }
    // The last frame came after every change, each costly element it drew came from a sharp picture,
    // and no picture is being made.
    bool isSettled() const;
    // The device pixels all pictures hold, and what they may hold at most.
    qint64 heldPixels() const;
    qint64 pixelBudget() const { return budget_; }

private:
    struct Target {
        QTransform sceneToView;
        // The view rectangle the picture covers, on whole device pixels.
        QRectF rect;
        double dpr = 1;
    };
    // Where each member of a run lay when its picture was drawn, by address.
    using MemberBounds = std::vector<std::pair<const ElementPainter*, QRectF>>;
    struct Picture {
        QImage image;
        Target target;
        std::optional<QTransform> operate;
        quint64 version = 0;
        std::shared_ptr<const MemberBounds> memberBounds;
    };
    struct Touch {
        quint64 version = 0;
        std::weak_ptr<ElementPainter> member;
        MemberChange change;
    };
    using Touches = std::vector<Touch, HugePages::Allocator<Touch>>;
    // How a run's older picture serves for its state now.
    struct Repair {
        quint64 version = 0;
        quint64 pictureVersion = 0;
        bool usable = false;
        // In the scene: every member moved by it.
        std::optional<QPointF> shift;
        // In the scene: every member carried along it (a turn or a stretch of them all).
        std::optional<QTransform> mapped;
        std::vector<QRectF> holes;
        // The members from this one on are not in the picture, and lie above it.
        std::optional<size_t> drawnFrom;
    };
    // Many members added at the end of a run without a list of them.
    struct Appended {
        quint64 version = 0;
        // How many members the run had before.
        size_t from = 0;
        // What had been left untracked, and the last member change heard, just before.
        quint64 untrackedBefore = 0;
        quint64 lastTouch = 0;
        // The run whose picture of this version shows the added members (RunChange).
        const ElementPainter* shownBy = nullptr;
        quint64 shownByVersion = 0;
    };
    enum class Phase { idle, collecting, drawing };
    // What the last drawing of an element of timedPaintCost and more took, on the UI thread or the
    // worker.
    struct Timing {
        std::weak_ptr<ElementPainter> element;
        // None yet: drawn from a picture first, whose drawing off the UI thread times it.
        std::optional<qint64> nsecs;
        // Whether the element was turned off the axes when timed.
        bool turned = false;
        bool costly = true;
    };
    struct Entry {
        std::weak_ptr<ElementPainter> element;
        // Tells this entry from a later one at the same address.
        quint64 serial = 0;
        // Raised by every change of the element or of a member.
        quint64 version = 1;
        std::optional<Picture> shown;
        // Set when no picture can be made for this version; the element is drawn as is then.
        std::optional<quint64> uncacheableVersion;
        bool run = false;
        // A run's members changed since which version, oldest first; lost for the versions before
        // untrackedBefore.
        Touches touched;
        quint64 untrackedBefore = 0;
        // The version from which the members are not those of the pictures before.
        quint64 membersSince = 0;
        std::optional<Repair> repair;
        // The additions at the end since the last other change of the members, oldest first.
        std::vector<Appended> appended;
        // The version at which the members were replaced by their copies in place.
        quint64 copiedInPlaceAt = 0;
        std::shared_ptr<MemberBounds> jobMemberBounds;
        // The member that only the UI thread may draw (a text): while the element holds it, no
        // picture can be made, whatever else changes.
        std::weak_ptr<ElementPainter> blocker;
        std::optional<Target> wanted;
        quint64 wantedVersion = 0;
        bool sharpAtLastPaint = false;
        quint64 paintedInFrame = 0;
        Phase phase = Phase::idle;
        // The job: what it was asked for and the drawings copied so far.
        Target jobTarget;
        std::optional<QTransform> jobOperate;
        quint64 jobVersion = 0;
        PaintMeta jobMeta;
        ElementList leaves;
        size_t next = 0;
        std::shared_ptr<std::vector<std::function<void(QPainter&)>>> draws;
        std::shared_ptr<std::atomic_bool> cancel;
        std::vector<const ElementPainter*> members;
        // The scene bounds of the element and its members, as copied.
        std::optional<QRectF> jobBounds;
    };

    // Where a picture of the element would go in today's view.
    struct View {
        Target target;
        // The element's part of the visible canvas: a sharp picture covers it.
        QRectF needed;
        // What a picture of the element's part of the target would hold.
        qint64 pixels = 0;
        qint64 budget = 0;
    };

    static bool sameTarget(const Target& a, const Target& b);
    void touch(Entry& entry, const ElementPainter* member, const std::optional<QPointF>& shift = std::nullopt,
               const std::shared_ptr<const QTransform>& mapped = nullptr);
    // Folds the changes heard since the newest picture that may show into one a member, each
    // member's moves added up: how an older picture serves reads no more of them than that, so the
    // picture of a drag of many members moves along however many steps it takes. True when fewer
    // are left.
    bool foldTouches(Entry& entry);
    // Empties a list of changes no longer wanted, keeping its room as the spare where it is large.
    void letGoOfTouches(Touches& touched);
    const Repair& repairOf(Entry& entry);
    View viewOf(const QPainter& canvas, const ElementPainter& element, const PaintMeta& paintMeta) const;
    // Draws the entry's picture mapped to today's view; true when it shows the element sharp there.
    bool showPicture(QPainter& canvas, const Entry& entry, const ElementPainter& element, const View& view,
                     const std::optional<QTransform>& sceneChange = std::nullopt);
    // After a paint from the cache: a sharp picture needs nothing more, any other asks for one.
    void notePainted(Entry& entry, bool sharp, const View& view);
    // The part of the target that shows what lies within the scene bounds.
    static Target cutToDrawing(const Target& target, const std::optional<QRectF>& bounds);
    static qint64 pixels(const QImage& image);
    static qint64 pixels(const Target& target);
    // Whether a picture of that many device pixels leaves every picture of an element shown lately within
    // budget.
    bool fits(const ElementPainter* key, qint64 wanted) const;
    // Takes pictures from the least recently shown elements until all are within budget.
    void trim(const ElementPainter* keep);
    bool drawnAsItIs(Entry& entry, const ElementPainter& element);
    bool isCostly(const ElementPtr& element);
    Timing& timingFor(const ElementPtr& element);
    void timed(const ElementPtr& element, qint64 nsecs, bool turned);
    Entry* entryFor(const ElementPtr& element);
    void request(Entry& entry, const Target& target);
    void startWanted();
    void startJob(const ElementPainter* key, Entry& entry);
    void collect(const ElementPainter* key, quint64 serial);
    void finish(const ElementPainter* key, quint64 serial, quint64 version, const Target& target,
                const std::optional<QTransform>& operate, bool cancelled, QImage image, qint64 nsecs,
                std::shared_ptr<const MemberBounds> memberBounds);
    void forgetMembers(const ElementPainter* key, Entry& entry);
    // The element and everything its picture shows, each heard from when it changes.
    void listMembers(const ElementPainter* key, Entry& entry, const ElementPtr& element);
    // Where the members that joined a run after its picture of this version begin, when nothing else
    // changed since: they lie above the picture and are drawn over it.
    static std::optional<size_t> appendedSince(const Entry& entry, quint64 pictureVersion);
    // The run whose picture shows the members added last to this one, as they are now; null when
    // there is none.
    const Entry* appendedShownBy(const Entry& entry) const;
    bool adopt(const ElementPtr& run, const ElementList& members);
    // The entry of the element, or of the group bequeathed under that key.
    Entry* heldEntry(const ElementPainter* key);
    // Forgets the bequest, no longer heard of its members, and hands back its entry.
    Entry takeBequest(size_t at);
    void dropBequests();
    void addOwner(const ElementPainter* member, const ElementPainter* key);
    void removeOwner(const ElementPainter* member, const ElementPainter* key);
    void repaint();

    CanvasDelegate* canvasDelegate_;
    qint64 costlyPaintCost_ = defaultCostlyPaintCost;
    std::unordered_map<const ElementPainter*, Entry> entries_;
    std::unordered_map<const ElementPainter*, Timing> timings_;
    // In device pixels, for all pictures together: twice the grown view.
    qint64 budget_ = std::numeric_limits<qint64>::max();
    quint64 serials_ = 0;
    bool changedSinceFrame_ = false;
    quint64 frame_ = 1;
    // Every member of a pictured group (and the element itself) to each element whose picture shows it:
    // an element may also be in a run, and in both runs when selected.
    PointerPairs<ElementPainter> owners_;
    // Starts the wanted pictures once the view rests: a zoom animation asks anew on every frame.
    QTimer startTimer_;
    // The last pictures of groups that left the canvas since the last frame, each with its entry,
    // which goes on hearing of the members' changes: taken apart, a group's members show from its
    // picture as far as their changes since allow.
    struct Bequest {
        const ElementPainter* key = nullptr;
        Entry entry;
    };
    std::vector<Bequest> bequests_;
    // The room of the largest list of changes let go since the elements last came or went, for the
    // next that outgrows its own: each step of a gesture of a very large group fills one of tens of
    // MB, and fresh pages cost a tenth of a second to fault in on a virtual machine.
    Touches spareTouched_;
};

}  // namespace kx
