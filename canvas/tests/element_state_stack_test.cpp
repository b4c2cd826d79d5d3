#include "canvas/element/element_state_stack.h"

#include <gtest/gtest.h>

#include <QString>
#include <functional>
#include <string>
#include <vector>

#include "canvas/element/element_group_painter.h"
#include "canvas_test_support.h"
#include "foundation/geometry/matrix4_ex.h"
#include "foundation/util/parallel_runs.h"

namespace kx {
namespace {

std::vector<ElementStateStack::Slots> numbersOf(const ElementList& elements) {
    std::vector<ElementStateStack::Slots> numbers;
    for (const auto& element : elements) numbers.push_back(ElementStateStack::slotsOf(*element));
    return numbers;
}

std::size_t heldBytes(const ElementStateChange& side) {
    ElementStateChange::Held held;
    side.countHeld(held);
    return held.bytes;
}

// A step of a group larger than one run reads its members on the pool in runs, and joins what the
// runs found; the members change in several ways, mixed across the runs' borders, so a join out
// of order puts numbers on the wrong members.
TEST(ElementStateStack, AStepReadInRunsKeepsWhatOneWalkKeeps) {
    ElementList members;
    for (int i = 0; i < 10000; ++i)
        members.push_back(test::rectElement(QString::number(i), 3 * i, i % 7, 2, 1));
    auto group = ElementGroupPainter::createGroup(members);
    auto holder = ElementGroupPainter::createGroup({group});
    ElementList all = {holder, group};
    all.insert(all.end(), members.begin(), members.end());
    const auto before = numbersOf(all);

    const quint64 runs = ParallelRuns::runsOnPool().load();
    auto stack = holder->createStateStack();
    EXPECT_GE(ParallelRuns::runsOnPool().load() - runs, 3u);
    for (std::size_t i = 0; i < members.size(); ++i) {
        if (i % 3 == 0) members[i]->translateElement(Matrix4::translation(1.5, 0));
        if (i % 5 == 1) members[i]->scaleElement(std::nullopt, 2, 1);
        if (i % 11 == 2) members[i]->translateElement(Matrix4::translation(0, -2.25));
    }
    const auto after = numbersOf(all);

    ElementStateSharing nowSharing;
    ElementStateSharing thenSharing;
    const auto now = stack->changesToNow(nowSharing);
    ASSERT_TRUE(now.has_value());
    const auto then = stack->changesTo(*holder->createStateStack(), thenSharing);
    EXPECT_EQ(heldBytes(*now->first), heldBytes(*then.first));
    EXPECT_EQ(heldBytes(*now->second), heldBytes(*then.second));

    for (const auto& sides : {*now, then}) {
        sides.first->restore();
        EXPECT_EQ(numbersOf(all), before);
        sides.second->restore();
        EXPECT_EQ(numbersOf(all), after);
    }
}

// An edit of a whole large group changes every member alike: the step's lists and columns, far
// larger than a run, are copied on the pool, and undo and redo give back each member's numbers.
TEST(ElementStateStack, AnEditOfAWholeLargeGroupUndoesAndRedoesEachMember) {
    struct Edit {
        const char* name;
        std::function<void(ElementGroupPainter&)> apply;
    };
    const Edit edits[] = {
        {"move", [](ElementGroupPainter& g) { g.translateElement(Matrix4::translation(1.25, -0.5)); }},
        {"turn",
         [](ElementGroupPainter& g) { g.rotateElement(createRotateMatrix(QPointF(40, 3), 0.3), false); }},
        {"stretch", [](ElementGroupPainter& g) { g.scaleElement(std::nullopt, 1.5, 0.75); }},
    };
    for (const Edit& edit : edits) {
        SCOPED_TRACE(edit.name);
        ElementList members;
        for (int i = 0; i < 9000; ++i)
            members.push_back(test::rectElement(QString::number(i), 3 * i, i % 7, 2, 1));
        auto group = ElementGroupPainter::createGroup(members);
        ElementList all = {group};
        all.insert(all.end(), members.begin(), members.end());
        const auto before = numbersOf(all);

        auto stack = group->createStateStack();
        edit.apply(*group);
        const auto after = numbersOf(all);
        ASSERT_NE(after, before);

        ElementStateSharing sharing;
        const quint64 runs = ParallelRuns::runsOnPool().load();
        const auto now = stack->changesToNow(sharing);
        ASSERT_TRUE(now.has_value());
        EXPECT_GE(ParallelRuns::runsOnPool().load() - runs, 3u);
        ElementStateSharing plainSharing;
        const auto then = stack->changesTo(*group->createStateStack(), plainSharing);
        EXPECT_EQ(heldBytes(*now->first), heldBytes(*then.first));
        EXPECT_EQ(heldBytes(*now->second), heldBytes(*then.second));
        for (int round = 0; round < 2; ++round) {
            now->first->restore();
            EXPECT_EQ(numbersOf(all), before);
            now->second->restore();
            EXPECT_EQ(numbersOf(all), after);
        }
    }
}

}  // namespace
}  // namespace kx
