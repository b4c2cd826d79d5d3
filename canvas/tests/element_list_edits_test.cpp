// Delete, group and z-order moves of many elements, each held to a plain search of the list for
// every given element: the same remaining order, the same elements reported, and an undo that
// gives the list back exactly.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "canvas/core/canvas_delegate.h"
#include "canvas/manager/canvas_element_manager.h"
#include "canvas/manager/canvas_undo_manager.h"
#include "canvas/manager/element_members.h"
#include "canvas/manager/element_select_component.h"
#include "canvas_test_support.h"

namespace kx {
namespace {

using test::rectElement;

// A design of loose elements and groups (some nested, one empty), and every element of it.
struct Design {
    // The back of this list is the top of the stack: plainArrange puts elements sent to the top at
    // its end.
    ElementList top;
    // Holds leaves and groups at every depth, so a pick from it can name a member whose group is
    // what stands in top.
    ElementList all;
    // Kept out of both lists above; an edit that is given one of these must pass over it.
    ElementList strangers;
};

// Draws every choice from the caller's generator, so a failing seed builds the same design when
// run again by itself. The tests go on to pick from the same generator, so one more or one fewer
// draw here changes what they are given as well.
Design makeDesign(std::mt19937& random) {
    Design design;
    int next = 0;
    const auto leaf = [&] {
        // Leaves run along rows of 50: number 53 lands at x 3, y 1.
        auto element = rectElement(QStringLiteral("e%1").arg(next), next % 50, next / 50, 3, 3);
        ++next;
        design.all.push_back(element);
        return ElementPtr(element);
    };
    std::uniform_int_distribution<int> kind(0, 9);
    std::uniform_int_distribution<int> members(1, 4);
    for (int i = 0; i < 60; ++i) {
        // Of the ten values, 0 to 5 give a loose leaf, 6 to 8 a flat group, and 9 a group that
        // holds another group.
        const int k = kind(random);
        if (k < 6) {
            design.top.push_back(leaf());
            continue;
        }
        ElementList children;
        for (int m = members(random); m > 0; --m) children.push_back(leaf());
        if (k == 9) {
            ElementList inner;
            for (int m = members(random); m > 0; --m) inner.push_back(leaf());
            auto nested = ElementGroupPainter::createGroup(inner);
            design.all.push_back(nested);
            // There is at least one leaf in children by now, as members starts at 1, so begin() +
            // 1 is a valid place; the nested group comes right after the first leaf.
            children.insert(children.begin() + 1, nested);
        }
        auto group = ElementGroupPainter::createGroup(children);
        design.all.push_back(group);
        design.top.push_back(group);
    }
    // Can be found only as itself, since it has no leaves that would lead a search to it.
    auto empty = std::make_shared<ElementGroupPainter>();
    design.all.push_back(empty);
    design.top.push_back(empty);
    for (int i = 0; i < 3; ++i)
        design.strangers.push_back(rectElement(QStringLiteral("s%1").arg(i), 0, 0, 1, 1));
    return design;
}

// Elements of the design in a random order, some twice, with elements from elsewhere among them.
ElementList pick(const Design& design, std::mt19937& random, int count) {
    ElementList picked;
    std::uniform_int_distribution<size_t> any(0, design.all.size() - 1);
    std::uniform_int_distribution<int> odd(0, 19);
    for (int i = 0; i < count; ++i) {
        // About one draw in twenty brings a stranger and about one in twenty a repeat; the rest
        // come from the design.
        const int o = odd(random);
        if (o == 0) {
            picked.push_back(design.strangers[size_t(i) % design.strangers.size()]);
        } else if (o == 1 && !picked.empty()) {
            // With nothing picked yet the remainder would divide by zero, so such a draw falls
            // through to the last branch instead.
            picked.push_back(picked[size_t(i) % picked.size()]);
        } else {
            picked.push_back(design.all[any(random)]);
        }
    }
    return picked;
}

// The plain roads: a search of the list for each given element.
ElementList plainRemoveFromTop(ElementList& elements, const ElementList& list) {
    // Two passes: the first turns each given element into the top-level entry that holds it, the
    // second erases those entries and reports them. Two members of one group both turn into that
    // group, which is erased the first time and no longer found the second, so it is reported
    // once.
    ElementList taken;
    for (const auto& element : list) {
        if (!element) continue;
        const auto owner = std::find_if(elements.begin(), elements.end(), [&](const ElementPtr& top) {
            if (top == element) return true;
            const ElementList leaves = top->getSingleElementList();
            return std::find(leaves.begin(), leaves.end(), element) != leaves.end();
        });
        // An element without an owner stays itself and drops out in the next pass, because the
        // list does not hold it.
        taken.push_back(owner != elements.end() ? *owner : element);
    }
    ElementList removed;
    for (const auto& element : taken) {
        const auto it = std::find(elements.begin(), elements.end(), element);
        if (it == elements.end()) continue;
        elements.erase(it);
        removed.push_back(element);
    }
    return removed;
}

// Keeps the order of the given list, not that of the stack, and the first of any repeats. A member
// of a group is dropped here, not replaced by its group as in plainRemoveFromTop.
ElementList plainTopLevelMembers(const ElementList& elements, const ElementList& list) {
    ElementList members;
    for (const auto& element : list) {
        const bool top = std::find(elements.begin(), elements.end(), element) != elements.end();
        if (top && std::find(members.begin(), members.end(), element) == members.end())
            members.push_back(element);
    }
    return members;
}

void takeOutEach(ElementList& elements, const ElementList& members) {
    for (const auto& element : members) {
        const auto it = std::find(elements.begin(), elements.end(), element);
        if (it != elements.end()) elements.erase(it);
    }
}

// Works on its own copy of the elements, so the caller's list remains as the state that an undo
// must give back.
ElementList plainArrange(ElementList elements, const ElementList& list, CanvasArrangeType type) {
    const ElementList members = plainTopLevelMembers(elements, list);
    if (members.empty()) return elements;
    // The place comes from the first given member, is read before anything is taken out, and is
    // then applied to the shorter list. With d e sent down in a b c d e, i is 3, three elements
    // remain and the block goes in at 2: a b d e c.
    const auto i = std::find(elements.begin(), elements.end(), members.front()) - elements.begin();
    takeOutEach(elements, members);
    const auto length = std::ptrdiff_t(elements.size());
    std::ptrdiff_t at = 0;
    switch (type) {
        case CanvasArrangeType::up:
            // Several members may leave from below the first one. With e a b given out of a b c d
            // e, i is 4 and only c d remain, so the block goes in at 2 and not at 5.
            at = std::min(i + 1, length);
            break;
        case CanvasArrangeType::down:
            // Bounded at both ends: i may be 0, and i - 1 may lie past the end of the shorter
            // list.
            at = std::clamp<std::ptrdiff_t>(i - 1, 0, length);
            break;
        case CanvasArrangeType::top:
            at = length;
            break;
        case CanvasArrangeType::bottom:
            at = 0;
            break;
    }
    // The members go back as one block in the order given, which becomes their order in the stack.
    elements.insert(elements.begin() + at, members.begin(), members.end());
    return elements;
}

// The callback keeps this object's address, so a Heard must stay where it was built while the list
// changes; a copy would go on filling the original.
struct Heard {
    ElementList changed;
    std::shared_ptr<CanvasListener> listener = std::make_shared<CanvasListener>();
    explicit Heard(CanvasDelegate& delegate) {
        listener->onCanvasElementListChanged = [this](const ElementList&, const ElementList&,
                                                      const ElementList& list, UndoType type) {
            // Undo and redo notices are left out, so changed keeps what the edit itself reported.
            if (type == UndoType::normal) changed = list;
        };
        delegate.addCanvasListener(listener);
    }
};

// Undo gives back the list before, element for element, and redo the list after.
void expectUndoRedo(CanvasDelegate& delegate, const ElementList& before, const ElementList& after) {
    // Needs the edit under test to be the latest undo step. The lists hold pointers, so an
    // equal-looking copy of an element would not pass.
    auto& manager = delegate.canvasElementManager();
    delegate.canvasUndoManager().undo();
    EXPECT_EQ(manager.elements(), before);
    // Elements that the edit took out were detached, so the undo has to attach them again as well
    // as put them back.
    for (const auto& element : before) EXPECT_EQ(element->canvasDelegate(), &delegate);
    delegate.canvasUndoManager().redo();
    EXPECT_EQ(manager.elements(), after);
}

TEST(ElementListEdits, RemovingManyGivesWhatASearchForEachGives) {
    for (unsigned seed = 1; seed <= 40; ++seed) {
        SCOPED_TRACE(seed);
        std::mt19937 random(seed);
        const Design design = makeDesign(random);
        // Every seventh seed makes as many picks as the design has elements; for the others the
        // count grows from 3 at seed 1 to 81 at seed 40.
        ElementList given = pick(design, random, int(seed % 7 == 0 ? design.all.size() : 1 + seed * 2));
        if (seed % 5 == 0) given.insert(given.begin() + given.size() / 2, nullptr);

        ElementList plain = design.top;
        const ElementList plainRemoved = plainRemoveFromTop(plain, given);

        CanvasDelegate delegate;
        auto& manager = delegate.canvasElementManager();
        manager.resetElementList(design.top);
        Heard heard(delegate);
        // Read after the reset, so that only the steps of the removal are counted below.
        const size_t steps = delegate.canvasUndoManager().undoList().size();
        manager.removeElementList(given);
        EXPECT_EQ(manager.elements(), plain);
        if (plainRemoved.empty()) {
            EXPECT_EQ(delegate.canvasUndoManager().undoList().size(), steps);
            continue;
        }
        // The notice names the top-level entries that left, in the order they were asked for, even
        // where a member deep inside led to them.
        EXPECT_EQ(heard.changed, plainRemoved);
        for (const auto& element : plainRemoved) EXPECT_EQ(element->canvasDelegate(), nullptr);
        // One step is recorded however many elements go. This is an assertion because the undo
        // that follows would otherwise take back something else.
        ASSERT_EQ(delegate.canvasUndoManager().undoList().size(), steps + 1);
        expectUndoRedo(delegate, design.top, plain);
    }
}

TEST(ElementListEdits, GroupingAndStackingManyGiveWhatASearchForEachGives) {
    for (unsigned seed = 1; seed <= 40; ++seed) {
        SCOPED_TRACE(seed);
        std::mt19937 random(seed);
        const Design design = makeDesign(random);
        const ElementList given = pick(design, random, int(1 + seed * 3));
        const ElementList members = plainTopLevelMembers(design.top, given);

        {
            CanvasDelegate delegate;
            auto& manager = delegate.canvasElementManager();
            manager.resetElementList(design.top);
            const size_t steps = delegate.canvasUndoManager().undoList().size();
            manager.groupElement(given);
            // A group needs two top-level members; with fewer, the call must leave both the list
            // and the undo steps alone.
            if (members.size() < 2) {
                EXPECT_EQ(manager.elements(), design.top);
                EXPECT_EQ(delegate.canvasUndoManager().undoList().size(), steps);
            } else {
                ElementList plain = design.top;
                takeOutEach(plain, members);
                ASSERT_EQ(manager.elements().size(), plain.size() + 1);
                // The manager makes the group itself, so the plain list has to borrow it, and
                // takes it from the top of the stack, where it is expected.
                const ElementPtr group = manager.elements().back();
                plain.push_back(group);
                EXPECT_EQ(manager.elements(), plain);
                // Members keep the order in which they were given, whatever their order in the
                // stack was.
                EXPECT_EQ(*group->groupMembers(), members);
                EXPECT_EQ(manager.getAllSelectedElement(), ElementList{group});
                ASSERT_EQ(delegate.canvasUndoManager().undoList().size(), steps + 1);
                expectUndoRedo(delegate, design.top, plain);
            }
        }
        // Each type gets a fresh delegate and the original order, so no move builds on the one
        // before.
        for (const auto type : {CanvasArrangeType::up, CanvasArrangeType::down, CanvasArrangeType::top,
                                CanvasArrangeType::bottom}) {
            SCOPED_TRACE(int(type));
            CanvasDelegate delegate;
            auto& manager = delegate.canvasElementManager();
            manager.resetElementList(design.top);
            manager.arrangeElementList(given, type);
            const ElementList plain = plainArrange(design.top, given, type);
            EXPECT_EQ(manager.elements(), plain);
            // With no top-level member the move has nothing to record, and an undo here would
            // reach back to an earlier step.
            if (!members.empty()) expectUndoRedo(delegate, design.top, plain);
        }
    }
}

// The walks over a design's members give what the lists of shared pointers give, in their order:
// for a single element, nested and empty groups, and the selection, which lists the groups it
// holds but not itself.
TEST(ElementListEdits, MemberWalksGiveWhatTheMemberListsGive) {
    // The walks collect bare pointers and the lists hold shared ones; this brings them to one form
    // that can be compared by identity and order.
    const auto pointers = [](const auto& list) {
        std::vector<const ElementPainter*> out;
        for (const auto& element : list) out.push_back(element.get());
        return out;
    };
    for (unsigned seed = 1; seed <= 10; ++seed) {
        SCOPED_TRACE(seed);
        std::mt19937 random(seed);
        const Design design = makeDesign(random);
        CanvasDelegate delegate;
        auto& manager = delegate.canvasElementManager();
        manager.resetElementList(design.top);
        manager.resetSelectElement(pick(design, random, 12));
        ElementList shown = design.all;
        // Puts the whole design one level deeper, so that nested groups are also reached from two
        // levels above.
        shown.push_back(ElementGroupPainter::createGroup(design.top));
        shown.push_back(manager.elementSelectComponent());
        for (const ElementPtr& element : shown) {
            std::vector<const ElementPainter*> leaves;
            // Both walks append to what they are given, so each one starts with an empty vector of
            // its own.
            ElementMembers::appendSingleElements(*element, leaves);
            EXPECT_EQ(leaves, pointers(element->getSingleElementList()));
            std::vector<const ElementPainter*> groups;
            ElementMembers::appendGroups(*element, groups);
            EXPECT_EQ(groups, pointers(element->getGroupPainterList()));
        }
    }
}

}  // namespace
}  // namespace kx
