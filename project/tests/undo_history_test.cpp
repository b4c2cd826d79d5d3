#include <gtest/gtest.h>

#include <QString>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

#include "canvas/element/element_group_painter.h"
#include "canvas/element/element_state_stack.h"
#include "canvas/manager/canvas_element_control_manager.h"
#include "canvas/manager/canvas_element_manager.h"
#include "canvas/manager/canvas_undo_manager.h"
#include "canvas/manager/element_select_component.h"
#include "canvas/tests/canvas_input_support.h"
#include "foundation/units/unit_num_ex.h"
#include "project/bean/bean_json.h"
#include "project/element/kx_path_element.h"
#include "project/tests/project_test_support.h"

namespace kx {
namespace {

// A rectangle record as a file brings it: millimetres that do not come back to the same bits
// through logical pixels, so a record written again from the geometry would differ from it.
std::shared_ptr<KXPathElement> rectangle(int i) {
    ElementBean bean;
    bean.mtype = ElementKind::rectangle;
    bean.left = 0.1 + 0.2 + 7 * i;
    bean.top = 1.0 / 3 + 5 * (i % 3);
    bean.width = 2.7 + 0.1 * (i % 7);
    bean.height = 1.1 + 0.3 * (i % 5);
    bean.angle = 0.1 * i;
    auto element = std::make_shared<KXPathElement>();
    element->initElementFromBean(bean);
    return element;
}

// Every element of the design, groups and their members, as the exact bits of its geometry and its
// record.
std::vector<std::string> designBits(const ElementList& elements) {
    std::vector<std::string> bits;
    const std::function<void(const ElementList&)> walk = [&](const ElementList& list) {
        for (const auto& element : list) {
            QString one = element->paintState().elementUuid;
            const auto numbers = ElementStateStack::slotsOf(*element);
            for (quint64 n : numbers) one += QLatin1Char(' ') + QString::number(n, 16);
            if (auto* bound = dynamic_cast<KXElementMixin*>(element.get()); bound && bound->elementBean()) {
                const auto print = bound->elementBean()->fingerprint();
                one += QStringLiteral(" %1 %2 ").arg(print.first, 0, 16).arg(print.second, 0, 16);
                one += BeanJson::toJsonText(*bound->elementBean());
            }
            bits.push_back(one.toStdString());
            if (auto* group = dynamic_cast<ElementGroupPainter*>(element.get())) walk(group->children());
        }
    };
    walk(elements);
    return bits;
}

struct Design : test::InputCanvas {
    CanvasElementManager& elements = canvas.canvasElementManager();
    CanvasElementControlManager& controls = elements.canvasElementControlManager();
    CanvasUndoManager& history = canvas.canvasUndoManager();
    std::shared_ptr<ElementGroupPainter> group;
    std::shared_ptr<KXPathElement> loose = rectangle(40);

    explicit Design(int members) {
        ElementList children;
        for (int i = 0; i < members; ++i) children.push_back(rectangle(i));
        group = ElementGroupPainter::createGroup(children);
        elements.resetElementList({group, loose});
        history.clear();
        selectGroup();
    }

    void selectGroup() { elements.resetSelectElement({group}); }
    ElementPtr selection() { return elements.elementSelectComponent(); }
    // One arrow key's move of the selection.
    void arrow(double dx, double dy) {
        controls.translateElement(selection(), UnitNumEx::toDpFromMm(dx), UnitNumEx::toDpFromMm(dy));
    }
    std::vector<std::string> bits() const { return designBits(elements.elements()); }
};

// Each move of the group changes one number of every member and one of its record; its step keeps
// that number once, its before-state being the step before's after-state. The largest group is
// read in several runs on the pool, whose findings must join in the order the last step kept.
TEST(UndoHistory, AMoveKeepsEachChangedNumberOnceWhateverTheGroupHolds) {
    for (const int members : {200, 2000, 10000}) {
        Design design(members);
        // The first write of each record puts its millimetres in the form the geometry gives.
        design.arrow(1, 0);
        design.arrow(0, 1);
        const std::size_t start = design.history.heldStateBytes();
        constexpr int kMoves = 6;
        for (int move = 0; move < kMoves; ++move) design.arrow(move % 2 ? 0 : 1, move % 2 ? 1 : 0);
        const std::size_t perMove = (design.history.heldStateBytes() - start) / kMoves;
        // The paint property's number and the record's, for each member; the group and the selection
        // move too.
        const std::size_t once = 2 * sizeof(quint64) * (members + 2);
        EXPECT_LE(perMove, once) << members << " members";
        EXPECT_GE(perMove, 2 * sizeof(quint64) * members) << members << " members";
    }
}

// A step of a group's edit saves each member's state once, not once before and again after the
// change; an arrow move refreshes the canvas once, not once a member.
TEST(UndoHistory, AGroupEditSavesEachStateOnceAndAMoveRefreshesTheCanvasOnce) {
    struct Case {
        const char* name;
        std::function<void(Design&)> edit;
        // Rows beyond the members: the selection and the group, and the loose element if selected.
        quint64 others;
        bool oneRefresh;
    };
    const Case cases[] = {
        {"arrow move", [](Design& d) { d.arrow(1, 0); }, 2, true},
        {"drag",
         [](Design& d) {
             // On the first member: a large group's centre lies outside the view.
             const QPointF on = d.group->children().front()->elementsBounds()->center();
             d.drag(d.view(on.x(), on.y()), d.view(on.x() + 37.3, on.y() + 11.9));
         },
         2, false},
        {"align",
         [](Design& d) {
             d.elements.resetSelectElement({d.group, d.loose});
             d.elements.alignElement(d.elements.elementSelectComponent(), CanvasAlignType::center);
         },
         3, false},
    };
    for (const auto& c : cases) {
        for (const int members : {200, 2000}) {
            SCOPED_TRACE(testing::Message() << c.name << ", " << members << " members");
            Design design(members);
            const std::size_t steps = design.history.undoList().size();
            const quint64 saved = ElementStateStack::rowsSavedOnThisThread();
            const int refreshes = design.canvas.repaint();
            c.edit(design);
            ASSERT_EQ(design.history.undoList().size(), steps + 1);
            EXPECT_EQ(ElementStateStack::rowsSavedOnThisThread() - saved, quint64(members) + c.others);
            if (c.oneRefresh) {
                EXPECT_LE(design.canvas.repaint() - refreshes, 2);
            }
            const auto edited = design.bits();
            design.history.undo();
            design.history.redo();
            EXPECT_EQ(design.bits(), edited);
        }
    }
}

// An edit of a few members of a large group keeps nothing of the others.
TEST(UndoHistory, UnchangedMembersHoldNothing) {
    Design design(2000);
    const auto before = design.group->createStateStack();
    design.group->children()[7]->translateElement(Matrix4::translation(3, 0));
    design.group->children()[1500]->translateElement(Matrix4::translation(0, 4));
    design.history.addUntoState(before, design.group->createStateStack());
    // Two members, one number each for the geometry and the record, before and after.
    EXPECT_LE(design.history.heldStateBytes(), 2 * (2 * sizeof(ElementPtr) + 2 * 2 * sizeof(quint64)));
    const auto moved = design.bits();
    design.history.undo();
    design.history.redo();
    EXPECT_EQ(design.bits(), moved);
}

// Undoing every step of an edit brings every element's geometry and record back to the bits they
// had, and redoing them all gives the edited design again, bit for bit.
TEST(UndoHistory, UndoAndRedoOfEveryKindOfEditAreExact) {
    struct Case {
        const char* name;
        std::function<void(Design&)> edit;
    };
    const Case cases[] = {
        {"arrow moves",
         [](Design& d) {
             d.arrow(1, 0);
             d.arrow(0, -1);
             d.arrow(-1, 0);
             d.arrow(0, 1);
         }},
        {"drag",
         [](Design& d) {
             const QPointF centre = d.group->elementsBounds()->center();
             d.drag(d.view(centre.x(), centre.y()), d.view(centre.x() + 37.3, centre.y() + 11.9));
         }},
        {"rotate, scale and flip",
         [](Design& d) {
             d.controls.rotateElement(d.selection(), std::numbers::pi / 7);
             d.controls.scaleElement(d.selection(), true, 1.37, 1.37);
             d.controls.flipElementWithScale(d.selection(), true, false);
             d.arrow(0.5, 0.5);
         }},
        {"property change",
         [](Design& d) {
             auto change = d.loose->wrapChangeElementBeanAction([](ElementBean& b) {
                 b.stroke = QStringLiteral("#ff0000");
                 b.left = *b.left + 0.1;
             });
             ASSERT_TRUE(test::waitForFuture(change));
             d.arrow(1, 1);
         }},
        {"copy, paste and move the copy",
         [](Design& d) {
             d.elements.copyElement(d.selection());
             d.arrow(2, 0);
         }},
        {"delete", [](Design& d) { d.controls.removeSelectedElement(); }},
        {"ungroup, move, group again",
         [](Design& d) {
             d.elements.ungroupElement(d.group);
             d.arrow(0, 2);
             d.elements.groupElement(d.elements.elements());
             d.arrow(1, 0);
         }},
        {"align with the loose element",
         [](Design& d) {
             d.elements.resetSelectElement({d.group, d.loose});
             d.elements.alignElement(d.elements.elementSelectComponent(), CanvasAlignType::center);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Design design(5);
        const auto start = design.bits();
        c.edit(design);
        const auto edited = design.bits();
        ASSERT_NE(edited, start);
        const std::size_t steps = design.history.undoList().size();
        ASSERT_GT(steps, 0u);
        while (design.history.canUndo()) design.history.undo();
        EXPECT_EQ(design.bits(), start);
        while (design.history.canRedo()) design.history.redo();
        EXPECT_EQ(design.bits(), edited);
        EXPECT_EQ(design.history.undoList().size(), steps);
    }
}

}  // namespace
}  // namespace kx
