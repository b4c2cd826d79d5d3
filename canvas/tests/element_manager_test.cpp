/*
 * Drives CanvasElementManager through list edits, queries, selection changes, copies and searches,
 * and checks the state and the notices that come out. The edits are rows of a table: a row
 * supplies the starting list, the selection and the operation, and one runner compares a text
 * snapshot after the operation, after its undo and after its redo. The Recorder joins only once
 * the setup is done, and each snapshot empties it, so a snapshot shows the notices of its own
 * phase alone. The tests that follow the table set up their own scenes and check single answers.
 * The two with thousands of elements bound counters of work done, not time, so they do not depend
 * on the speed of the machine.
 */
#include <gtest/gtest.h>

#include <functional>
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
    // Also the set of elements whose attachment snapshot checks, so an element left out of this
    // map goes unchecked.
    std::map<QString, ElementPtr> byName;

    // The expected strings of the table spell out these positions and sizes, so moving one element
    // here means changing each row that uses it.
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
    // Files the element under its shown name; a second one with the same name would replace the
    // first.
    void add(const ElementPtr& e) { byName[nameOf(e)] = e; }
    // Throws on a name that was never added, so a misspelt row fails at once instead of passing on
    // a null element.
    ElementPtr operator[](const char* name) { return byName.at(QString::fromLatin1(name)); }
    ElementList list(std::initializer_list<const char*> names) {
        ElementList out;
        for (const char* n : names) out.push_back((*this)[n]);
        return out;
    }
    // The new group is registered too, under a name built from its members such as G(a,b), so rows
    // can look it up and its attachment is checked like that of the others.
    ElementPtr group(std::initializer_list<const char*> names) {
        auto g = ElementGroupPainter::createGroup(list(names));
        add(g);
        return g;
    }
};

// Records what listeners hear, in order.
struct Recorder {
    // One entry for each notice, in the order of arrival. Snapshots compare the whole sequence, so
    // two notices that change places fail a row just as a lost one does.
    QStringList events;
    std::shared_ptr<CanvasListener> listener = std::make_shared<CanvasListener>();

    // The callbacks keep this object's address and fill events through it, so a Recorder has to
    // stay in place while the canvas changes.
    explicit Recorder(CanvasDelegate& delegate) {
        const auto typeName = [](UndoType t) {
            switch (t) {
                case UndoType::normal:
                    return QStringLiteral("normal");
                case UndoType::undo:
                    return QStringLiteral("undo");
                case UndoType::redo:
                    return QStringLiteral("redo");
                default:
                    return QStringLiteral("none");
            }
        };
        // typeName is captured by value because it is local to the constructor, while the callback
        // runs long after that has returned.
        listener->onCanvasElementListChanged = [this, typeName](const ElementList&, const ElementList&,
                                                                const ElementList& changed, UndoType type) {
            // Of the three lists only the changed one is written down; the snapshot reads the
            // resulting list from the manager itself.
            events << QStringLiteral("list(%1 %2)").arg(typeName(type), namesOf(changed));
        };
        listener->onCanvasElementSelectChanged = [this](const auto&, const ElementList&,
                                                        const ElementList& now) {
            // An emptied selection is recorded as well and reads select[], which is how rows show
            // a selection being cleared.
            events << QStringLiteral("select") + namesOf(now);
        };
        listener->onCanvasUndoChanged = [this](CanvasUndoManager*) {
            events << QStringLiteral("undo-changed");
        };
        listener->onCanvasGroupChanged = [this] { events << QStringLiteral("group"); };
        listener->onCanvasUngroupChanged = [this] { events << QStringLiteral("ungroup"); };
        delegate.addCanvasListener(listener);
    }
};

// Looks inside the groups as well, so an element counts as present whether it stands at the top
// level or under a group.
bool inTree(const ElementList& list, const ElementPainter* element) {
    return std::any_of(list.begin(), list.end(),
                       [&](const ElementPtr& e) { return e->containsElement(element); });
}

// The list with bounds, the selection, whether exactly the elements in the tree are attached,
// and the events heard since the last snapshot.
QString snapshot(CanvasDelegate& delegate, Elements& els, Recorder& recorder) {
    // Everything goes into one line of text, so a row can state the whole expected outcome, and a
    // failure shows all of it and not just the first difference.
    auto& manager = delegate.canvasElementManager();
    QStringList items;
    for (const auto& e : manager.elements()) {
        // Bounds follow the name as x, y, width and height: b@30,5,20,10 is 20 wide and 10 high
        // with its corner at 30,5.
        items << nameOf(e) + QLatin1Char('@') + test::rectText(e->paintProperty()->paintBounds());
    }
    QStringList wrongAttach;
    // Checks both directions: an element still attached after it left the tree and an element in
    // the tree that is not attached both end up in wrongAttach.
    for (const auto& [name, e] : els.byName) {
        const bool attached = e->canvasDelegate() == &delegate;
        if (attached != inTree(manager.elements(), e.get())) wrongAttach << name;
    }
    const QString text =
        QStringLiteral("list=[%1] sel=%2 attach=%3 events=%4")
            .arg(items.join(QLatin1Char(' ')), namesOf(manager.getAllSelectedElement()),
                 wrongAttach.isEmpty() ? QStringLiteral("ok") : wrongAttach.join(QLatin1Char(',')),
                 recorder.events.join(QLatin1Char(' ')));
    // Without this, the undo snapshot would repeat the notices of the operation before it.
    recorder.events.clear();
    return text;
}

// One row of the table. The functions take the Elements of the running case, so a row holds no
// elements itself and rows cannot disturb one another.
struct ElementManagerCase {
    const char* name;
    // Runs before selection and op, so a row may add its own elements here and name them in the
    // later functions.
    std::function<ElementList(Elements&)> initial;
    std::function<ElementList(Elements&)> selection;
    std::function<void(CanvasElementManager&, Elements&)> op;
    // Compared character by character with what snapshot builds, including the order of the
    // events.
    QString after;
    // Empty for an operation that must change nothing and record no step.
    QString afterUndo;
    // Looked at only when afterUndo is filled in, since the runner leaves a row that records no
    // step before it gets here.
    QString afterRedo;
};

// Serves as the selection of rows that start with nothing selected.
ElementList none(Elements&) {
    return {};
}

std::vector<ElementManagerCase> elementManagerCases() {
    using M = CanvasElementManager;
    // A vector, since an initializer list's elements would not outlive this call.
    const auto sel = [](std::vector<const char*> names) {
        // The names are copied into the returned function; the characters they point to are string
        // literals, which last as long as the program.
        return [names](Elements& e) {
            ElementList out;
            for (const char* n : names) out.push_back(e[n]);
            return out;
        };
    };
    // Elements move to the edges or the middle of their common bounds. For a, b and c these are
    // 0,0,80,50: aligning right puts a at x 80 - 10 = 70 and b at 80 - 20 = 60, and centring puts
    // a at 35,20. The list itself does not change, so these rows hear no list notice, only
    // undo-changed.
    const auto align = [](CanvasAlignType type) {
        return [type](M& m, Elements&) { m.alignElement(m.elementSelectComponent(), type); };
    };
    // Distributing goes by position and not by the order of selection: the vertical row selects c,
    // a, b and still moves only b, the middle one. Equalising takes the smallest extent, neither
    // the first nor the last selected: widths 20, 10, 10 become 10, and heights 10, 10, 30 become
    // 10. A width of zero is neither stretched nor taken as the smallest, as the row with the
    // vertical line shows.
    const auto average = [](CanvasAverageType type) {
        return [type](M& m, Elements&) { m.averageElement(m.elementSelectComponent(), type); };
    };
    // A move that cannot go further still counts as an edit: sending the top-most e up gives the
    // same order, yet a notice and an undo step.
    const auto arrange = [](CanvasArrangeType type) {
        return [type](M& m, Elements&) { m.arrangeElement(m.elementSelectComponent(), type); };
    };
    const auto abcde = sel({"a", "b", "c", "d", "e"});
    // A row reads as name, starting list, selection, operation, then the snapshots after the
    // operation, the undo and the redo. Two empty strings at the end mark an operation that must
    // do nothing. Undo and redo both leave nothing selected, whatever the operation had selected,
    // so their snapshots show sel=[] and a select[] event.
    return {
        {"add two", sel({"a", "b"}), none,
         [](M& m, Elements& e) {
             // The new elements become the selection, and that notice comes between the list
             // notice and undo-changed. On undo, select[] is heard twice: once before the list
             // notice, because the selected c and d are leaving, and once after it, when the undo
             // clears the selection.
             m.addElementList(e.list({"c", "d"}));
         },
         "list=[a@0,0,10,10 b@30,5,20,10 c@70,20,10,30 d@100,0,10,10] sel=[c d] attach=ok events=list(normal "
         "[c d]) select[c d] undo-changed",
         "list=[a@0,0,10,10 b@30,5,20,10] sel=[] attach=ok events=select[] list(undo [c d]) select[] "
         "undo-changed",
         "list=[a@0,0,10,10 b@30,5,20,10 c@70,20,10,30 d@100,0,10,10] sel=[] attach=ok events=list(redo [c "
         "d]) select[] undo-changed"},
        {"add with offset", sel({"a"}), none,
         [](M& m, Elements& e) { m.addElementList(e.list({"b"}), QPointF(10, 10)); },
         "list=[a@0,0,10,10 b@40,15,20,10] sel=[b] attach=ok events=list(normal [b]) select[b] undo-changed",
         "list=[a@0,0,10,10] sel=[] attach=ok events=select[] list(undo [b]) select[] undo-changed",
         "list=[a@0,0,10,10 b@40,15,20,10] sel=[] attach=ok events=list(redo [b]) select[] undo-changed"},
        {"add nothing", sel({"a"}), none, [](M& m, Elements&) { m.addElementList({}); },
         "list=[a@0,0,10,10] sel=[] attach=ok events=", "", ""},
        {"remove a child of a group",
         [](Elements& e) {
             // The group stands between two loose elements so that the undo has to find its exact
             // place again. Naming only a takes out the whole group, b included, and the notice
             // names G(a,b) and not a. The selected d stays in the list, so the selection is left
             // alone.
             return ElementList{e["c"], e.group({"a", "b"}), e["d"]};
         },
         sel({"d"}), [](M& m, Elements& e) { m.removeElementList(e.list({"a"})); },
         "list=[c@70,20,10,30 d@100,0,10,10] sel=[d] attach=ok events=list(normal [G(a,b)]) undo-changed",
         "list=[c@70,20,10,30 G(a,b)@0,0,50,15 d@100,0,10,10] sel=[] attach=ok events=list(undo [G(a,b)]) "
         "select[] undo-changed",
         "list=[c@70,20,10,30 d@100,0,10,10] sel=[] attach=ok events=list(redo [G(a,b)]) select[] "
         "undo-changed"},
        {"remove what is not there", sel({"a"}), none,
         [](M& m, Elements& e) { m.removeElementList(e.list({"x"})); },
         "list=[a@0,0,10,10] sel=[] attach=ok events=", "", ""},
        {"replace", sel({"a", "b", "c"}), sel({"a"}),
         [](M& m, Elements& e) {
             // The replacement goes to the end of the list, not to the place of what it replaces.
             // The selected a leaves, so select[] is heard before the list notice, and d is
             // selected only after undo-changed, later than when elements are added.
             m.replaceElementList(e.list({"a", "b"}), e.list({"d"}));
         },
         "list=[c@70,20,10,30 d@100,0,10,10] sel=[d] attach=ok events=select[] list(normal [d]) undo-changed "
         "select[d]",
         "list=[a@0,0,10,10 b@30,5,20,10 c@70,20,10,30] sel=[] attach=ok events=select[] list(undo [d]) "
         "select[] undo-changed",
         "list=[c@70,20,10,30 d@100,0,10,10] sel=[] attach=ok events=list(redo [d]) select[] undo-changed"},
        {"replace a child detaches its group",
         [](Elements& e) {
             // Replacing a member takes its whole group away, so b goes with a although only a was
             // named. The undo brings back the group itself with both members inside, not two
             // loose elements.
             return ElementList{e.group({"a", "b"}), e["c"]};
         },
         none, [](M& m, Elements& e) { m.replaceElementList(e.list({"a"}), e.list({"d"})); },
         "list=[c@70,20,10,30 d@100,0,10,10] sel=[d] attach=ok events=list(normal [d]) undo-changed "
         "select[d]",
         "list=[G(a,b)@0,0,50,15 c@70,20,10,30] sel=[] attach=ok events=select[] list(undo [d]) select[] "
         "undo-changed",
         "list=[c@70,20,10,30 d@100,0,10,10] sel=[] attach=ok events=list(redo [d]) select[] undo-changed"},
        {"reset", sel({"a", "b"}), sel({"a"}),
         [](M& m, Elements& e) {
             // The changed list in the notice names the new content, c d e, and not what was
             // dropped, and the undo notice names the same three.
             m.resetElementList(e.list({"c", "d", "e"}));
         },
         "list=[c@70,20,10,30 d@100,0,10,10 e@120,40,5,5] sel=[] attach=ok events=select[] list(normal [c d "
         "e]) undo-changed",
         "list=[a@0,0,10,10 b@30,5,20,10] sel=[] attach=ok events=list(undo [c d e]) select[] undo-changed",
         "list=[c@70,20,10,30 d@100,0,10,10 e@120,40,5,5] sel=[] attach=ok events=list(redo [c d e]) "
         "select[] undo-changed"},
        {"group", sel({"a", "x", "b"}), none,
         [](M& m, Elements& e) {
             // The group goes on top, above x, and not to the place of a or b. Its bounds join
             // 0,0,10,10 and 30,5,20,10 into 0,0,50,15. The group notice comes before the list
             // notice, which here names the whole new list.
             m.groupElement(e.list({"a", "b"}));
         },
         "list=[x@200,0,10,10 G(a,b)@0,0,50,15] sel=[G(a,b)] attach=ok events=group list(normal [x G(a,b)]) "
         "undo-changed select[G(a,b)]",
         "list=[a@0,0,10,10 x@200,0,10,10 b@30,5,20,10] sel=[] attach=ok events=select[] list(undo [x "
         "G(a,b)]) select[] undo-changed",
         "list=[x@200,0,10,10 G(a,b)@0,0,50,15] sel=[] attach=ok events=list(redo [x G(a,b)]) select[] "
         "undo-changed"},
        {"group takes only top-level members",
         [](Elements& e) {
             return ElementList{e.group({"a", "b"}), e["c"]};
         },
         none,
         [](M& m, Elements& e) {
             // The a inside G(a,b) is not a top-level member, so only c is left, and one element
             // does not make a group: no step and no notice.
             m.groupElement(e.list({"a", "c"}));
         },
         "list=[G(a,b)@0,0,50,15 c@70,20,10,30] sel=[] attach=ok events=", "", ""},
        {"ungroup",
         [](Elements& e) {
             // The freed members land at the end in their own order, above x, although their group
             // stood below it. The undo has to put the group back below x.
             return ElementList{e.group({"a", "b"}), e["x"]};
         },
         none, [](M& m, Elements& e) { m.ungroupElement(e.byName.at("G(a,b)")); },
         "list=[x@200,0,10,10 a@0,0,10,10 b@30,5,20,10] sel=[a b] attach=ok events=ungroup list(normal [x a "
         "b]) undo-changed select[a b]",
         "list=[G(a,b)@0,0,50,15 x@200,0,10,10] sel=[] attach=ok events=list(undo [x a b]) select[] "
         "undo-changed",
         "list=[x@200,0,10,10 a@0,0,10,10 b@30,5,20,10] sel=[] attach=ok events=list(redo [x a b]) select[] "
         "undo-changed"},
        {"arrange down", abcde, sel({"d", "e"}), arrange(CanvasArrangeType::down),
         "list=[a@0,0,10,10 b@30,5,20,10 d@100,0,10,10 e@120,40,5,5 c@70,20,10,30] sel=[d e] attach=ok "
         "events=list(normal [d e]) undo-changed",
         "list=[a@0,0,10,10 b@30,5,20,10 c@70,20,10,30 d@100,0,10,10 e@120,40,5,5] sel=[] attach=ok "
         "events=list(undo [d e]) select[] undo-changed",
         "list=[a@0,0,10,10 b@30,5,20,10 d@100,0,10,10 e@120,40,5,5 c@70,20,10,30] sel=[] attach=ok "
         "events=list(redo [d e]) select[] undo-changed"},
        // The members leave before they go back in: the place below the first is past the shorter
        // list's end, and they land on top.
        {"arrange down with the top-most first", abcde, sel({"e", "a", "b"}),
         arrange(CanvasArrangeType::down),
         "list=[c@70,20,10,30 d@100,0,10,10 e@120,40,5,5 a@0,0,10,10 b@30,5,20,10] sel=[e a b] attach=ok "
         "events=list(normal [e a b]) undo-changed",
         "list=[a@0,0,10,10 b@30,5,20,10 c@70,20,10,30 d@100,0,10,10 e@120,40,5,5] sel=[] attach=ok "
         "events=list(undo [e a b]) select[] undo-changed",
         "list=[c@70,20,10,30 d@100,0,10,10 e@120,40,5,5 a@0,0,10,10 b@30,5,20,10] sel=[] attach=ok "
         "events=list(redo [e a b]) select[] undo-changed"},
        {"arrange up", abcde, sel({"b"}), arrange(CanvasArrangeType::up),
         "list=[a@0,0,10,10 c@70,20,10,30 b@30,5,20,10 d@100,0,10,10 e@120,40,5,5] sel=[b] attach=ok "
         "events=list(normal [b]) undo-changed",
         "list=[a@0,0,10,10 b@30,5,20,10 c@70,20,10,30 d@100,0,10,10 e@120,40,5,5] sel=[] attach=ok "
         "events=list(undo [b]) select[] undo-changed",
         "list=[a@0,0,10,10 c@70,20,10,30 b@30,5,20,10 d@100,0,10,10 e@120,40,5,5] sel=[] attach=ok "
         "events=list(redo [b]) select[] undo-changed"},
        {"arrange top", abcde, sel({"b"}), arrange(CanvasArrangeType::top),
         "list=[a@0,0,10,10 c@70,20,10,30 d@100,0,10,10 e@120,40,5,5 b@30,5,20,10] sel=[b] attach=ok "
         "events=list(normal [b]) undo-changed",
         "list=[a@0,0,10,10 b@30,5,20,10 c@70,20,10,30 d@100,0,10,10 e@120,40,5,5] sel=[] attach=ok "
         "events=list(undo [b]) select[] undo-changed",
         "list=[a@0,0,10,10 c@70,20,10,30 d@100,0,10,10 e@120,40,5,5 b@30,5,20,10] sel=[] attach=ok "
         "events=list(redo [b]) select[] undo-changed"},
        {"arrange bottom", abcde, sel({"d"}), arrange(CanvasArrangeType::bottom),
         "list=[d@100,0,10,10 a@0,0,10,10 b@30,5,20,10 c@70,20,10,30 e@120,40,5,5] sel=[d] attach=ok "
         "events=list(normal [d]) undo-changed",
         "list=[a@0,0,10,10 b@30,5,20,10 c@70,20,10,30 d@100,0,10,10 e@120,40,5,5] sel=[] attach=ok "
         "events=list(undo [d]) select[] undo-changed",
         "list=[d@100,0,10,10 a@0,0,10,10 b@30,5,20,10 c@70,20,10,30 e@120,40,5,5] sel=[] attach=ok "
         "events=list(redo [d]) select[] undo-changed"},
        {"arrange up at the top still records", abcde, sel({"e"}), arrange(CanvasArrangeType::up),
         "list=[a@0,0,10,10 b@30,5,20,10 c@70,20,10,30 d@100,0,10,10 e@120,40,5,5] sel=[e] attach=ok "
         "events=list(normal [e]) undo-changed",
         "list=[a@0,0,10,10 b@30,5,20,10 c@70,20,10,30 d@100,0,10,10 e@120,40,5,5] sel=[] attach=ok "
         "events=list(undo [e]) select[] undo-changed",
         "list=[a@0,0,10,10 b@30,5,20,10 c@70,20,10,30 d@100,0,10,10 e@120,40,5,5] sel=[] attach=ok "
         "events=list(redo [e]) select[] undo-changed"},
        {"arrange takes only top-level members",
         [](Elements& e) {
             // The group is not moved in place of its member: a is simply dropped, and with
             // nothing left to move there is neither a notice nor a step.
             return ElementList{e.group({"a", "b"}), e["c"]};
         },
         none, [](M& m, Elements& e) { m.arrangeElementList(e.list({"a"}), CanvasArrangeType::top); },
         "list=[G(a,b)@0,0,50,15 c@70,20,10,30] sel=[] attach=ok events=", "", ""},
        {"align left", sel({"a", "b", "c"}), sel({"a", "b", "c"}), align(CanvasAlignType::left),
         "list=[a@0,0,10,10 b@0,5,20,10 c@0,20,10,30] sel=[a b c] attach=ok events=undo-changed",
         "list=[a@0,0,10,10 b@30,5,20,10 c@70,20,10,30] sel=[] attach=ok events=select[] undo-changed",
         "list=[a@0,0,10,10 b@0,5,20,10 c@0,20,10,30] sel=[] attach=ok events=select[] undo-changed"},
        {"align top", sel({"a", "b", "c"}), sel({"a", "b", "c"}), align(CanvasAlignType::top),
         "list=[a@0,0,10,10 b@30,0,20,10 c@70,0,10,30] sel=[a b c] attach=ok events=undo-changed",
         "list=[a@0,0,10,10 b@30,5,20,10 c@70,20,10,30] sel=[] attach=ok events=select[] undo-changed",
         "list=[a@0,0,10,10 b@30,0,20,10 c@70,0,10,30] sel=[] attach=ok events=select[] undo-changed"},
        {"align right", sel({"a", "b", "c"}), sel({"a", "b", "c"}), align(CanvasAlignType::right),
         "list=[a@70,0,10,10 b@60,5,20,10 c@70,20,10,30] sel=[a b c] attach=ok events=undo-changed",
         "list=[a@0,0,10,10 b@30,5,20,10 c@70,20,10,30] sel=[] attach=ok events=select[] undo-changed",
         "list=[a@70,0,10,10 b@60,5,20,10 c@70,20,10,30] sel=[] attach=ok events=select[] undo-changed"},
        {"align bottom", sel({"a", "b", "c"}), sel({"a", "b", "c"}), align(CanvasAlignType::bottom),
         "list=[a@0,40,10,10 b@30,40,20,10 c@70,20,10,30] sel=[a b c] attach=ok events=undo-changed",
         "list=[a@0,0,10,10 b@30,5,20,10 c@70,20,10,30] sel=[] attach=ok events=select[] undo-changed",
         "list=[a@0,40,10,10 b@30,40,20,10 c@70,20,10,30] sel=[] attach=ok events=select[] undo-changed"},
        {"align center", sel({"a", "b", "c"}), sel({"a", "b", "c"}), align(CanvasAlignType::center),
         "list=[a@35,20,10,10 b@30,20,20,10 c@35,10,10,30] sel=[a b c] attach=ok events=undo-changed",
         "list=[a@0,0,10,10 b@30,5,20,10 c@70,20,10,30] sel=[] attach=ok events=select[] undo-changed",
         "list=[a@35,20,10,10 b@30,20,20,10 c@35,10,10,30] sel=[] attach=ok events=select[] undo-changed"},
        {"align horizontalCenter", sel({"a", "b", "c"}), sel({"a", "b", "c"}),
         align(CanvasAlignType::horizontalCenter),
         "list=[a@35,0,10,10 b@30,5,20,10 c@35,20,10,30] sel=[a b c] attach=ok events=undo-changed",
         "list=[a@0,0,10,10 b@30,5,20,10 c@70,20,10,30] sel=[] attach=ok events=select[] undo-changed",
         "list=[a@35,0,10,10 b@30,5,20,10 c@35,20,10,30] sel=[] attach=ok events=select[] undo-changed"},
        {"align verticalCenter", sel({"a", "b", "c"}), sel({"a", "b", "c"}),
         align(CanvasAlignType::verticalCenter),
         "list=[a@0,20,10,10 b@30,20,20,10 c@70,10,10,30] sel=[a b c] attach=ok events=undo-changed",
         "list=[a@0,0,10,10 b@30,5,20,10 c@70,20,10,30] sel=[] attach=ok events=select[] undo-changed",
         "list=[a@0,20,10,10 b@30,20,20,10 c@70,10,10,30] sel=[] attach=ok events=select[] undo-changed"},
        {"align needs two", sel({"a", "b"}), sel({"a"}), align(CanvasAlignType::left),
         "list=[a@0,0,10,10 b@30,5,20,10] sel=[a] attach=ok events=", "", ""},
        {"distribute horizontally",
         [](Elements& e) {
             // From 0 to 50 the three leave 50 - 30 = 20 free, so each gap becomes 10 and q moves
             // from 12 to 20. The outer two stay, and the differing y values show that only the
             // horizontal position changes.
             e.add(rectElement("p", 0, 0, 10, 10));
             e.add(rectElement("q", 12, 30, 10, 10));
             e.add(rectElement("r", 40, 5, 10, 10));
             return e.list({"p", "q", "r"});
         },
         sel({"p", "q", "r"}), average(CanvasAverageType::horizontal),
         "list=[p@0,0,10,10 q@20,30,10,10 r@40,5,10,10] sel=[p q r] attach=ok events=undo-changed",
         "list=[p@0,0,10,10 q@12,30,10,10 r@40,5,10,10] sel=[] attach=ok events=select[] undo-changed",
         "list=[p@0,0,10,10 q@20,30,10,10 r@40,5,10,10] sel=[] attach=ok events=select[] undo-changed"},
        {"distribute vertically", sel({"a", "b", "c"}), sel({"c", "a", "b"}),
         average(CanvasAverageType::vertical),
         "list=[a@0,0,10,10 b@30,10,20,10 c@70,20,10,30] sel=[c a b] attach=ok events=undo-changed",
         "list=[a@0,0,10,10 b@30,5,20,10 c@70,20,10,30] sel=[] attach=ok events=select[] undo-changed",
         "list=[a@0,0,10,10 b@30,10,20,10 c@70,20,10,30] sel=[] attach=ok events=select[] undo-changed"},
        {"distribute needs three", sel({"a", "b"}), sel({"a", "b"}), average(CanvasAverageType::horizontal),
         "list=[a@0,0,10,10 b@30,5,20,10] sel=[a b] attach=ok events=", "", ""},
        {"equalise width", sel({"a", "b", "c"}), sel({"b", "c", "a"}), average(CanvasAverageType::width),
         "list=[a@0,0,10,10 b@30,5,10,10 c@70,20,10,30] sel=[b c a] attach=ok events=undo-changed",
         "list=[a@0,0,10,10 b@30,5,20,10 c@70,20,10,30] sel=[] attach=ok events=select[] undo-changed",
         "list=[a@0,0,10,10 b@30,5,10,10 c@70,20,10,30] sel=[] attach=ok events=select[] undo-changed"},
        {"equalise height", sel({"a", "b", "c"}), sel({"a", "b", "c"}), average(CanvasAverageType::height),
         "list=[a@0,0,10,10 b@30,5,20,10 c@70,20,10,10] sel=[a b c] attach=ok events=undo-changed",
         "list=[a@0,0,10,10 b@30,5,20,10 c@70,20,10,30] sel=[] attach=ok events=select[] undo-changed",
         "list=[a@0,0,10,10 b@30,5,20,10 c@70,20,10,10] sel=[] attach=ok events=select[] undo-changed"},
        {"equalise size skips an axis without extent", sel({"a", "l"}), sel({"a", "l"}),
         average(CanvasAverageType::size),
         "list=[a@0,0,10,10 l@140,0,0,10] sel=[a l] attach=ok events=undo-changed",
         "list=[a@0,0,10,10 l@140,0,0,20] sel=[] attach=ok events=select[] undo-changed",
         "list=[a@0,0,10,10 l@140,0,0,10] sel=[] attach=ok events=select[] undo-changed"},
        {"a reset drops selected elements that left the list", sel({"a", "b"}), sel({"a"}),
         [](M& m, Elements& e) {
             // Here b is in both the old list and the new one, so it must stay attached while a is
             // let go. The selected a leaves, which is why select[] comes before the list notice.
             m.resetElementList(e.list({"b", "c", "d"}));
         },
         "list=[b@30,5,20,10 c@70,20,10,30 d@100,0,10,10] sel=[] attach=ok events=select[] list(normal [b c "
         "d]) undo-changed",
         "list=[a@0,0,10,10 b@30,5,20,10] sel=[] attach=ok events=list(undo [b c d]) select[] undo-changed",
         "list=[b@30,5,20,10 c@70,20,10,30 d@100,0,10,10] sel=[] attach=ok events=list(redo [b c d]) "
         "select[] undo-changed"},
    };
}

TEST(CanvasElementManager, EveryListOperationIsOneUndoStepWithOrderedNotices) {
    // Each row has its own delegate and elements, so positions moved by one operation never reach
    // the next row.
    for (const ElementManagerCase& c : elementManagerCases()) {
        SCOPED_TRACE(c.name);
        CanvasDelegate delegate;
        Elements els;
        auto& manager = delegate.canvasElementManager();
        // The starting list has to be built first, as it may add elements that the selection then
        // looks up by name; in the other order that lookup would throw.
        manager.resetElementList(c.initial(els));
        manager.resetSelectElement(c.selection(els));
        // Attached after the setup, so the notices of the two resets above are not part of the
        // first snapshot.
        Recorder recorder(delegate);
        // The reset may have left steps of its own, so the checks below compare with this count
        // and not with zero.
        const size_t steps = delegate.canvasUndoManager().undoList().size();

        c.op(manager, els);
        EXPECT_EQ(snapshot(delegate, els, recorder).toStdString(), c.after.toStdString());
        // For an operation that must do nothing, the text alone is not enough: a step that changes
        // nothing visible would pass it, so the number of steps is checked too.
        if (c.afterUndo.isEmpty()) {
            EXPECT_EQ(delegate.canvasUndoManager().undoList().size(), steps);
            continue;
        }
        // Stops the test when the step is missing or there are several, since the undo below would
        // then act on something other than this operation.
        ASSERT_EQ(delegate.canvasUndoManager().undoList().size(), steps + 1);
        delegate.canvasUndoManager().undo();
        EXPECT_EQ(snapshot(delegate, els, recorder).toStdString(), c.afterUndo.toStdString());
        // Follows the undo directly, since it has to bring back the list that the undo has just
        // taken away.
        delegate.canvasUndoManager().redo();
        EXPECT_EQ(snapshot(delegate, els, recorder).toStdString(), c.afterRedo.toStdString());
    }
}

}  // namespace
}  // namespace kx

namespace kx {
namespace {

TEST(CanvasElementManager, QueriesAndSelectionHelpers) {
    CanvasDelegate delegate;
    Elements els;
    auto& m = delegate.canvasElementManager();
    auto group = els.group({"a", "b"});
    // The list is, from the bottom, the group, c and d. That d is last decides the answers about
    // arranging further down.
    m.resetElementList({group, els["c"], els["d"]});
    // d covers 100,0 to 110,10, so both the tap at 101,1 and the marquee below reach it; only the
    // lock keeps it out of their results.
    els["d"]->setIsLockOperate(true);

    // Locked elements are never found, neither by a tap nor by a marquee.
    EXPECT_EQ(namesOf(m.findElement(QPointF(101, 1))), "[]");
    EXPECT_EQ(namesOf(m.findElement(std::nullopt, QRectF(-5, -5, 200, 200))), "[G(a,b) c]");
    // Starting from a member, both ways up lead to the same group: the manager's search and the
    // element's own link to its parent.
    EXPECT_EQ(m.findElementGroupPainter(els["b"].get()), group);
    EXPECT_EQ(els["b"]->parentGroupPainter(), group);
    // Groups are opened and do not appear themselves. Being locked does not take d out of this
    // list, nor out of the bounds below, which reach x 110 only because of it.
    EXPECT_EQ(namesOf(m.allSingleElements()), "[a b c d]");
    EXPECT_EQ(test::rectText(*m.allElementsBounds()), "0,0,110,50");

    // As the top-most element, d can go down but not up, and its lock does not forbid moving it in
    // the stack. x is not in the list, so there is nothing to arrange.
    EXPECT_FALSE(m.canArrangeElement(els["d"], CanvasArrangeType::up));
    EXPECT_TRUE(m.canArrangeElement(els["d"], CanvasArrangeType::down));
    EXPECT_FALSE(m.canArrangeElement(els["x"], CanvasArrangeType::down));

    m.resetSelectElement({group});
    // Only the group was selected, so a member counts as selected through its group.
    EXPECT_TRUE(m.isElementSelected(els["a"]));
    EXPECT_TRUE(m.isSelectedGroupPainter());
    EXPECT_EQ(m.selectedElement(), group);
    EXPECT_EQ(m.toStringShort(), QStringLiteral("选中[1个元素 [0][3][0]"));

    // Accepted once: the second call with the same element answers false. The element is attached
    // to the canvas by the first call.
    EXPECT_TRUE(m.addAfterElement(els["x"]));
    EXPECT_FALSE(m.addAfterElement(els["x"]));
    EXPECT_EQ(els["x"]->canvasDelegate(), &delegate);
}

TEST(CanvasElementManager, SelectionListenersGetTheRealOldSelection) {
    CanvasDelegate delegate;
    Elements els;
    auto& m = delegate.canvasElementManager();
    m.resetElementList(els.list({"a", "b", "c"}));
    // Done before the listener is added, so this change is not among those heard, yet it has to
    // show up as the old selection of the first one.
    m.selectAllElement();
    QStringList heard;
    auto listener = std::make_shared<CanvasListener>();
    listener->onCanvasElementSelectChanged = [&](const auto&, const ElementList& old,
                                                 const ElementList& now) {
        // Joins the old and the new selection in one entry, so a notice that passes the new
        // selection in both places would be noticed.
        heard << namesOf(old) + QStringLiteral("->") + namesOf(now);
    };
    delegate.addCanvasListener(listener);
    m.removeSelectElement(els["b"]);
    // b is no longer selected here, so nothing changes and no notice may be sent: three calls, two
    // entries.
    m.removeSelectElement(els["b"]);
    // b returns at the end of the selection, giving a c b, while the list of elements keeps its
    // order a b c.
    m.addSelectElement(els["b"]);
    EXPECT_EQ(heard, QStringList({"[a b c]->[a c]", "[a c]->[a c b]"}));
    EXPECT_EQ(namesOf(m.elements()), "[a b c]");
}

// What the canvas hides is out of reach: no tap or marquee finds it and no way into the selection
// takes it, while a locked element is still taken by select-all.
TEST(CanvasElementManager, HiddenElementsAreNeitherFoundNorSelected) {
    CanvasDelegate delegate;
    Elements els;
    auto& m = delegate.canvasElementManager();
    // Top-most, over a and b.
    const ElementPtr cover = test::rectElement("h", 0, 0, 60, 20);
    m.resetElementList({els["a"], els["b"], els["d"], cover});
    // Hidden only after it is in the list, so it is an element of the canvas that must be passed
    // over, not one that is missing.
    cover->setIsVisible(false);
    els["d"]->setIsLockOperate(true);

    // The point lies in both a and the cover above it; a hidden element must not block what is
    // underneath.
    EXPECT_EQ(namesOf(m.findElement(QPointF(5, 5))), "[a]");
    EXPECT_EQ(namesOf(m.findElement(std::nullopt, QRectF(-5, -5, 200, 200))), "[a b]");
    m.selectAllElement();
    EXPECT_EQ(namesOf(m.getAllSelectedElement()), "[a b d]");
    // Adding a hidden element is ignored and leaves the selection that was there as it is.
    m.addSelectElement(cover);
    EXPECT_EQ(namesOf(m.getAllSelectedElement()), "[a b d]");
    // A reset to a hidden element alone does replace the old selection, and leaves it empty.
    m.resetSelectElement({cover});
    EXPECT_FALSE(m.isSelectedElement());

    // Shown again, it is found and selected like any other.
    cover->setIsVisible(true);
    // The tap now finds both, and the result runs from the bottom to the top of the stack, so the
    // top-most hit is the last one.
    EXPECT_EQ(namesOf(m.findElement(QPointF(5, 5))), "[a h]");
    m.selectAllElement();
    EXPECT_EQ(namesOf(m.getAllSelectedElement()), "[a b d h]");
}

TEST(CanvasElementManager, CopiesLandOffsetSelectedAndUndoableInOneStep) {
    CanvasDelegate delegate;
    Elements els;
    auto& m = delegate.canvasElementManager();
    m.resetElementList(els.list({"a", "b"}));
    m.resetSelectElement(els.list({"a", "b"}));
    // Taken after both resets, so that the copying alone accounts for the one step expected below.
    const size_t steps = delegate.canvasUndoManager().undoList().size();
    m.copyElement(m.elementSelectComponent());
    // Stops here if the copies are missing, because the lines below index into them.
    ASSERT_EQ(m.elements().size(), 4u);
    EXPECT_EQ(delegate.canvasUndoManager().undoList().size(), steps + 1);
    // The copies follow the originals, so index 2 is the copy of a, moved from 0,0 to 10,10 with
    // its size kept.
    EXPECT_EQ(test::rectText(m.elements()[2]->paintProperty()->paintBounds()), "10,10,10,10");
    // The selection passes from the originals to the copies, in the order of the list.
    EXPECT_EQ(m.getAllSelectedElement(), ElementList(m.elements().begin() + 2, m.elements().end()));
    // A copy needs an identity of its own, or the two could not be told apart by it.
    EXPECT_NE(m.elements()[2]->paintState().elementUuid, els["a"]->paintState().elementUuid);
    delegate.canvasUndoManager().undo();
    EXPECT_EQ(namesOf(m.elements()), "[a b]");
}

// The selection as the listeners of the list change that `action` makes find it: an undo clears the
// selection only after.
ElementList selectionAtListChange(CanvasDelegate& delegate, const std::function<void()>& action) {
    // Keeps what the last list notice saw; if the action changes the list several times, the
    // earlier answers are overwritten, and if it never does, the result is empty.
    ElementList heard;
    auto listener = std::make_shared<CanvasListener>();
    listener->onCanvasElementListChanged = [&](const ElementList&, const ElementList&, const ElementList&,
                                               UndoType) {
        heard = delegate.canvasElementManager().getAllSelectedElement();
    };
    delegate.addCanvasListener(listener);
    action();
    // The callback refers to local variables of this function, so it has to be taken off before
    // they go out of scope; a later list change would otherwise write to them.
    delegate.removeCanvasListener(listener);
    return heard;
}

// A list change fits the selection by looking at each listed and each selected element about once,
// never at every pair: with thousands of loose elements selected, pairs are millions.
TEST(CanvasElementManager, FittingALargeSelectionToAListChangeLooksAtEachElementOnce) {
    // Large enough to tell the two ways apart: 2000 listed by 2000 selected make 4,000,000 pairs,
    // against a limit of 12 * 2000 = 24,000 visits.
    constexpr int kCount = 2000;
    struct Case {
        const char* name;
        // Changes the list of kCount loose elements, all selected; answers the selection then.
        std::function<ElementList(CanvasDelegate&, const ElementList&)> change;
        // Which of the loose elements stay selected.
        std::function<bool(int)> stays = [](int) { return true; };
    };
    const std::vector<Case> cases{
        {"one selected element removed",
         [](CanvasDelegate& d, const ElementList& loose) {
             // Takes out one element from the middle of the selection; the other 1,999 have to
             // stay selected in their order.
             d.canvasElementManager().removeElementList({loose[7]});
             return d.canvasElementManager().getAllSelectedElement();
         },
         [](int i) { return i != 7; }},
        {"the ungrouping undone, its members under their group again",
         [](CanvasDelegate& d, const ElementList& loose) {
             // Grouping everything leaves the group as the only entry, so front() is that group,
             // and ungrouping selects all the members. The undo puts them back under the group,
             // where they are in the tree but no longer at the top level, and the fitting must
             // still keep them selected.
             auto& m = d.canvasElementManager();
             m.groupElement(loose);
             m.ungroupElement(m.elements().front());
             return selectionAtListChange(d, [&] { d.canvasUndoManager().undo(); });
         }},
        {"a paste of them all undone while the originals stay selected",
         [](CanvasDelegate& d, const ElementList& loose) {
             // With the copies in the list, the reset selects 4000 elements, originals and copies.
             // The undo takes the copies away, and only the originals may be left when the list
             // notice arrives.
             auto& m = d.canvasElementManager();
             m.copyElementList(loose, QPointF(10, 10));
             m.resetSelectElement(m.elements());
             return selectionAtListChange(d, [&] { d.canvasUndoManager().undo(); });
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CanvasDelegate delegate;
        auto& m = delegate.canvasElementManager();
        ElementList loose;
        for (int i = 0; i < kCount; ++i)
            loose.push_back(rectElement(QString::number(i), i % 50, i / 50, 2, 2));
        m.resetElementList(loose);
        m.selectAllElement();
        // The counter keeps running over the setup as well, so the visits of the change are the
        // difference between two readings.
        const quint64 visitsBefore = m.canvasElementControlManager().listFitVisits();
        const ElementList selected = c.change(delegate, loose);
        const quint64 visits = m.canvasElementControlManager().listFitVisits() - visitsBefore;
        ElementList expected;
        // Built in list order, so the comparison also requires the selection to have kept its
        // order.
        for (int i = 0; i < kCount; ++i) {
            if (c.stays(i)) expected.push_back(loose[i]);
        }
        EXPECT_TRUE(selected == expected);
        // A handful of changes, each looking at the list and the selection once.
        EXPECT_LE(visits, quint64(12 * kCount));
    }
}

// A tap or a marquee tests the outline only of the elements within reach of it, and finds what testing
// every element finds.
TEST(CanvasElementManager, ASearchTestsTheOutlinesOfNearbyElementsOnly) {
    CanvasDelegate delegate;
    auto& m = delegate.canvasElementManager();
    ElementList loose;
    // A grid of 50 columns and 40 rows, 30 apart, with elements only 4 wide, so there is plenty of
    // empty space between neighbours and a small search area reaches few of them.
    for (int i = 0; i < 2000; ++i)
        loose.push_back(rectElement(QString::number(i), (i % 50) * 30, (i / 50) * 30, 4, 4));
    m.resetElementList(loose);
    // A case fills in either the point or the rectangle and leaves the other one empty, as the
    // search takes both as optional.
    struct Case {
        const char* name;
        std::optional<QPointF> point;
        std::optional<QRectF> rect;
    };
    // Element 510 stands at 300,300 and ends at 304,304. The first tap falls inside it, and the
    // third falls 5 beyond its corner on both axes. The marquee runs from 295 to 335 on both axes
    // and so takes in the four elements at 300 and 330. The tap at -100,-100 is far from
    // everything.
    const std::vector<Case> cases{
        {"a tap on an element", QPointF(302, 301), std::nullopt},
        {"a tap beside all of them", QPointF(-100, -100), std::nullopt},
        {"a tap within the reach of a small one", QPointF(309, 309), std::nullopt},
        {"a marquee over a few", std::nullopt, QRectF(295, 295, 40, 40)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ElementList everyOne;
        // The reference asks each of the 2000 elements directly and keeps list order, so the
        // search has to return its hits in that order too.
        for (const auto& element : loose) {
            if (element->hitTest(c.point, c.rect)) everyOne.push_back(element);
        }
        // Read after the reference has been built, so that only the outline tests of the search
        // itself are counted.
        const quint64 before = m.findElementOutlineTests();
        EXPECT_EQ(m.findElement(c.point, c.rect), everyOne);
        // The limit is 16 tests out of 2000 elements. Finding the right ones is not enough; a
        // search that tries the outline of every element fails here.
        EXPECT_LE(m.findElementOutlineTests() - before, 16u);
    }
}

}  // namespace
}  // namespace kx
