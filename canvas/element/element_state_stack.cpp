#include "canvas/element/element_state_stack.h"

#include <algorithm>
#include <bit>
#include <typeinfo>
#include <unordered_map>

#include "canvas/core/canvas_delegate.h"
#include "canvas/element/element_group_painter.h"
#include "canvas/manager/canvas_element_manager.h"
#include "canvas/manager/element_picture_cache.h"
#include "foundation/util/huge_pages.h"
#include "foundation/util/parallel_runs.h"

namespace kx {

namespace {

thread_local bool restoring = false;
thread_local quint64 rowsSaved = 0;

constexpr quint64 kFlipX = 1;
constexpr quint64 kFlipY = 2;
constexpr quint64 kHasProperty = 4;
constexpr int kFlagsSlot = ElementStateStack::kPropertySlots - 1;

// A block of numbers from this size on is kept for the next stack. Each step of an edit of a large
// design wants one of the same size, and fresh pages cost more to fault in than the step spends
// reading its rows: the 35 MB of 200,000 took 80-140 ms on a virtual machine, against 5 ms reused.
constexpr std::size_t kSpareFrom = std::size_t(4) << 20;

// Rows of a large stack read on one pool task: enough that a task outweighs handing it over.
constexpr std::size_t kRowsPerRun = 4096;

// How far ahead of the row being changed the rest of what its change reads is asked for, as a large
// group's change asks for it.
constexpr std::size_t kRowPartsAhead = 8;

// Few lists are alike at once: an edit's members, and its group and selection.
constexpr std::size_t kSharedLists = 8;

void writeProperty(const std::optional<PaintProperty>& property, ElementStateStack::Slots& out) {
    if (!property) {
        std::fill(out.begin(), out.begin() + ElementStateStack::kPropertySlots, 0);
        return;
    }
    const PaintProperty& p = *property;
    const double values[] = {p.left, p.top, p.width, p.height, p.scaleX, p.scaleY, p.skewX, p.skewY, p.angle};
    static_assert(std::size(values) == kFlagsSlot);
    for (int i = 0; i < kFlagsSlot; ++i) out[i] = std::bit_cast<quint64>(values[i]);
    out[kFlagsSlot] = kHasProperty | (p.flipX ? kFlipX : 0) | (p.flipY ? kFlipY : 0);
}

std::optional<PaintProperty> readProperty(const ElementStateStack::Slots& numbers) {
    if (!(numbers[kFlagsSlot] & kHasProperty)) return std::nullopt;
    PaintProperty p;
    double* values[] = {&p.left,   &p.top,   &p.width, &p.height, &p.scaleX,
                        &p.scaleY, &p.skewX, &p.skewY, &p.angle};
    for (int i = 0; i < kFlagsSlot; ++i) *values[i] = std::bit_cast<double>(numbers[i]);
    p.flipX = numbers[kFlagsSlot] & kFlipX;
    p.flipY = numbers[kFlagsSlot] & kFlipY;
    return p;
}

ElementPainter::BoundNumbers boundOf(const ElementStateStack::Slots& numbers) {
    ElementPainter::BoundNumbers bound;
    std::copy(numbers.begin() + ElementStateStack::kPropertySlots, numbers.end(), bound.begin());
    return bound;
}

// Puts the numbers on the element; only the parts whose numbers are named, so an unchanged part sends
// no notice and writes nothing.
void apply(ElementPainter& element, const ElementStateStack::Slots& numbers, bool property, bool bound) {
    if (property) element.setPaintProperty(readProperty(numbers));
    if (bound) element.restoreBoundNumbers(boundOf(numbers));
}

}  // namespace

ElementStateStack::RestoringScope::RestoringScope() : outer(std::exchange(restoring, true)) {}

ElementStateStack::RestoringScope::~RestoringScope() {
    restoring = outer;
}

bool ElementStateStack::isRestoring() {
    return restoring;
}

ElementStateStack::Slots ElementStateStack::slotsOf(const ElementPainter& element) {
    Slots numbers{};
    writeProperty(element.paintProperty(), numbers);
    ElementPainter::BoundNumbers bound{};
    element.saveBoundNumbers(bound);
    std::copy(bound.begin(), bound.end(), numbers.begin() + kPropertySlots);
    return numbers;
}

namespace {

std::size_t treeSize(const ElementPainter& element) {
    std::size_t size = 1;
    if (const ElementList* members = element.groupMembers())
        for (const auto& child : *members) size += treeSize(*child);
    return size;
}

}  // namespace

quint64 ElementStateStack::rowsSavedOnThisThread() {
    return rowsSaved;
}

void ElementStateStack::saveFrom(const ElementPtr& element) {
    if (!element) return;
    const std::size_t first = elements_.size();
    roots_.push_back(element);
    const bool plain = typeid(*this) == typeid(ElementStateStack);
    // A plain stack lists its elements in save's order first, then reads their numbers side by
    // side on the pool: a large group's members lie far apart in memory, and one thread reading
    // them waits on each in turn.
    if (plain) listElements(element);
    const std::size_t needed = plain ? elements_.size() : first + treeSize(*element);
    if (numbers_.capacity() == 0 && spareNumbers().capacity() >= needed) numbers_.swap(spareNumbers());
    // One block of the very size at every step of an edit.
    numbers_.reserve(needed);
    if (first == 0) HugePages::advise(numbers_.data(), numbers_.capacity() * sizeof(Slots));
    if (!plain) {
        elements_.reserve(needed);
        save(element);
        return;
    }
    numbers_.resize(needed);
    ParallelRuns::each(needed - first, kRowsPerRun, [&](std::size_t from, std::size_t to) {
        for (std::size_t i = first + from; i < first + to; ++i) numbers_[i] = slotsOf(*elements_[i]);
    });
}

ElementStateStack::~ElementStateStack() {
    // Each release writes the element's counts.
    for (std::size_t i = 0; i < elements_.size(); ++i) {
        ElementPainter::prefetchAhead(elements_, i);
        elements_[i].reset();
    }
    if (numbers_.capacity() * sizeof(Slots) < kSpareFrom || numbers_.capacity() <= spareNumbers().capacity()) return;
    numbers_.clear();
    spareNumbers() = std::move(numbers_);
}

std::vector<std::optional<PaintProperty>>& ElementStateStack::spareChanged() {
    // Kept from step to step of a gesture: each wants one of the same size.
    thread_local std::vector<std::optional<PaintProperty>> changed;
    return changed;
}

ElementStateStack::Numbers& ElementStateStack::spareNumbers() {
    thread_local Numbers spare;
    return spare;
}

void ElementStateStack::releaseSpareNumbers() {
    Numbers().swap(spareNumbers());
    releaseSpareChanged();
}

void ElementStateStack::releaseSpareChanged() {
    std::vector<std::optional<PaintProperty>>().swap(spareChanged());
}

void ElementStateStack::listElements(const ElementPtr& element) {
    ++rowsSaved;
    elements_.push_back(element);
    if (const ElementList* members = element->groupMembers()) {
        for (std::size_t i = 0; i < members->size(); ++i) {
            ElementPainter::prefetchAhead(*members, i);
            if (const ElementPtr& child = (*members)[i]) listElements(child);
        }
    }
}

void ElementStateStack::save(const ElementPtr& element) {
    if (!element) return;
    ++rowsSaved;
    elements_.push_back(element);
    numbers_.push_back(slotsOf(*element));
    if (const ElementList* members = element->groupMembers()) {
        for (const auto& child : *members) save(child);
    }
}

void ElementStateStack::restore() {
    RestoringScope scope;
    for (std::size_t i = 0; i < elements_.size(); ++i) apply(*elements_[i], numbers_[i], true, true);
}

namespace {

// The trees' elements in save's order, one at a time.
class SavedOrder {
public:
    explicit SavedOrder(const ElementList& roots) { lists_.emplace_back(&roots, 0); }

    const ElementPtr* next() {
        while (!lists_.empty()) {
            auto& [list, at] = lists_.back();
            if (at == list->size()) {
                lists_.pop_back();
                continue;
            }
            const ElementPtr& element = (*list)[at++];
            if (!element) continue;
            if (const ElementList* members = element->groupMembers(); members && !members->empty())
                lists_.emplace_back(members, 0);
            return &element;
        }
        return nullptr;
    }

private:
    std::vector<std::pair<const ElementList*, std::size_t>> lists_;
};

}  // namespace

bool ElementStateStack::restoreChanged(const RowChange& change) {
    if (typeid(*this) != typeid(ElementStateStack)) {
        restore();
        return false;
    }
    // Each row's new geometry first, side by side on the pool: a turn or a stretch of a large group
    // spends more on its arithmetic than on telling the members. The first row alone first, as the
    // others' change may follow from it.
    std::vector<std::optional<PaintProperty>>& changed = spareChanged();
    changed.resize(elements_.size());
    const auto changeRow = [&](std::size_t i) {
        std::optional<PaintProperty> property = readProperty(numbers_[i]);
        if (property) change(i, *property);
        changed[i] = property;
    };
    if (!elements_.empty()) changeRow(0);
    if (elements_.size() > 1) {
        ParallelRuns::each(elements_.size() - 1, kRowsPerRun, [&](std::size_t from, std::size_t to) {
            for (std::size_t i = from + 1; i < to + 1; ++i) changeRow(i);
        });
    }
    CanvasDelegate* delegate = roots_.empty() ? nullptr : roots_.front()->canvasDelegate();
    const ElementPictureCache* cache = delegate ? &delegate->canvasElementManager().pictureCache() : nullptr;
    SavedOrder live(roots_);
    for (std::size_t i = 0; i < elements_.size(); ++i) {
        ElementPainter::prefetchAhead(elements_, i);
        if (i + kRowPartsAhead < elements_.size()) {
            const ElementPainter* ahead = elements_[i + kRowPartsAhead].get();
            ahead->prefetchForChange();
            if (cache) cache->prefetchChange(ahead);
        }
        const ElementPtr* at = live.next();
        // A tree changed since the save: the change must walk the trees as they are now.
        if (!at || *at != elements_[i]) {
            restore();
            return false;
        }
        ElementPainter& element = *elements_[i];
        const Slots& numbers = numbers_[i];
        // What follows the geometry first, so that the change writes it from the saved numbers.
        element.restoreBoundNumbers(boundOf(numbers));
        const std::optional<PaintProperty>& property = changed[i];
        // A change is told when the property differs from what it was; otherwise the element still
        // hears of the step, as a change that leaves its property alone tells it.
        const auto& was = element.paintProperty();
        const bool told = was && was != property;
        element.setPaintProperty(property);
        if (!told) element.dispatchSelfElementRawChanged();
    }
    if (live.next()) {
        restore();
        return false;
    }
    return true;
}

std::pair<std::shared_ptr<ElementStateChange>, std::shared_ptr<ElementStateChange>>
ElementStateStack::changesTo(const ElementStateStack& after, ElementStateSharing& sharing) const {
    auto undo = std::make_shared<ElementStateChange>();
    auto redo = std::make_shared<ElementStateChange>();
    addChangedParts(after, *undo, *redo);

    // Pairs of rows of one element; an element on one side only keeps all its numbers there.
    std::vector<std::pair<Row, Row>> pairs;
    const bool aligned = elements_ == after.elements_;
    if (aligned) {
        pairs.reserve(elements_.size());
        for (std::size_t i = 0; i < elements_.size(); ++i) pairs.emplace_back(row(i), after.row(i));
    } else {
        std::unordered_map<const ElementPainter*, std::size_t> later;
        for (std::size_t i = 0; i < after.elements_.size(); ++i) later[after.elements_[i].get()] = i;
        for (std::size_t i = 0; i < elements_.size(); ++i) {
            const auto found = later.find(elements_[i].get());
            pairs.emplace_back(row(i), found != later.end() ? after.row(found->second) : Row{});
            if (found != later.end()) later.erase(found);
        }
        for (std::size_t i = 0; i < after.elements_.size(); ++i)
            if (later.count(after.elements_[i].get())) pairs.emplace_back(Row{}, after.row(i));
    }

    // Elements grouped by the numbers they changed, in the order first met.
    using Rows = std::vector<Row>;
    struct Gathered {
        quint32 mask = 0;
        Rows before;
        Rows after;
    };
    std::vector<Gathered> gathered;
    constexpr quint32 kAll = (quint32(1) << kSlots) - 1;
    static_assert(kSlots < 32);
    for (const auto& [was, is] : pairs) {
        quint32 mask = kAll;
        if (was.element && is.element) {
            mask = 0;
            for (int slot = 0; slot < kSlots; ++slot)
                if ((*was.numbers)[slot] != (*is.numbers)[slot]) mask |= quint32(1) << slot;
            if (!mask) continue;
        }
        auto it = std::find_if(gathered.begin(), gathered.end(), [&](const Gathered& g) {
            return g.mask == mask && (g.before.front().element != nullptr) == (was.element != nullptr) &&
                   (g.after.front().element != nullptr) == (is.element != nullptr);
        });
        if (it == gathered.end()) it = gathered.insert(gathered.end(), Gathered{mask, {}, {}});
        it->before.push_back(was);
        it->after.push_back(is);
    }

    for (auto& group : gathered) {
        const auto elements = sharing.share(group.before.size(), [&](std::size_t i) -> const ElementPtr& {
            return group.before[i].element ? *group.before[i].element : *group.after[i].element;
        });
        ElementStateChange::Segment undoSegment{elements, {}};
        ElementStateChange::Segment redoSegment{elements, {}};
        for (int slot = 0; slot < kSlots; ++slot) {
            if (!(group.mask >> slot & 1)) continue;
            const auto column = [&](const Rows& rows) {
                return sharing.share(elements, slot, [&](std::size_t i) { return (*rows[i].numbers)[slot]; });
            };
            // Before first: it is what the latest step left behind.
            if (group.before.front().element) undoSegment.columns.emplace_back(slot, column(group.before));
            if (group.after.front().element) redoSegment.columns.emplace_back(slot, column(group.after));
        }
        if (!undoSegment.columns.empty()) undo->segments_.push_back(std::move(undoSegment));
        if (!redoSegment.columns.empty()) redo->segments_.push_back(std::move(redoSegment));
    }
    return {undo, redo};
}

std::optional<std::pair<std::shared_ptr<ElementStateChange>, std::shared_ptr<ElementStateChange>>>
ElementStateStack::changesToNow(ElementStateSharing& sharing) const {
    if (typeid(*this) != typeid(ElementStateStack)) return std::nullopt;

    // The trees must still hold the saved elements in save's order; walked here, reading no numbers.
    std::size_t next = 0;
    bool same = true;
    const std::function<void(const ElementPtr&)> walk = [&](const ElementPtr& element) {
        if (!same || !element) return;
        if (next >= elements_.size() || elements_[next] != element) {
            same = false;
            return;
        }
        ++next;
        if (const ElementList* members = element->groupMembers()) {
            for (std::size_t i = 0; i < members->size(); ++i) {
                ElementPainter::prefetchAhead(*members, i);
                walk((*members)[i]);
            }
        }
    };
    for (const auto& root : roots_) walk(root);
    if (!same || next != elements_.size()) return std::nullopt;

    // Each saved row against its element's numbers now, in runs side by side on the pool (as
    // saveFrom reads them); only the numbers that changed are kept, in one column a number for the
    // elements that changed alike. The runs' gatherings are joined in row order, so the columns are
    // those of one walk in order.
    struct Gathered {
        quint32 mask = 0;
        std::vector<std::size_t> before;
        std::vector<std::vector<quint64>> after;
    };
    const auto gather = [](std::vector<Gathered>& gathered, quint32 mask) -> Gathered& {
        auto it = std::find_if(gathered.begin(), gathered.end(), [&](const Gathered& g) { return g.mask == mask; });
        if (it == gathered.end())
            it = gathered.insert(gathered.end(), Gathered{mask, {}, std::vector<std::vector<quint64>>(kSlots)});
        return *it;
    };
    const std::size_t runs = (elements_.size() + kRowsPerRun - 1) / kRowsPerRun;
    std::vector<std::vector<Gathered>> perRun(runs);
    ParallelRuns::each(elements_.size(), kRowsPerRun, [&](std::size_t from, std::size_t to) {
        std::vector<Gathered>& gathered = perRun[from / kRowsPerRun];
        for (std::size_t i = from; i < to; ++i) {
            const Slots& was = numbers_[i];
            const Slots now = slotsOf(*elements_[i]);
            quint32 mask = 0;
            for (int slot = 0; slot < kSlots; ++slot)
                if (was[slot] != now[slot]) mask |= quint32(1) << slot;
            if (!mask) continue;
            Gathered& group = gather(gathered, mask);
            group.before.push_back(i);
            for (int slot = 0; slot < kSlots; ++slot)
                if (mask >> slot & 1) group.after[slot].push_back(now[slot]);
        }
    });
    std::vector<Gathered> gathered;
    if (runs == 1) {
        gathered = std::move(perRun.front());
    } else {
        // Sized first: a block grown in steps would be faulted in afresh at each of them.
        for (const auto& run : perRun)
            for (const auto& part : run) gather(gathered, part.mask);
        for (auto& group : gathered) {
            std::size_t rows = 0;
            for (const auto& run : perRun)
                for (const auto& part : run)
                    if (part.mask == group.mask) rows += part.before.size();
            group.before.reserve(rows);
            for (int slot = 0; slot < kSlots; ++slot)
                if (group.mask >> slot & 1) group.after[slot].reserve(rows);
        }
        for (auto& run : perRun) {
            for (auto& part : run) {
                Gathered& group = gather(gathered, part.mask);
                group.before.insert(group.before.end(), part.before.begin(), part.before.end());
                for (int slot = 0; slot < kSlots; ++slot)
                    group.after[slot].insert(group.after[slot].end(), part.after[slot].begin(),
                                             part.after[slot].end());
            }
            run.clear();
        }
    }

    auto undo = std::make_shared<ElementStateChange>();
    auto redo = std::make_shared<ElementStateChange>();
    for (auto& group : gathered) {
        const auto elements = sharing.share(
            group.before.size(), [&](std::size_t i) -> const ElementPtr& { return elements_[group.before[i]]; });
        ElementStateChange::Segment undoSegment{elements, {}};
        ElementStateChange::Segment redoSegment{elements, {}};
        for (int slot = 0; slot < kSlots; ++slot) {
            if (!(group.mask >> slot & 1)) continue;
            // Before first: it is what the latest step left behind.
            undoSegment.columns.emplace_back(
                slot, sharing.share(elements, slot, [&](std::size_t i) { return numbers_[group.before[i]][slot]; }));
            const std::vector<quint64>& values = group.after[slot];
            redoSegment.columns.emplace_back(
                slot, sharing.share(elements, slot, [&](std::size_t i) { return values[i]; }));
        }
        undo->segments_.push_back(std::move(undoSegment));
        redo->segments_.push_back(std::move(redoSegment));
    }
    return std::make_pair(undo, redo);
}

void ElementStateStack::addChangedParts(const ElementStateStack&, ElementStateChange&,
                                        ElementStateChange&) const {}

void ElementStateChange::restore() const {
    ElementStateStack::RestoringScope scope;
    for (const auto& part : parts_) part->restore();
    for (const Segment& segment : segments_) {
        bool property = false;
        bool bound = false;
        for (const auto& [slot, column] : segment.columns)
            (slot < ElementStateStack::kPropertySlots ? property : bound) = true;
        for (std::size_t i = 0; i < segment.elements->size(); ++i) {
            ElementPainter& element = *(*segment.elements)[i];
            // The numbers the step did not change are the element's own: only the changed ones are put back.
            ElementStateStack::Slots numbers = ElementStateStack::slotsOf(element);
            for (const auto& [slot, column] : segment.columns) numbers[slot] = (*column)[i];
            apply(element, numbers, property, bound);
        }
    }
}

void ElementStateChange::countHeld(Held& held) const {
    const auto once = [&](const void* buffer, std::size_t bytes) {
        if (std::find(held.shared.begin(), held.shared.end(), buffer) != held.shared.end()) return;
        held.shared.push_back(buffer);
        held.bytes += bytes;
    };
    for (const Segment& segment : segments_) {
        once(segment.elements.get(), segment.elements->size() * sizeof(ElementPtr));
        for (const auto& [slot, column] : segment.columns)
            once(column.get(), column->size() * sizeof(quint64));
    }
    for (const auto& part : parts_) once(part.get(), part->heldBytes());
}

std::shared_ptr<const ElementList> ElementStateSharing::share(
    std::size_t size, const std::function<const ElementPtr&(std::size_t)>& elementAt) {
    const auto same = [&](const ElementList& list) {
        if (list.size() != size) return false;
        for (std::size_t i = 0; i < size; ++i)
            if (list[i] != elementAt(i)) return false;
        return true;
    };
    for (const auto& list : lists_)
        if (same(*list)) return list;
    ElementList elements(size);
    // Each copy writes its element's counts, far apart in memory: side by side on the pool, as
    // saveFrom reads the numbers.
    ParallelRuns::each(size, kRowsPerRun, [&](std::size_t from, std::size_t to) {
        for (std::size_t i = from; i < to; ++i) elements[i] = elementAt(i);
    });
    if (lists_.size() == kSharedLists) {
        const ElementList* gone = lists_.front().get();
        std::erase_if(columns_, [&](const auto& entry) { return entry.first.first == gone; });
        lists_.erase(lists_.begin());
    }
    lists_.push_back(std::make_shared<const ElementList>(std::move(elements)));
    return lists_.back();
}

ElementStateChange::Column ElementStateSharing::share(const std::shared_ptr<const ElementList>& elements,
                                                      int slot,
                                                      const std::function<quint64(std::size_t)>& valueAt) {
    const std::size_t size = elements->size();
    auto& latest = columns_[{elements.get(), slot}];
    if (latest) {
        std::size_t i = 0;
        while (i < size && (*latest)[i] == valueAt(i)) ++i;
        if (i == size) return latest;
    }
    std::vector<quint64> values(size);
    // A row's numbers lie a row apart: read side by side on the pool, as the elements are copied.
    ParallelRuns::each(size, kRowsPerRun, [&](std::size_t from, std::size_t to) {
        for (std::size_t i = from; i < to; ++i) values[i] = valueAt(i);
    });
    latest = std::make_shared<const std::vector<quint64>>(std::move(values));
    return latest;
}

void ElementStateSharing::clear() {
    lists_.clear();
    columns_.clear();
}

}  // namespace kx
