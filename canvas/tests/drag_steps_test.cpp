// The steps of a drag, a turn and a stretch by the selection's controls: each step puts every selected
// element back to where the gesture found it and changes it at once, and gives what putting every
// element back first and then changing the selection gives.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <map>

#include "canvas/control/element_controls.h"
#include "canvas/core/canvas_listener.h"
#include "canvas/element/element_state_stack.h"
#include "canvas/manager/canvas_element_control_manager.h"
#include "canvas/manager/canvas_element_manager.h"
#include "canvas/manager/canvas_undo_manager.h"
#include "canvas/manager/element_select_component.h"
#include "canvas_input_support.h"
#include "canvas_test_support.h"
#include "foundation/util/parallel_runs.h"

namespace kx {
namespace {

// Keeps a copy of its place beside its geometry, as the project's elements keep their record: written
// on every change of the geometry, a number kept while it still reads as the geometry's, so what the
// copy holds after a change depends on what it held before.
class RecordedElement : public PathElementPainter {
public:
    std::array<double, 2> record{};

    void dispatchSelfPaintPropertyChanged(const PropertyValue& oldValue, const PropertyValue& newValue,
                                          PropertyType type) override {
        if (type == PropertyType::paint && !ElementStateStack::isRestoring()) write();
        PathElementPainter::dispatchSelfPaintPropertyChanged(oldValue, newValue, type);
    }
    void dispatchSelfElementRawChanged() override { write(); }
    void saveBoundNumbers(BoundNumbers& numbers) const override {
        numbers[0] = std::bit_cast<quint64>(record[0]);
        numbers[1] = std::bit_cast<quint64>(record[1]);
    }
    void restoreBoundNumbers(const BoundNumbers& numbers) override {
        record = {std::bit_cast<double>(numbers[0]), std::bit_cast<double>(numbers[1])};
    }

private:
    void write() {
        const auto& p = paintProperty();
        if (!p) return;
        const auto keep = [](double& held, double now) {
            if (held / 0.3 != now) held = now * 0.3;
        };
        keep(record[0], p->left);
        keep(record[1], p->top);
    }
};

std::shared_ptr<RecordedElement> recorded(double left, double top, double width, double height,
                                          double angle = 0) {
    auto element = std::make_shared<RecordedElement>();
    QPainterPath path;
    path.addRect(QRectF(0, 0, width, height));
    element->path = path;
    PaintProperty property;
    property.initWith(QRectF(left, top, width, height));
    property.angle = angle;
    element->setPaintProperty(property);
    element->record = {left * 0.3 + 1e-9, top * 0.3};
    return element;
}

// A canvas with a group of three and two loose elements, one of them turned, all selected.
struct Scene : test::InputCanvas {
    CanvasElementManager& elements = canvas.canvasElementManager();
    CanvasElementControlManager& controls = elements.canvasElementControlManager();
    ElementPtr group;

    // With `many`, a group of some thousands more, whose new geometry is worked out on the pool.
    explicit Scene(bool many = false) {
        group = ElementGroupPainter::createGroup(
            {recorded(60, 50, 30, 20), recorded(100, 60, 25, 40, 0.4), recorded(70, 90, 10, 10)});
        ElementList list{group, recorded(150, 40, 40, 30), recorded(130, 110, 30, 15, 1.1)};
        if (many) {
            ElementList members;
            for (int i = 0; i < 9000; ++i)
                members.push_back(recorded(60 + (i % 90), 120 + (i / 90) * 0.3, 0.7, 0.2));
            list.push_back(ElementGroupPainter::createGroup(members));
        }
        elements.resetElementList(list);
        elements.resetSelectElement(elements.elements());
    }

    // Every element's numbers in save's order, the selection's first unless left out.
    std::vector<ElementStateStack::Slots> numbers(bool withSelection = true) {
        std::vector<ElementStateStack::Slots> out;
        const std::function<void(const ElementPtr&)> walk = [&](const ElementPtr& element) {
            out.push_back(ElementStateStack::slotsOf(*element));
            if (const ElementList* members = element->groupMembers())
                for (const auto& member : *members) walk(member);
        };
        if (withSelection) walk(controls.elementSelectComponent());
        for (const auto& element : elements.elements()) walk(element);
        return out;
    }
};

// Takes the road of a stack it cannot change in one pass: put everything back, then change the target.
class RestoreFirst : public ElementStateStack {};

struct Gesture {
    const char* name;
    BaseControl& (*control)(CanvasElementControlManager&);
    // The press and the moves, in view points, from the selection's frame in view points.
    std::function<QPointF(Scene&)> press;
    std::function<std::vector<QPointF>(Scene&, QPointF)> moves;
    bool lockRatio = true;
};

QPointF around(const QPointF& centre, const QPointF& from, double degrees) {
    const double a = degrees * M_PI / 180;
    const QPointF r = from - centre;
    return centre +
           QPointF(r.x() * std::cos(a) - r.y() * std::sin(a), r.x() * std::sin(a) + r.y() * std::cos(a));
}

std::vector<Gesture> gestures() {
    const auto handle = [](BaseControl& (*control)(CanvasElementControlManager&)) {
        return [control](Scene& s) { return control(s.controls).controlBounds.value().center(); };
    };
    const auto translate = [](CanvasElementControlManager& c) -> BaseControl& {
        return c.translateControl();
    };
    const auto rotate = [](CanvasElementControlManager& c) -> BaseControl& { return c.rotateControl(); };
    const auto scale = [](CanvasElementControlManager& c) -> BaseControl& { return c.scaleControl(); };
    const auto stretches = [](Scene&, QPointF h) {
        // Out, further, the same point again, back past the anchor (ignored), and out once more.
        return std::vector<QPointF>{h + QPointF(9, 2), h + QPointF(23, 17), h + QPointF(23, 17),
                                    h - QPointF(400, 300), h + QPointF(-11, 31)};
    };
    return {
        {"drag", translate, [](Scene& s) { return s.view(110, 80); },
         [](Scene&, QPointF at) {
             // On, the same point again, and back where it went down: a move by nothing.
             return std::vector<QPointF>{at + QPointF(8, 3), at + QPointF(13.7, 9.1), at + QPointF(13.7, 9.1),
                                         at + QPointF(-21, 4), at};
         }},
        {"turn", rotate, handle(rotate),
         [](Scene& s, QPointF h) {
             const QPointF centre = s.view(125, 80);
             return std::vector<QPointF>{around(centre, h, 7), around(centre, h, 33), around(centre, h, 33),
                                         around(centre, h, -50), around(centre, h, 0)};
         }},
        {"stretch", scale, handle(scale), stretches},
        {"stretch-free", scale, handle(scale), stretches, false},
    };
}

std::vector<std::pair<Gesture, bool>> cases() {
    std::vector<std::pair<Gesture, bool>> out;
    for (const Gesture& gesture : gestures())
        for (const bool many : {false, true}) out.emplace_back(gesture, many);
    return out;
}

TEST(DragSteps, EachStepChangesEveryElementOnceAndGivesWhatRestoringFirstGives) {
    for (const auto& [gesture, many] : cases()) {
        SCOPED_TRACE(std::string(gesture.name) + (many ? ", many" : ""));
        Scene fast(many);
        Scene plain(many);
        for (Scene* s : {&fast, &plain})
            s->controls.elementSelectComponent()->setIsLockRatio(gesture.lockRatio);
        ASSERT_EQ(fast.numbers(), plain.numbers());
        // What each step of the fast road tells the listeners, by element.
        std::map<const ElementPainter*, int> told;
        auto listener = std::make_shared<CanvasListener>();
        listener->onCanvasElementPropertyChanged = [&](const ElementPtr& element, const PropertyValue&,
                                                       const PropertyValue&, PropertyType type) {
            if (type == PropertyType::paint) ++told[element.get()];
        };
        fast.canvas.addCanvasListener(listener);

        const QPointF press = gesture.press(fast);
        ASSERT_EQ(press, gesture.press(plain));
        const std::vector<QPointF> moves = gesture.moves(fast, press);
        const QPointF start = press + QPointF(6, 6);
        for (Scene* s : {&fast, &plain}) {
            s->down(1, press);
            s->now += 16;
            s->move(1, start);
        }
        // The plain side from its start again, through a stack that takes the old road.
        BaseControl& plainControl = gesture.control(plain.controls);
        ASSERT_TRUE(plainControl.startStateStack);
        plainControl.startStateStack->restore();
        auto restoreFirst = std::make_shared<RestoreFirst>();
        restoreFirst->saveFrom(plainControl.controlTarget);
        plainControl.startStateStack = restoreFirst;

        const quint64 runsBefore = ParallelRuns::runsOnPool();
        for (size_t i = 0; i < moves.size(); ++i) {
            told.clear();
            for (Scene* s : {&fast, &plain}) {
                s->now += 16;
                s->move(1, moves[i]);
            }
            EXPECT_EQ(fast.numbers(), plain.numbers()) << "move " << i;
            for (const auto& [element, times] : told) EXPECT_EQ(times, 1) << "move " << i;
        }
        if (many) {
            EXPECT_GT(ParallelRuns::runsOnPool(), runsBefore) << "no step was worked out on the pool";
        }
        for (Scene* s : {&fast, &plain}) s->up(1, moves.back());
        EXPECT_EQ(fast.numbers(), plain.numbers());
        // Undo and redo clear the selection.
        const auto after = fast.numbers(false);
        ASSERT_EQ(fast.canvas.canvasUndoManager().undoList().size(),
                  plain.canvas.canvasUndoManager().undoList().size());
        for (Scene* s : {&fast, &plain}) s->canvas.canvasUndoManager().undo();
        EXPECT_EQ(fast.numbers(false), plain.numbers(false)) << "undone";
        EXPECT_NE(fast.numbers(false), after);
        for (Scene* s : {&fast, &plain}) s->canvas.canvasUndoManager().redo();
        EXPECT_EQ(fast.numbers(false), plain.numbers(false)) << "redone";
        EXPECT_EQ(fast.numbers(false), after);
        fast.canvas.removeCanvasListener(listener);
    }
}

}  // namespace
}  // namespace kx
