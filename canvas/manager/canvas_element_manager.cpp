/*
 * Keeps the canvas's ordered element lists, edits them with undo, and paints them. An edit changes
 * elements_, attaches or detaches the elements concerned, dispatches the change, and records an
 * undo action holding the whole list before and after. Between frames, change notices only mark
 * indexes and runs stale or note what moved. paintElements then brings the runs up to date first,
 * because paintRun refuses a stale one, and draws from pictures where it can, element by element
 * elsewhere. Selection questions are passed on to the control manager, which is made on first use.
 */
#include "canvas/manager/canvas_element_manager.h"

#include <QScopeGuard>
#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "canvas/core/canvas_delegate.h"
#include "canvas/core/canvas_view_box.h"
#include "canvas/element/element_group_painter.h"
#include "canvas/element/element_state_stack.h"
#include "canvas/manager/canvas_element_control_manager.h"
#include "canvas/manager/canvas_element_iterable_ex.h"
#include "canvas/manager/canvas_undo_manager.h"
#include "canvas/manager/element_list_ops.h"
#include "canvas/manager/element_picture_cache.h"
#include "canvas/manager/element_select_component.h"
#include "canvas/manager/pointer_table.h"
#include "foundation/paint/canvas_ex.h"
#include "foundation/units/display_metrics.h"

namespace kx {

namespace {

// One list for both of an edit's undo actions: a large design's list copied into each would cost
// the edit a copy and a release of every element twice more, on the UI thread.
using SharedList = std::shared_ptr<const ElementList>;

// Taken by value: a temporary is moved in without copying its elements, while share(elements_)
// makes the one copy that an edit's undo and redo then hold together. It is const because both
// read it.
SharedList share(ElementList list) {
    return std::make_shared<const ElementList>(std::move(list));
}

// Takes out one occurrence only and tells whether there was one; a list without the element is
// left untouched.
bool removeFirst(ElementList& list, const ElementPtr& element) {
    const auto it = std::find(list.begin(), list.end(), element);
    if (it == list.end()) return false;
    list.erase(it);
    return true;
}

// Beyond this many rectangles the dirty region counts as its bounding rectangle.
constexpr int maxDirtyRects = 8;
// In view units, on each side: a dirty square of 10 by 10 is tested as 42 by 42 before it is cut
// to the canvas bounds.
constexpr double dirtyPad = 16;

bool contains(const ElementList& list, const ElementPtr& element) {
    return std::find(list.begin(), list.end(), element) != list.end();
}

// Beyond this many elements changed between two frames the runs' bounds are summed again.
constexpr size_t maxChangedSinceFrame = 4096;

// Many elements pictured as one. Its bounds are its members' as they know them; it is on no canvas, so
// nothing hears of its changes: the manager widens them by each member's change.
class ElementRunPainter : public ElementGroupPainter {
public:
    // Grows by the number of children at each full sum, so it shows how often the cheaper shiftBy
    // and widenTo were not enough. runChildrenSummed adds it up over the runs.
    quint64 childrenSummed = 0;

    // Unites the bounds of the children that have any. If none has, the run ends up with no paint
    // property at all, which shiftBy and widenTo both allow for.
    void updatePaintPropertyFromChildren() override {
        std::optional<QRectF> bounds;
        for (const auto& child : children()) {
            if (const auto b = child->elementsBounds()) bounds = bounds ? bounds->united(*b) : *b;
        }
        childrenSummed += children().size();
        setBounds(bounds);
    }
    // A member moved or changed: the bounds grow to hold it wherever it went. A member leaving
    // inward leaves them wider than needed until the members change.
    // Every member moved by as much and changed nothing else.
    void shiftBy(const QPointF& by) {
        // A run without bounds has nothing to shift and stays without them.
        if (const auto& property = paintProperty()) setBounds(property->paintBounds().translated(by));
    }
    // Only ever grows: bounds from 0 to 100 widened by 150 to 170 become 0 to 170, the gap
    // included. A run without bounds takes b as it is.
    void widenTo(const QRectF& b) {
        const auto& property = paintProperty();
        setBounds(property ? property->paintBounds().united(b) : b);
    }

private:
    void setBounds(const std::optional<QRectF>& bounds) {
        if (!bounds) {
            setPaintProperty(std::nullopt);
            return;
        }
        // Built from the bounds alone, so nothing of the former property carries over.
        PaintProperty property;
        property.initWith(*bounds);
        setPaintProperty(property);
    }
};

// The members that joined or left a run, when the two lists differ in one stretch of a few: a removal,
// an addition, a paste, an element hidden. Otherwise none.
std::optional<ElementList> joinedOrLeft(const ElementList& before, const ElementList& after) {
    // Counts those that left and those that joined together: 300 replaced by 300 others is 600,
    // too many to list.
    constexpr size_t most = 512;
    if (before.empty() || after.empty()) return std::nullopt;
    // Skips the stretch both lists begin with, then the stretch both end with; what remains
    // between is the difference. From {A, B, C} to {A, B, X, C} head is 2 and tail is 1, so the
    // result is {X}.
    size_t head = 0;
    while (head < before.size() && head < after.size() && before[head] == after[head]) ++head;
    size_t tail = 0;
    // Subtracting head keeps the two stretches from overlapping when an element repeats: from {A}
    // to {A, A} head is 1, tail must stay 0, and one A counts as joined.
    while (tail < before.size() - head && tail < after.size() - head &&
           before[before.size() - 1 - tail] == after[after.size() - 1 - tail]) {
        ++tail;
    }
    const size_t left = before.size() - head - tail;
    const size_t joined = after.size() - head - tail;
    if (left + joined > most) return std::nullopt;
    // Those that left come first, then those that joined. A member that only changed places is in
    // both: from {A, B, C, D} to {A, C, B, D} the result is {B, C, C, B}.
    ElementList changed(before.begin() + head, before.end() - tail);
    changed.insert(changed.end(), after.begin() + head, after.end() - tail);
    return changed;
}

}  // namespace

// runs_[0] stands for the loose elements in elements_, runs_[1] for the selection's children. The
// rest of the code relies on these two positions.
CanvasElementManager::CanvasElementManager(CanvasDelegate* canvasDelegate)
    : canvasDelegate_(canvasDelegate),
      runs_{std::make_shared<ElementRunPainter>(), std::make_shared<ElementRunPainter>()} {}

CanvasElementManager::~CanvasElementManager() = default;

// The call itself creates the manager, so code that must not bring it into being, such as
// elementPropertyChanged, tests controlManager_ instead.
CanvasElementControlManager& CanvasElementManager::canvasElementControlManager() {
    if (!controlManager_) controlManager_ = std::make_unique<CanvasElementControlManager>(this);
    return *controlManager_;
}

ElementPictureCache& CanvasElementManager::pictureCache() {
    if (!pictureCache_) pictureCache_ = std::make_unique<ElementPictureCache>(canvasDelegate_);
    return *pictureCache_;
}

// Pictures serve only painting for the canvas itself. For another host, or when the cache reports
// that it did not paint, the element draws itself.
void CanvasElementManager::paintElement(QPainter& canvas, const ElementPtr& element,
                                        const PaintMeta& paintMeta) {
    if (paintMeta.hostObject() == canvasDelegate_ && pictureCache().paint(canvas, element, paintMeta)) return;
    element->painting(canvas, paintMeta);
}

// Draws from bottom to top: the elements before, the loose elements, the selection with its
// handles, the elements after. An empty dirty region means the whole visible canvas.
void CanvasElementManager::paintElements(QPainter& canvas, const PaintMeta& paintMeta, const QRegion& dirty) {
    const CanvasViewBox& viewBox = canvasDelegate_->canvasViewBox();
    const QRectF bounds = viewBox.canvasBounds();
    // The scene under the repainted parts: the glow repaints only a band along the edges. Grown by
    // a few pixels for the antialiased edge of a stroke just outside.
    std::vector<QRectF> visible;
    // Takes a rectangle in view units and stores it in scene units, the ones elements are tested
    // in. One that lies outside the canvas even with its padding adds nothing.
    const auto addVisible = [&](const QRectF& viewRect) {
        const QRectF r = viewRect.adjusted(-dirtyPad, -dirtyPad, dirtyPad, dirtyPad).intersected(bounds);
        if (!r.isEmpty()) visible.push_back(viewBox.toSceneRect(r));
    };
    if (dirty.isEmpty()) {
        visible.push_back(viewBox.canvasVisibleBounds());
    } else if (dirty.rectCount() > maxDirtyRects) {
        // Testing one larger rectangle lets a few more elements through, but spares testing each
        // element against many small ones.
        addVisible(dirty.boundingRect());
    } else {
        for (const QRect& r : dirty) addVisible(r);
    }
    const bool forScreen = paintMeta.hostObject() == canvasDelegate_;
    // Must come before any run is drawn. Painting for another host leaves the stale marks alone,
    // so the next frame on the screen still finds them.
    if (forScreen) refreshRuns();
    // Kept in a member for the time of the painting, so that paintSelectedAgain and meetsRepainted
    // test against the same parts as the loops here.
    paintingVisible_ = visible;
    looseFromPicture_ = false;
    // Clears both however the painting ends. Left set, they would make a later paintSelectedAgain
    // outside a frame skip elements by the parts of an old one.
    const auto done = qScopeGuard([this] {
        paintingVisible_.reset();
        looseFromPicture_ = false;
    });
    CanvasEx::withClipRect(canvas, bounds, [&](QPainter& c) {
        const auto shown = [&](const ElementPtr& element) {
            return std::any_of(visible.begin(), visible.end(),
                               [&](const QRectF& v) { return element->isVisibleInSceneRect(v); });
        };
        for (const auto& element : beforeElements_) {
            if (shown(element)) paintElement(c, element, paintMeta);
        }
        // Remembered beyond this block because paintSelectedAgain needs to know whether the loose
        // elements came from a picture. Any other result means that they still have to be drawn
        // one by one.
        looseFromPicture_ =
            paintRun(c, runs_[0], elements_, elementsIndex_, paintMeta) == RunDrawn::fromPicture;
        if (!looseFromPicture_) {
            // The index narrows the list to places worth testing; shown then decides for each of
            // them.
            for (const uint32_t i : elementsIndex_.candidates(elements_, visible)) {
                if (shown(elements_[i])) paintElement(c, elements_[i], paintMeta);
            }
        }
        // Between the two lists on purpose: the handles lie over the loose elements, while
        // afterElements_ covers them.
        canvasElementControlManager().paint(c, paintMeta);
        for (const auto& element : afterElements_) {
            if (shown(element)) paintElement(c, element, paintMeta);
        }
    });
    if (paintMeta.hostObject() == canvasDelegate_) pictureCache().frameDrawn();
}

// Draws the selected elements over the loose ones. Outside paintElements there are no repainted
// parts to go by, so each one is drawn; within it the selection's run is tried first and the index
// serves as the fallback.
void CanvasElementManager::paintSelectedAgain(QPainter& canvas, const ElementList& selected,
                                              const PaintMeta& paintMeta) {
    if (!paintingVisible_) {
        for (const auto& element : selected) paintElement(canvas, element, paintMeta);
        return;
    }
    const RunDrawn drawn = paintRun(canvas, runs_[1], selected, selectionIndex_, paintMeta);
    if (drawn == RunDrawn::fromPicture) return;
    // Until the selection's own picture is made, the loose elements' picture just drawn shows every
    // selected element where it is: drawing them all again would hold the window for as long.
    if (drawn == RunDrawn::awaitingPicture && looseFromPicture_) return;
    for (const uint32_t i : selectionIndex_.candidates(selected, *paintingVisible_)) {
        if (meetsRepainted(*selected[i])) paintElement(canvas, selected[i], paintMeta);
    }
}

// Valid only while paintElements is running: paintingVisible_ is read without a test, so a caller
// must know that it is set.
bool CanvasElementManager::meetsRepainted(const ElementPainter& element) const {
    return std::any_of(paintingVisible_->begin(), paintingVisible_->end(),
                       [&](const QRectF& v) { return element.isVisibleInSceneRect(v); });
}

// Keeps the order of the list. refreshRuns and refreshRun compare the result with a run's members
// one by one, so another order would count as a change.
ElementList CanvasElementManager::shownOnCanvas(const ElementList& list) {
    ElementList shown;
    shown.reserve(list.size());
    for (const auto& element : list) {
        if (element->isShownOnCanvas()) shown.push_back(element);
    }
    return shown;
}

// Marks the selection too, since a change such as hiding an element can alter what both runs hold.
void CanvasElementManager::elementsChanged() {
    elementsIndex_.invalidate();
    selectionIndex_.invalidate();
    looseStale_ = true;
    selectionStale_ = true;
}

// The loose elements keep their index and their run, as selecting changes neither the list nor
// what is shown of it.
void CanvasElementManager::selectionChanged() {
    selectionIndex_.invalidate();
    selectionStale_ = true;
}

// Notes a change for the next frame instead of acting on it, so many changes between two frames
// cost one refresh. A shift is given when the change was a plain move.
void CanvasElementManager::elementPropertyChanged(const ElementPtr& element, PropertyType type,
                                                  const std::optional<QPointF>& shift) {
    // A copy or an original changed: they may no longer draw alike.
    if (pastedInPlace_ && !(controlManager_ && element == controlManager_->elementSelectComponent()))
        pastedInPlace_.reset();
    // Hidden or shown, it leaves or joins the runs.
    if (type == PropertyType::state) {
        // Both runs are about to be compared with their lists again, so the notes on single
        // elements below are not needed.
        elementsChanged();
        return;
    }
    elementsIndex_.moved(element.get());
    selectionIndex_.moved(element.get());
    // The selection's frame is no run's member. After a change that was no move, no run moved alike.
    if (movesSinceFrame_ && !(controlManager_ && element == controlManager_->elementSelectComponent())) {
        // One change that is no move spoils the record for the whole frame: it stays absent, and
        // later moves are not noted, until refreshRuns starts a new one.
        if (shift) {
            movesSinceFrame_->push_back(MemberChange{element.get(), shift});
        } else {
            movesSinceFrame_.reset();
        }
    }
    // The bounds are going to be worked out afresh, so listing further elements would only use
    // memory.
    if (boundsStale_) return;
    // Counts entries, not different elements: one element changed 4096 times fills the list as
    // well, and the next change empties it and sets boundsStale_.
    if (changedSinceFrame_.size() >= maxChangedSinceFrame) {
        changedSinceFrame_.clear();
        boundsStale_ = true;
        return;
    }
    changedSinceFrame_.push_back(element);
}

quint64 CanvasElementManager::runChildrenSummed() const {
    quint64 summed = 0;
    for (const auto& run : runs_) summed += static_cast<const ElementRunPainter&>(*run).childrenSummed;
    return summed;
}

// Brings both runs up to date at the start of a frame: members where a list changed, otherwise
// only bounds. Afterwards the notes taken since the last frame are emptied and start again.
void CanvasElementManager::refreshRuns() {
    const bool loose = looseStale_;
    const bool selection = selectionStale_;
    looseStale_ = selectionStale_ = false;
    // The copies of a paste in place, selected, draw what the selection's picture of their originals
    // shows: both runs keep their pictures.
    std::optional<size_t> copied;
    // The note of the paste is taken out whatever the outcome, so it serves for one refresh at
    // most. Both lists must have changed, as pasting adds the copies and selects them.
    if (const std::optional<PastedInPlace> pasted = std::exchange(pastedInPlace_, std::nullopt);
        pasted && loose && selection) {
        const ElementList& selectedBefore = static_cast<const ElementRunPainter&>(*runs_[1]).children();
        // The selection's run must still hold exactly the shown originals, the selection must now
        // be exactly the copies, and each original must vouch that its copy draws alike. If one of
        // these fails, copied stays empty and the runs are refreshed as after an ordinary change.
        if (!selectedBefore.empty() && pasted->originals.size() == pasted->copies.size() &&
            std::all_of(pasted->originals.begin(), pasted->originals.end(),
                        [](const ElementPtr& e) { return e->copyDrawsAlike(); }) &&
            elementSelectComponent()->children() == pasted->copies &&
            shownOnCanvas(pasted->originals) == selectedBefore) {
            copied = selectedBefore.size();
        }
    }
    // The loose run goes first, while runs_[1] still holds the originals: the change reported for
    // the loose run may point to runs_[1] as showing the copies.
    if (loose) refreshRun(runs_[0], elements_, copied);
    if (selection) refreshRun(runs_[1], elementSelectComponent()->children(), copied);
    for (size_t i = 0; i < runs_.size(); ++i) {
        auto& run = static_cast<ElementRunPainter&>(*runs_[i]);
        // An empty run has no bounds worth following.
        if ((i == 0 ? loose : selection) || run.children().empty()) continue;
        if (boundsStale_) {
            // If 5000 members each report a move by (3, 0), the list of changes overflows, yet the
            // common step still lets the bounds be shifted once instead of summed over 5000
            // children.
            if (const auto step = movedSinceFrame(run)) {
                run.shiftBy(*step);
            } else {
                run.updatePaintPropertyFromChildren();
            }
            continue;
        }
        // The element is not looked up among the members, so a run may also grow to hold one that
        // is not its own.
        for (const auto& element : changedSinceFrame_) {
            if (const auto b = element->elementsBounds()) run.widenTo(*b);
        }
    }
    changedSinceFrame_.clear();
    boundsStale_ = false;
    // An empty record means that nothing has moved yet; an absent one means that something changed
    // in another way. Every refresh therefore ends with an empty record, created again if it was
    // dropped.
    if (movesSinceFrame_) {
        movesSinceFrame_->clear();
    } else {
        movesSinceFrame_.emplace();
    }
}

// Gives the step shared by all members of the run, as movedAlike finds it from the record and
// their addresses. Without a record there is no answer, and the caller sums the bounds.
std::optional<QPointF> CanvasElementManager::movedSinceFrame(const ElementGroupPainter& run) const {
    if (!movesSinceFrame_) return std::nullopt;
    std::vector<const ElementPainter*> members;
    members.reserve(run.children().size());
    for (const auto& member : run.children()) members.push_back(member.get());
    return movedAlike(*movesSinceFrame_, members);
}

// Compares the run with its list, tells the picture cache how the members differ, and replaces
// them. The threshold applies to the whole list, hidden elements included; below it the run
// becomes empty and its picture is dropped.
void CanvasElementManager::refreshRun(const ElementPtr& run, const ElementList& list,
                                      std::optional<size_t> copied) {
    auto& group = static_cast<ElementRunPainter&>(*run);
    // A few elements are drawn one by one; so are hidden ones (not at all).
    ElementList members =
        list.size() >= ElementSceneIndex::indexedCount ? shownOnCanvas(list) : ElementList{};
    // The same members: their bounds followed each change.
    if (members == group.children()) return;
    // Refers to the run's own list, so the change has to be worked out before resetChildren
    // replaces it.
    const ElementList& before = group.children();
    ElementPictureCache::RunChange change;
    change.joinedOrLeft = joinedOrLeft(before, members);
    // Too many joined to list, all after the members of before: a paste of many.
    if (!change.joinedOrLeft && !before.empty() && members.size() > before.size() &&
        std::equal(before.begin(), before.end(), members.begin())) {
        // The index of the first member that joined: going from 1000 members to 1600, the 600 new
        // ones are too many for joinedOrLeft, and appendedFrom is 1000.
        change.appendedFrom = before.size();
        // The copies of the selection's members, as it orders them.
        if (copied && run != runs_[1] && members.size() - before.size() == *copied &&
            std::equal(members.begin() + qsizetype(before.size()), members.end(),
                       elementSelectComponent()->children().begin(), elementSelectComponent()->children().end())) {
            // Set only for the loose run, when its new tail matches the selection in number and
            // order, so the selection's picture can stand for that tail.
            change.appendedAsShownBy = runs_[1].get();
        }
    }
    // The same for the selection's run: all its members were replaced by as many copies. When the
    // difference was short enough to be listed, joinedOrLeft already tells it.
    change.copiesInPlace = copied && run == runs_[1] && !change.joinedOrLeft && members.size() == *copied;
    group.resetChildren(std::move(members));
    // After resetChildren, so that the cache is handed the new members along with the change.
    pictureCache().runMembersChanged(run, group.children(), change);
    // An empty run is never drawn, so nothing would show its picture again.
    if (group.children().empty()) pictureCache().drop(run.get());
}

// Tries to draw a whole run from its picture. On no and awaitingPicture the caller still has the
// elements to deal with; fromPicture means that the run is done, including any members drawn here
// on top of the picture or in its holes.
CanvasElementManager::RunDrawn CanvasElementManager::paintRun(QPainter& canvas, const ElementPtr& run,
                                                              const ElementList& list,
                                                              ElementSceneIndex& index,
                                                              const PaintMeta& paintMeta) {
    // The same threshold as in refreshRun: a shorter list has an empty run.
    if (paintMeta.hostObject() != canvasDelegate_ || list.size() < ElementSceneIndex::indexedCount)
        return RunDrawn::no;
    // Refreshed at the start of the frame; after a change within it the elements are drawn one by one.
    const bool stale = run == runs_[0] ? looseStale_ : selectionStale_;
    // Any change noted after refreshRuns means that the run's members or bounds may no longer
    // match the elements.
    if (stale || static_cast<const ElementRunPainter&>(*run).children().empty() ||
        !changedSinceFrame_.empty() || boundsStale_) {
        return RunDrawn::no;
    }
    // Filled in by the cache and read only for withHoles; the other results return before it is
    // used.
    ElementPictureCache::RunHoles holes;
    switch (pictureCache().paintRun(canvas, run, paintMeta, holes)) {
        case ElementPictureCache::RunPainted::no:
            return RunDrawn::no;
        case ElementPictureCache::RunPainted::awaiting:
            return RunDrawn::awaitingPicture;
        case ElementPictureCache::RunPainted::whole:
            return RunDrawn::fromPicture;
        case ElementPictureCache::RunPainted::withHoles:
            break;
    }
    // The members that joined after the picture lie above it, drawn in their order.
    if (holes.drawnFrom) {
        const ElementList& members = static_cast<const ElementRunPainter&>(*run).children();
        // With drawnFrom at 1000 in a run of 1600, members 1000 to 1599 are drawn here, less those
        // outside the repainted parts.
        for (size_t i = *holes.drawnFrom; i < members.size(); ++i) {
            if (meetsRepainted(*members[i])) paintElement(canvas, members[i], paintMeta);
        }
        return RunDrawn::fromPicture;
    }
    // The places the picture leaves out: every member there drawn in its order. None: an older
    // picture serves whole until the new one is made.
    if (holes.scene.empty()) return RunDrawn::fromPicture;
    canvas.save();
    // Elements reaching beyond a hole are cut at its edge. Without the clip they would paint again
    // over neighbours that the picture already shows in the right order. The region is in view
    // units, while holes.scene serves the tests in scene units.
    canvas.setClipRegion(holes.view, Qt::IntersectClip);
    // The index returns places in the list it is asked about, so list and index must belong
    // together: elements_ with elementsIndex_, the selection with selectionIndex_.
    for (const uint32_t i : index.candidates(list, holes.scene)) {
        const ElementPtr& element = list[i];
        if (std::any_of(holes.scene.begin(), holes.scene.end(),
                        [&](const QRectF& r) { return element->isVisibleInSceneRect(r); })) {
            paintElement(canvas, element, paintMeta);
        }
    }
    canvas.restore();
    return RunDrawn::fromPicture;
}

void CanvasElementManager::handleElementEvent(const PointerEvent& event) {
    canvasElementControlManager().handleEvent(event);
}

// Before and after follow the direction of the step: an undo passes the list it leaves as before
// and the list it restores as after.
void CanvasElementManager::dispatchListChanged(const ElementList& before, const ElementList& after,
                                               const ElementList& changed, UndoType type) {
    canvasDelegate_->dispatchCanvasElementListChanged(before, after, changed, type);
}

// Entries must not be null here or in detachAll; callers that accept null filter it out earlier.
void CanvasElementManager::attachAll(const ElementList& list) {
    for (const auto& element : list) element->attachToCanvasDelegate(canvasDelegate_);
}

void CanvasElementManager::detachAll(const ElementList& list) {
    for (const auto& element : list) element->detachFromCanvasDelegate();
}

bool CanvasElementManager::isTopLevel(const ElementPtr& element) const {
    return contains(elements_, element);
}

void CanvasElementManager::addElement(const ElementPtr& element) {
    if (element) addElementList({element});
}

// Appends the elements, selects them and scrolls to them, as one undo step. An empty list does
// nothing and records nothing.
void CanvasElementManager::addElementList(const ElementList& list, std::optional<QPointF> offset) {
    if (list.empty()) return;
    if (offset) {
        // Moved before the lists are stored, so undo and redo handle the elements already in their
        // final place and need not know the offset.
        for (const auto& element : list)
            element->translateElement(Matrix4::translation(offset->x(), offset->y()));
    }
    // Must be copied before the insertion, as this is the list that undo puts back.
    const SharedList before = share(elements_);
    elements_.insert(elements_.end(), list.begin(), list.end());
    attachAll(list);
    dispatchListChanged(*before, elements_, list, UndoType::normal);
    resetSelectElement(list);
    canvasDelegate_->showRect(std::nullopt, elementSelectComponent());
    const SharedList after = share(elements_);
    const SharedList added = share(list);
    // The actions restore whole lists rather than reversing the single edit, so they rely on being
    // run in stack order. The shared lists also keep removed elements alive for as long as the
    // action exists.
    canvasDelegate_->canvasUndoManager().add(UndoActionItem(
        [this, before, after, added] {
            // The selection is told while the elements are still attached; only then are they
            // detached and the change is dispatched.
            elements_ = *before;
            canvasElementControlManager().onCanvasElementDeleted(*added);
            detachAll(*added);
            dispatchListChanged(*after, elements_, *added, UndoType::undo);
        },
        [this, before, after, added] {
            elements_ = *after;
            attachAll(*added);
            dispatchListChanged(*before, elements_, *added, UndoType::redo);
        }));
}

// These elements are drawn above the selection's handles. They form no undo step, and findElement
// does not look at them. Null and an element already in the list give false.
bool CanvasElementManager::addAfterElement(const ElementPtr& element) {
    if (!element || contains(afterElements_, element)) return false;
    afterElements_.push_back(element);
    if (element->canvasDelegate() != canvasDelegate_) element->attachToCanvasDelegate(canvasDelegate_);
    canvasDelegate_->refresh();
    return true;
}

// Takes the given elements out of elements_ and returns what left. With {A, G} where G holds B and
// C, giving B takes out the whole of G. Callers must use the returned list, since it can differ
// from the one they passed.
ElementList CanvasElementManager::removeElementListFromTop(const ElementList& list) {
    // Looked up by address: searching the list for each given element (and each group's members
    // for it) costs their product, minutes for Delete of an ungrouped drawing with all selected.
    PointerTable<bool> topLevel(elements_.size());
    // Entered once for the whole call, so each given element costs one lookup.
    for (const auto& top : elements_)
        if (top) topLevel.at(top.get()) = true;
    // A grouped element stands for the first top-level group holding it among its single elements;
    // read only once such an element is given.
    std::unordered_map<const ElementPainter*, const ElementPtr*> ownerOf;
    bool ownersRead = false;
    const auto readOwners = [&] {
        ownersRead = true;
        std::vector<const ElementList*> lists;
        for (const auto& top : elements_) {
            const ElementList* members = top->groupMembers();
            if (!members) continue;
            lists.assign(1, members);
            // Nested groups are unfolded with a stack of lists instead of recursion. Only members
            // without members of their own are recorded, each under its top-level group, and
            // emplace keeps the first owner if one is met twice.
            while (!lists.empty()) {
                const ElementList* at = lists.back();
                lists.pop_back();
                for (const auto& member : *at) {
                    if (const ElementList* inner = member->groupMembers())
                        lists.push_back(inner);
                    else
                        ownerOf.emplace(member.get(), &top);
                }
            }
        }
    };
    ElementList taken;
    taken.reserve(list.size());
    for (const auto& element : list) {
        if (!element) continue;
        // Tested first, so an ordinary removal of top-level elements never has to read the groups.
        if (topLevel.find(element.get())) {
            taken.push_back(element);
            continue;
        }
        if (!ownersRead) readOwners();
        const auto owner = ownerOf.find(element.get());
        // An element found nowhere is passed on as itself. Giving both B and C of one group puts
        // that group into taken twice.
        taken.push_back(owner != ownerOf.end() ? *owner->second : element);
    }
    return ElementListOps::takeOutFirst(elements_, taken);
}

void CanvasElementManager::removeElementList(const ElementList& list) {
    if (list.empty()) return;
    const SharedList before = share(elements_);
    const SharedList removed = share(removeElementListFromTop(list));
    // Nothing given was on the canvas, so there is no change to report and no empty undo step.
    if (removed->empty()) return;
    // The same order as in redo: the selection lets go of the elements before they lose their
    // canvas, and listeners hear of the change last.
    canvasElementControlManager().onCanvasElementDeleted(*removed);
    detachAll(*removed);
    dispatchListChanged(*before, elements_, *removed, UndoType::normal);
    const SharedList after = share(elements_);
    canvasDelegate_->canvasUndoManager().add(UndoActionItem(
        [this, before, after, removed] {
            elements_ = *before;
            attachAll(*removed);
            dispatchListChanged(*after, elements_, *removed, UndoType::undo);
        },
        [this, before, after, removed] {
            elements_ = *after;
            canvasElementControlManager().onCanvasElementDeleted(*removed);
            detachAll(*removed);
            dispatchListChanged(*before, elements_, *removed, UndoType::redo);
        }));
}

// Takes out the old elements and appends the new ones, as one undo step. Either list may be empty,
// but not both. The new elements land at the end of the list, not in the places of the old ones.
void CanvasElementManager::replaceElementList(const ElementList& oldList, const ElementList& newList) {
    if (oldList.empty() && newList.empty()) return;
    const SharedList before = share(elements_);
    // Only what actually left the list is detached: a child of a group stands for its group.
    const SharedList removed = share(removeElementListFromTop(oldList));
    elements_.insert(elements_.end(), newList.begin(), newList.end());
    // Detach before attach, here and in both actions: an element in both lists has to end up
    // attached, and the reverse order would leave it without a canvas.
    detachAll(*removed);
    attachAll(newList);
    dispatchListChanged(*before, elements_, newList, UndoType::normal);
    const SharedList after = share(elements_);
    const SharedList added = share(newList);
    canvasDelegate_->canvasUndoManager().add(UndoActionItem(
        [this, before, after, removed, added] {
            elements_ = *before;
            detachAll(*added);
            attachAll(*removed);
            dispatchListChanged(*after, elements_, *added, UndoType::undo);
        },
        [this, before, after, removed, added] {
            elements_ = *after;
            detachAll(*removed);
            attachAll(*added);
            dispatchListChanged(*before, elements_, *added, UndoType::redo);
        }));
    // With no new elements this is a removal, and there is nothing to select.
    if (!newList.empty()) resetSelectElement(newList);
}

// Elements in both lists are detached and attached again; attaching last leaves them on the
// canvas. It neither dispatches nor records anything, so callers do both.
void CanvasElementManager::resetElementListFrom(const ElementList& from, const ElementList& to) {
    detachAll(from);
    elements_ = to;
    attachAll(to);
}

// Swaps the whole list as one undo step; grouping and ungrouping are built on it. The changed
// elements it reports are the complete new list, in undo as well. It does not touch the selection,
// so callers select afterwards.
void CanvasElementManager::resetElementList(ElementList list, bool showRect) {
    const SharedList before = share(elements_);
    const SharedList after = share(std::move(list));
    resetElementListFrom(*before, *after);
    dispatchListChanged(*before, *after, *after, UndoType::normal);
    // The group exists only to hand showRect the bounds of the whole list; it never enters
    // elements_.
    if (showRect && !after->empty())
        canvasDelegate_->showRect(std::nullopt, ElementGroupPainter::createGroup(*after));
    canvasDelegate_->canvasUndoManager().add(UndoActionItem(
        [this, before, after] {
            resetElementListFrom(*after, *before);
            dispatchListChanged(*after, *before, *after, UndoType::undo);
        },
        [this, before, after] {
            resetElementListFrom(*before, *after);
            dispatchListChanged(*before, *after, *after, UndoType::redo);
        }));
}

void CanvasElementManager::copyElement(const ElementPtr& element) {
    if (!element) return;
    // The selection component is a frame around its children, not an element of the list, so the
    // children are copied in its place. The offset keeps a copy from hiding its original: one at
    // (50, 20) gives a copy at (60, 30).
    if (element == elementSelectComponent()) {
        copyElementList(getAllSelectedElement(), QPointF(10, 10));
    } else {
        copyElementList({element}, QPointF(10, 10));
    }
}

void CanvasElementManager::copyElementList(const ElementList& list, std::optional<QPointF> offset) {
    // Lives until the function returns, so it covers both the copying and the adding.
    DisplayMetrics::PinnedRatio pinned;
    ElementList copies;
    for (const auto& element : list) copies.push_back(element->copyElement());
    addElementList(copies, offset);
    // Set last, because a property change reported while the copies are being added would clear
    // it. Copies made with an offset do not lie on their originals, so they leave no note.
    if (!offset) pastedInPlace_ = PastedInPlace{list, copies};
}

void CanvasElementManager::groupElement(const ElementList& list) {
    // Only top-level elements can be grouped; a child of a group would end up in two places.
    const ElementList members = ElementListOps::heldOnce(elements_, list);
    // One element alone makes no group, and then neither an event nor an undo step follows.
    if (members.size() < 2) return;
    ElementList newList = elements_;
    ElementListOps::takeOutFirst(newList, members);
    auto group = ElementGroupPainter::createGroup(members);
    // The group goes to the end of the list whatever places its members had: grouping B and D in
    // {A, B, C, D} gives {A, C, G}.
    newList.push_back(group);
    canvasDelegate_->dispatchCanvasGroupChanged();
    resetElementList(std::move(newList));
    resetSelectElement({group});
}

// Accepts only a top-level group with children. The children go to the end of the list in their
// own order: {A, G, D} with B and C in G becomes {A, D, B, C}.
void CanvasElementManager::ungroupElement(const ElementPtr& element) {
    auto group = std::dynamic_pointer_cast<ElementGroupPainter>(element);
    if (!group || group->children().empty() || !isTopLevel(group)) return;
    ElementList newList = elements_;
    removeFirst(newList, group);
    // Copied, as the list is still needed for the selection after the canvas's list has been
    // replaced.
    const ElementList children = group->children();
    newList.insert(newList.end(), children.begin(), children.end());
    canvasDelegate_->dispatchCanvasUngroupChanged();
    resetElementList(std::move(newList));
    resetSelectElement(children);
}

void CanvasElementManager::resetSelectElement(const ElementList& list) {
    elementSelectComponent()->resetSelectElement(list);
}

void CanvasElementManager::addSelectElement(const ElementPtr& element) {
    if (!element) return;
    ElementList list = elementSelectComponent()->children();
    list.push_back(element);
    resetSelectElement(list);
}

void CanvasElementManager::removeSelectElement(const ElementPtr& element) {
    ElementList list = elementSelectComponent()->children();
    // An element that was not selected leaves the selection alone, without a needless reset.
    if (removeFirst(list, element)) resetSelectElement(list);
}

void CanvasElementManager::selectAllElement() {
    resetSelectElement(elements_);
    canvasDelegate_->showRect();
}

void CanvasElementManager::updateSelectComponentPaintProperty() {
    elementSelectComponent()->updatePaintPropertyFromChildren();
}

bool CanvasElementManager::isSelectedElement() {
    return canvasElementControlManager().isSelectedElement();
}

int CanvasElementManager::selectedElementCount() {
    return canvasElementControlManager().selectedElementCount();
}

std::shared_ptr<ElementSelectComponent> CanvasElementManager::elementSelectComponent() {
    return canvasElementControlManager().elementSelectComponent();
}

// Null without a selection; otherwise the selection component decides which element stands for it.
ElementPtr CanvasElementManager::selectedElement() {
    if (!isSelectedElement()) return nullptr;
    return elementSelectComponent()->selectedChildElement();
}

ElementList CanvasElementManager::getAllSelectedElement() {
    return elementSelectComponent()->children();
}

// Asks each selected element whether it contains this one, so an element inside a selected group
// can count as selected too. The selection component itself always counts, even while it is empty.
bool CanvasElementManager::isElementSelected(const ElementPtr& element) {
    if (!element) return false;
    if (element == elementSelectComponent()) return true;
    const auto& selected = elementSelectComponent()->children();
    return std::any_of(selected.begin(), selected.end(),
                       [&](const ElementPtr& s) { return s->containsElement(element.get()); });
}

bool CanvasElementManager::isSelectedGroupElements() {
    return canvasElementControlManager().isSelectedGroupElements();
}

bool CanvasElementManager::isSelectedGroupPainter() {
    return canvasElementControlManager().isSelectedGroupPainter();
}

// Covers elements_ only, through a temporary group that unites the bounds. An empty canvas has
// none, which differs from bounds of zero size.
std::optional<QRectF> CanvasElementManager::allElementsBounds() const {
    if (elements_.empty()) return std::nullopt;
    const auto group = ElementGroupPainter::createGroup(elements_);
    return group->paintProperty()->paintBounds();
}

ElementList CanvasElementManager::allSingleElements() const {
    return CanvasElementIterableEx::getAllSingleElement(elements_);
}

// Returns the hits in list order, so of several overlapping elements the last one was drawn on
// top. Locked and hidden elements are never hit. If both a rectangle and a point are given, the
// rectangle alone decides which elements are within reach, but hitTest gets both.
ElementList CanvasElementManager::findElement(std::optional<QPointF> point,
                                              std::optional<QRectF> rect) const {
    ElementList hits;
    // An element is hit only within its reach of its bounds: those farther away are passed over without
    // the outline test, which a tap would otherwise run for every one of many loose elements. Only
    // exact bounds (an element on this canvas) tell that.
    const std::optional<QRectF> probe = rect    ? rect
                                        : point ? std::optional<QRectF>(QRectF(*point, QSizeF(1, 1)))
                                                : std::nullopt;
    const double reach = ElementPainter::hitMargin + 1;
    const auto outOfReach = [&](const ElementPtr& element) {
        // False means only that the element cannot be ruled out; hitTest then decides.
        if (!probe || element->canvasDelegate() != canvasDelegate_) return false;
        const auto bounds = element->elementsBounds();
        if (!bounds) return false;
        // Normalized because a negative width or height would swap the edges and spoil the
        // comparisons. If reach were 5, bounds from 100 to 200 would count as 95 to 205; a tap at
        // 90 probes 90 to 91 and is passed over.
        const QRectF near = bounds->normalized().adjusted(-reach, -reach, reach, reach);
        const QRectF p = probe->normalized();
        return near.right() < p.left() || p.right() < near.left() || near.bottom() < p.top() ||
               p.bottom() < near.top();
    };
    for (const auto& element : elements_) {
        if (element->isLockOperate() || !element->isShownOnCanvas()) continue;
        if (outOfReach(element)) continue;
        // Counts only the elements that got as far as the outline test.
        ++findElementOutlineTests_;
        if (element->hitTest(point, rect)) hits.push_back(element);
    }
    return hits;
}

namespace {

// Finds the group that directly holds the element, not the outermost one as
// removeElementListFromTop does. A group's own children are compared before its nested groups are
// searched. An element that is top-level or absent gives null.
std::shared_ptr<ElementGroupPainter> findInChildren(const ElementList& list, const ElementPainter* element) {
    for (const auto& candidate : list) {
        auto group = std::dynamic_pointer_cast<ElementGroupPainter>(candidate);
        if (!group) continue;
        for (const auto& child : group->children()) {
            if (child.get() == element) return group;
        }
        if (auto found = findInChildren(group->children(), element)) return found;
    }
    return nullptr;
}

}  // namespace

std::shared_ptr<ElementGroupPainter> CanvasElementManager::findElementGroupPainter(
    const ElementPainter* element) const {
    return findInChildren(elements_, element);
}

// With 2 elements selected and lists of 0, 5 and 1 elements the text is "选中[2个元素 [0][5][1]";
// without a selection it is "[0][5][1]".
QString CanvasElementManager::toStringShort() {
    QString text;
    if (isSelectedElement()) text += QStringLiteral("选中[%1个元素 ").arg(selectedElementCount());
    return text + QStringLiteral("[%1][%2][%3]")
                      .arg(beforeElements_.size())
                      .arg(elements_.size())
                      .arg(afterElements_.size());
}

}  // namespace kx
