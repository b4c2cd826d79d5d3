#include <gtest/gtest.h>

#include <map>

#include "canvas/core/canvas_delegate.h"
#include "canvas/manager/canvas_element_manager.h"
#include "canvas/manager/canvas_undo_manager.h"
#include "canvas/manager/element_select_component.h"
#include "canvas_test_support.h"

namespace kx {
namespace {

using test::nameOf;
using test::namesOf;
using test::rectElement;

// Named elements of one case; every case builds its own.
struct Elements {
    std::map<QString, ElementPtr> byName;

    Elements() {
        add(rectElement("a", 0, 0, 10, 10));
        add(rectElement("b", 30, 5, 20, 10));
        add(rectElement("c", 70, 20, 10, 30));
        add(rectElement("d", 100, 0, 10, 10));
        add(rectElement("e", 120, 40, 5, 5));
        add(rectElement("x", 200, 0, 10, 10));
        // A vertical line: no width to stretch.
        add(rectElement("l", 140, 0, 0, 20));
    }
    void add(const ElementPtr& e) { byName[nameOf(e)] = e; }
    ElementPtr operator[](const char* name) { return byName.at(QString::fromLatin1(name)); }
    ElementList list(std::initializer_list<const char*> names) {
        ElementList out;
        for (const char* n : names) out.push_back((*this)[n]);
        return out;
    }
    ElementPtr group(std::initializer_list<const char*> names) {
        auto g = ElementGroupPainter::createGroup(list(names));
        add(g);
        return g;
    }
};

// Records what listeners hear, in order.
struct Recorder {
    QStringList events;
    std::shared_ptr<CanvasListener> listener = std::make_shared<CanvasListener>();

    explicit Recorder(CanvasDelegate& delegate) {
        const auto typeName = [](UndoType t) {
            switch (t) {
            case UndoType::normal: return QStringLiteral("normal");
            case UndoType::undo: return QStringLiteral("undo");
            case UndoType::redo: return QStringLiteral("redo");
            default: return QStringLiteral("none");
            }
        };
        listener->onCanvasElementListChanged = [this, typeName](const ElementList&, const ElementList&,
                                                                const ElementList& changed, UndoType type) {
            events << QStringLiteral("list(%1 %2)").arg(typeName(type), namesOf(changed));
        };
        listener->onCanvasElementSelectChanged = [this](const auto&, const ElementList&, const ElementList& now) {
            events << QStringLiteral("select") + namesOf(now);
        };
        listener->onCanvasUndoChanged = [this](CanvasUndoManager*) { events << QStringLiteral("undo-changed"); };
        listener->onCanvasGroupChanged = [this] { events << QStringLiteral("group"); };
        listener->onCanvasUngroupChanged = [this] { events << QStringLiteral("ungroup"); };
        delegate.addCanvasListener(listener);
    }
};

bool inTree(const ElementList& list, const ElementPainter* element) {
    return std::any_of(list.begin(), list.end(), [&](const ElementPtr& e) { return e->containsElement(element); });
}

// The list with bounds, the selection, whether exactly the elements in the tree are attached,
// and the events heard since the last snapshot.
QString snapshot(CanvasDelegate& delegate, Elements& els, Recorder& recorder) {
    auto& manager = delegate.canvasElementManager();
    QStringList items;
    for (const auto& e : manager.elements()) {
        items << nameOf(e) + QLatin1Char('@') + test::rectText(e->paintProperty()->paintBounds());
    }
    QStringList wrongAttach;
    for (const auto& [name, e] : els.byName) {
        const bool attached = e->canvasDelegate() == &delegate;
        if (attached != inTree(manager.elements(), e.get())) wrongAttach << name;
    }
    const QString text = QStringLiteral("list=[%1] sel=%2 attach=%3 events=%4")
                             .arg(items.join(QLatin1Char(' ')), namesOf(manager.getAllSelectedElement()),
                                  wrongAttach.isEmpty() ? QStringLiteral("ok") : wrongAttach.join(QLatin1Char(',')),
                                  recorder.events.join(QLatin1Char(' ')));
    recorder.events.clear();
    return text;
}

struct Case {
    const char* name;
    std::function<ElementList(Elements&)> initial;
    std::function<ElementList(Elements&)> selection;
    std::function<void(CanvasElementManager&, Elements&)> op;
    QString after;
    // Empty for an operation that must change nothing and record no step.
    QString afterUndo;
    QString afterRedo;
};

ElementList none(Elements&) {
    return {};
}


std::vector<Case> elementManagerCases() {
    using M = CanvasElementManager;
    const auto sel = [](std::initializer_list<const char*> names) {
        return [names](Elements& e) { return e.list(names); };
    };
    const auto align = [](CanvasAlignType type) {
        return [type](M& m, Elements&) { m.alignElement(m.elementSelectComponent(), type); };
    };
    const auto average = [](CanvasAverageType type) {
        return [type](M& m, Elements&) { m.averageElement(m.elementSelectComponent(), type); };
    };
    const auto arrange = [](CanvasArrangeType type) {
        return [type](M& m, Elements&) { m.arrangeElement(m.elementSelectComponent(), type); };
    };
    const auto abcde = sel({"a", "b", "c", "d", "e"});
    return {
        {"add two", sel({"a", "b"}), none, [](M& m, Elements& e) { m.addElementList(e.list({"c", "d"})); }, "?", "?", "?"},
        {"add with offset", sel({"a"}), none,
         [](M& m, Elements& e) { m.addElementList(e.list({"b"}), QPointF(10, 10)); }, "?", "?", "?"},
        {"add nothing", sel({"a"}), none, [](M& m, Elements&) { m.addElementList({}); }, "?", "", ""},
        {"remove a child of a group", [](Elements& e) { return ElementList{e["c"], e.group({"a", "b"}), e["d"]}; },
         sel({"d"}), [](M& m, Elements& e) { m.removeElementList(e.list({"a"})); }, "?", "?", "?"},
        {"remove what is not there", sel({"a"}), none, [](M& m, Elements& e) { m.removeElementList(e.list({"x"})); },
         "?", "", ""},
        {"replace", sel({"a", "b", "c"}), sel({"a"}),
         [](M& m, Elements& e) { m.replaceElementList(e.list({"a", "b"}), e.list({"d"})); }, "?", "?", "?"},
        {"replace a child detaches its group", [](Elements& e) { return ElementList{e.group({"a", "b"}), e["c"]}; },
         none, [](M& m, Elements& e) { m.replaceElementList(e.list({"a"}), e.list({"d"})); }, "?", "?", "?"},
        {"reset", sel({"a", "b"}), sel({"a"}), [](M& m, Elements& e) { m.resetElementList(e.list({"c", "d", "e"})); },
         "?", "?", "?"},
        {"group", sel({"a", "x", "b"}), none, [](M& m, Elements& e) { m.groupElement(e.list({"a", "b"})); }, "?", "?",
         "?"},
        {"group takes only top-level members", [](Elements& e) { return ElementList{e.group({"a", "b"}), e["c"]}; },
         none, [](M& m, Elements& e) { m.groupElement(e.list({"a", "c"})); }, "?", "", ""},
        {"ungroup", [](Elements& e) { return ElementList{e.group({"a", "b"}), e["x"]}; }, none,
         [](M& m, Elements& e) { m.ungroupElement(e.byName.at("G(a,b)")); }, "?", "?", "?"},
        {"arrange down", abcde, sel({"d", "e"}), arrange(CanvasArrangeType::down), "?", "?", "?"},
        {"arrange up", abcde, sel({"b"}), arrange(CanvasArrangeType::up), "?", "?", "?"},
        {"arrange top", abcde, sel({"b"}), arrange(CanvasArrangeType::top), "?", "?", "?"},
        {"arrange bottom", abcde, sel({"d"}), arrange(CanvasArrangeType::bottom), "?", "?", "?"},
        {"arrange up at the top still records", abcde, sel({"e"}), arrange(CanvasArrangeType::up), "?", "?", "?"},
        {"arrange takes only top-level members", [](Elements& e) { return ElementList{e.group({"a", "b"}), e["c"]}; },
         none, [](M& m, Elements& e) { m.arrangeElementList(e.list({"a"}), CanvasArrangeType::top); }, "?", "", ""},
        {"align left", sel({"a", "b", "c"}), sel({"a", "b", "c"}), align(CanvasAlignType::left), "?", "?", "?"},
        {"align top", sel({"a", "b", "c"}), sel({"a", "b", "c"}), align(CanvasAlignType::top), "?", "?", "?"},
        {"align right", sel({"a", "b", "c"}), sel({"a", "b", "c"}), align(CanvasAlignType::right), "?", "?", "?"},
        {"align bottom", sel({"a", "b", "c"}), sel({"a", "b", "c"}), align(CanvasAlignType::bottom), "?", "?", "?"},
        {"align center", sel({"a", "b", "c"}), sel({"a", "b", "c"}), align(CanvasAlignType::center), "?", "?", "?"},
        {"align horizontalCenter", sel({"a", "b", "c"}), sel({"a", "b", "c"}),
         align(CanvasAlignType::horizontalCenter), "?", "?", "?"},
        {"align verticalCenter", sel({"a", "b", "c"}), sel({"a", "b", "c"}), align(CanvasAlignType::verticalCenter),
         "?", "?", "?"},
        {"align needs two", sel({"a", "b"}), sel({"a"}), align(CanvasAlignType::left), "?", "", ""},
        {"distribute horizontally",
         [](Elements& e) {
             e.add(rectElement("p", 0, 0, 10, 10));
             e.add(rectElement("q", 12, 30, 10, 10));
             e.add(rectElement("r", 40, 5, 10, 10));
             return e.list({"p", "q", "r"});
         },
         sel({"p", "q", "r"}), average(CanvasAverageType::horizontal), "?", "?", "?"},
        {"distribute vertically", sel({"a", "b", "c"}), sel({"c", "a", "b"}), average(CanvasAverageType::vertical), "?",
         "?", "?"},
        {"distribute needs three", sel({"a", "b"}), sel({"a", "b"}), average(CanvasAverageType::horizontal), "?", "",
         ""},
        {"equalise width", sel({"a", "b", "c"}), sel({"b", "c", "a"}), average(CanvasAverageType::width), "?", "?",
         "?"},
        {"equalise height", sel({"a", "b", "c"}), sel({"a", "b", "c"}), average(CanvasAverageType::height), "?", "?",
         "?"},
        {"equalise size skips an axis without extent", sel({"a", "l"}), sel({"a", "l"}),
         average(CanvasAverageType::size), "?", "?", "?"},
        {"a reset drops selected elements that left the list", sel({"a", "b"}), sel({"a"}),
         [](M& m, Elements& e) { m.resetElementList(e.list({"b", "c", "d"})); }, "?", "?", "?"},
    };
}

TEST(CanvasElementManager, EveryListOperationIsOneUndoStepWithOrderedNotices) {
    for (const Case& c : elementManagerCases()) {
        SCOPED_TRACE(c.name);
        CanvasDelegate delegate;
        Elements els;
        auto& manager = delegate.canvasElementManager();
        manager.resetElementList(c.initial(els));
        manager.resetSelectElement(c.selection(els));
        Recorder recorder(delegate);
        const size_t steps = delegate.canvasUndoManager().undoList().size();

        c.op(manager, els);
        EXPECT_EQ(snapshot(delegate, els, recorder), c.after);
        if (c.afterUndo.isEmpty()) {
            EXPECT_EQ(delegate.canvasUndoManager().undoList().size(), steps);
            continue;
        }
        ASSERT_EQ(delegate.canvasUndoManager().undoList().size(), steps + 1);
        delegate.canvasUndoManager().undo();
        EXPECT_EQ(snapshot(delegate, els, recorder), c.afterUndo);
        delegate.canvasUndoManager().redo();
        EXPECT_EQ(snapshot(delegate, els, recorder), c.afterRedo);
    }
}

}  // namespace
}  // namespace kx
