#pragma once

#include <QtGlobal>
#include <array>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

#include "canvas/element/element_painter.h"

namespace kx {

class ElementStateChange;
class ElementStateSharing;

// The geometry of elements before or after an edit, with the numbers each element keeps beside it
// (ElementPainter::saveBoundNumbers). It keeps the live elements, so restoring acts on them;
// visibility, locks and names are not part of it.
//
// A stack is the whole state and lives only while an edit runs; an undo step keeps what two stacks
// differ in (changesTo), so a step of a large design costs what its edit changed.
class ElementStateStack {
public:
    // Every number of an element a stack keeps, as bits: the paint property's nine numbers, its
    // flips and presence, then the element's bound numbers.
    static constexpr int kPropertySlots = 10;
    static constexpr int kSlots = kPropertySlots + ElementPainter::kBoundNumbers;
    using Slots = std::array<quint64, kSlots>;

    virtual ~ElementStateStack();

    void saveFrom(const ElementPtr& element);
    // Saves the element and, for a group, every descendant through this (possibly extended) save.
    virtual void save(const ElementPtr& element);
    // Puts back every saved state. What follows an element's geometry (its record) comes back from
    // the saved numbers, not from the restored geometry: a drag step restores before it applies its
    // whole change again, and that change writes the record once.
    virtual void restore();
    // True while saved states are put back.
    static bool isRestoring();
    // What restore() and then a change of every saved element leave, in one pass, with one notice an
    // element, from what it was to what it becomes: a pointer's step of a large selection then costs
    // what an arrow key's does. `change` is the saved element's own part of the change (a group's
    // members are rows of their own), made on its saved property; `row` 0 is the first saved element,
    // changed first, the others then side by side on the pool (`change` must not throw).
    // False for an extended stack, and when the trees no longer hold the saved elements in save's
    // order: every saved state is then put back as restore() does, and the caller changes them.
    using RowChange = std::function<void(std::size_t row, PaintProperty& property)>;
    bool restoreChanged(const RowChange& change);

    // The two sides of one undo step, this stack being the state before the edit: each keeps only
    // what differs from the other. Numbers equal to what an earlier step keeps are shared with it
    // through `sharing`, so one step's after-state is the next step's before-state, held once.
    std::pair<std::shared_ptr<ElementStateChange>, std::shared_ptr<ElementStateChange>> changesTo(
        const ElementStateStack& after, ElementStateSharing& sharing) const;
    // The same as changesTo with a stack saved now from the same elements, read from them as they
    // are instead: a step of a large group then holds one whole snapshot, not two. None for an
    // extended stack (it compares what it keeps besides the numbers) and when the saved trees no
    // longer hold the same elements in the same order; the caller then saves the after-state.
    std::optional<std::pair<std::shared_ptr<ElementStateChange>, std::shared_ptr<ElementStateChange>>>
    changesToNow(ElementStateSharing& sharing) const;

    // The element states saved on the calling thread so far, for tests that count an edit's
    // snapshots.
    static quint64 rowsSavedOnThisThread();

    std::size_t size() const { return elements_.size(); }

    static Slots slotsOf(const ElementPainter& element);

    // Lets go of the block of numbers kept on this thread for the next large stack, once no edit of a
    // large design is expected to follow (its history was forgotten).
    static void releaseSpareNumbers();
    // Lets go of the geometry kept on this thread for the next step of a gesture (restoreChanged).
    static void releaseSpareChanged();

    // Marks a restore for its whole length (nested restores keep the mark).
    struct RestoringScope {
        RestoringScope();
        ~RestoringScope();
        RestoringScope(const RestoringScope&) = delete;
        RestoringScope& operator=(const RestoringScope&) = delete;
        const bool outer;
    };

protected:
    // Lets an extended stack add what it keeps besides the numbers, where the two sides differ.
    virtual void addChangedParts(const ElementStateStack& after, ElementStateChange& undo,
                                 ElementStateChange& redo) const;

private:
    // Sizes a block without writing it, so its rows are first written side by side on the pool,
    // each thread faulting in its own pages.
    template <class T>
    struct Unwritten : std::allocator<T> {
        template <class U>
        struct rebind {
            using other = Unwritten<U>;
        };
        template <class U, class... Args>
        void construct(U* at, Args&&... args) {
            if constexpr (sizeof...(Args) == 0)
                ::new (static_cast<void*>(at)) U;
            else
                ::new (static_cast<void*>(at)) U(std::forward<Args>(args)...);
        }
    };
    using Numbers = std::vector<Slots, Unwritten<Slots>>;
    // A saved element and its numbers, or none.
    struct Row {
        const ElementPtr* element = nullptr;
        const Slots* numbers = nullptr;
    };
    Row row(std::size_t i) const { return {&elements_[i], &numbers_[i]}; }

    // Adds the element and each descendant, in save's order, numbers not yet read.
    void listElements(const ElementPtr& element);
    static Numbers& spareNumbers();
    static std::vector<std::optional<PaintProperty>>& spareChanged();

    // One row per saved element, in save's order, in two blocks: the elements, and their numbers.
    ElementList elements_;
    Numbers numbers_;
    // What saveFrom was given, in order: the trees changesToNow walks again.
    ElementList roots_;
};

// One side of an undo step: the numbers its edit changed, in columns shared where equal, and the
// extra parts an extended stack added.
class ElementStateChange {
public:
    class Part {
    public:
        virtual ~Part() = default;
        virtual void restore() const = 0;
        virtual std::size_t heldBytes() const = 0;
    };

    void restore() const;
    void addPart(std::shared_ptr<const Part> part) { parts_.push_back(std::move(part)); }
    // Nothing differs on this side.
    bool isEmpty() const { return segments_.empty() && parts_.empty(); }

    // What this side holds alone, and what it may share with other steps.
    struct Held {
        std::vector<const void*> shared;
        std::size_t bytes = 0;
    };
    // Adds to `held` the bytes of every buffer this side holds that `held` has not met yet, so
    // buffers shared between steps count once.
    void countHeld(Held& held) const;

    using Column = std::shared_ptr<const std::vector<quint64>>;

private:
    friend class ElementStateStack;
    // Elements that changed the same numbers, and one column of their values for each number.
    struct Segment {
        std::shared_ptr<const ElementList> elements;
        std::vector<std::pair<int, Column>> columns;
    };
    std::vector<Segment> segments_;
    std::vector<std::shared_ptr<const Part>> parts_;
};

// The element lists and columns of the latest steps, for a new step to share what it holds alike.
class ElementStateSharing {
public:
    // A list of these elements: one held already when it holds the same. Compared where they lie, so
    // an edit like the step before it allocates nothing it then throws away.
    std::shared_ptr<const ElementList> share(std::size_t size,
                                             const std::function<const ElementPtr&(std::size_t)>& elementAt);
    // The values of one number of these elements, likewise.
    ElementStateChange::Column share(const std::shared_ptr<const ElementList>& elements, int slot,
                                     const std::function<quint64(std::size_t)>& valueAt);
    void clear();

private:
    std::vector<std::shared_ptr<const ElementList>> lists_;
    // The latest column of each number, by the list it belongs to.
    std::map<std::pair<const ElementList*, int>, ElementStateChange::Column> columns_;
};

}  // namespace kx
