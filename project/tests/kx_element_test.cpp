/*
 * Binds elements to records and checks that both tell the same story through every step that can
 * part them. A record goes in through initElementFromBean, which fills the paint property and
 * paint state; geometry steps on the element or on its group then flow back through
 * savePropertyToBean. Copying, undo and redo are checked against the same pair, because a copy or
 * an undo step that shared a record with a live element would change behind its back. Text and
 * path elements further derive a painter or a path from the record, and the tests watch when that
 * derived part is rebuilt and when it is kept. The last tests cover collecting records from nested
 * groups and the cast that finds them.
 */
#include <gtest/gtest.h>

#include <QPromise>
#include <QSet>
#include <cmath>
#include <cstring>
#include <numbers>
#include <thread>

#include "canvas/core/canvas_delegate.h"
#include "canvas/element/element_group_painter.h"
#include "canvas/manager/canvas_element_manager.h"
#include "canvas/manager/canvas_undo_manager.h"
#include "canvas/text/normal_text_painter.h"
#include "canvas/text/single_char_text_painter.h"
#include "foundation/units/unit_num_ex.h"
#include "foundation/util/kind_cast.h"
#include "project/bean/bean_json.h"
#include "project/element/kx_element_ex.h"
#include "project/element/kx_image_element.h"
#include "project/element/kx_path_element.h"
#include "project/element/kx_text_element.h"
#include "project/tests/project_test_support.h"

namespace kx {
namespace {

// Lengths are in millimetres. Angle, scales, uuid and colours are left unset on purpose, so a test
// that sets none of them sees what absent fields turn into.
ElementBean rectBean() {
    ElementBean bean;
    bean.mtype = ElementKind::rectangle;
    bean.left = 5;
    bean.top = 7;
    bean.width = 20;
    bean.height = 10;
    bean.name = QStringLiteral("box");
    return bean;
}

// Callers read the record, the paint state and the path as soon as this returns, so binding a path
// element has to be finished within the call.
std::shared_ptr<KXPathElement> pathElement(const ElementBean& bean) {
    auto element = std::make_shared<KXPathElement>();
    element->initElementFromBean(bean);
    return element;
}

TEST(KXElement, RecordGeometryReachesThePainterAndComesBack) {
    ElementBean bean = rectBean();
    // The record holds degrees while the painter holds radians: 90 becomes pi/2 and 10 becomes 10
    // * pi / 180, about 0.1745.
    bean.angle = 90;
    bean.skewX = 10;
    bean.flipY = true;
    bean.uuid = QStringLiteral("u-1");
    auto element = pathElement(bean);

    const PaintProperty& p = *element->paintProperty();
    EXPECT_DOUBLE_EQ(p.left, UnitNumEx::toDpFromMm(5));
    EXPECT_DOUBLE_EQ(p.width, UnitNumEx::toDpFromMm(20));
    EXPECT_DOUBLE_EQ(p.angle, std::numbers::pi / 2);
    EXPECT_DOUBLE_EQ(p.skewX, 10 * std::numbers::pi / 180);
    EXPECT_TRUE(p.flipY);
    // Absent scales read as 1, not 0, or the element would vanish.
    EXPECT_EQ(p.scaleX, 1);
    EXPECT_EQ(p.scaleY, 1);
    EXPECT_EQ(element->paintState().elementUuid, QStringLiteral("u-1"));
    EXPECT_EQ(element->paintState().elementName, QStringLiteral("box"));

    // The way back turns dp into millimetres and radians into degrees. Each value has then been
    // converted twice, hence the small tolerance instead of exact equality.
    element->savePropertyToBean();
    const ElementBean& saved = *element->elementBean();
    EXPECT_NEAR(*saved.angle, 90, 1e-9);
    EXPECT_NEAR(*saved.skewX, 10, 1e-9);
    EXPECT_NEAR(*saved.left, 5, 1e-9);
    EXPECT_NEAR(*saved.width, 20, 1e-9);
    // The record came without a scale; saving writes the 1 that the painter assumed, so the field
    // is filled from here on.
    EXPECT_EQ(saved.scaleX, 1);
}

TEST(KXElement, CanvasMovesRotationsAndStateChangesAreWrittenToTheRecord) {
    auto element = pathElement(rectBean());
    // The matrix works in dp, the record in millimetres: 5 mm plus a move of 10 mm gives left 15,
    // and top stays at 7.
    element->translateElement(Matrix4::translation(UnitNumEx::toDpFromMm(10), 0));
    EXPECT_NEAR(*element->elementBean()->left, 15, 1e-9);
    EXPECT_NEAR(*element->elementBean()->top, 7, 1e-9);

    // The record has no angle yet, which counts as 0, so a quarter turn is saved as 90 degrees.
    element->rotateBy(std::numbers::pi / 2);
    EXPECT_NEAR(*element->elementBean()->angle, 90, 1e-9);

    element->setIsLockOperate(true);
    element->setIsVisible(false);
    // State notices do not rewrite the record; the next geometry change carries them along.
    element->translateElement(Matrix4::translation(0, 0));
    EXPECT_TRUE(element->elementBean()->isLock);
    EXPECT_FALSE(element->elementBean()->isVisible);
}

// A path element that counts how often its record is written.
struct CountingPath : KXPathElement {
    // Binding an element may write too, so a test sets this back to zero just before the step it
    // measures.
    int writes = 0;
    // Counts and then passes the call on, so the record is really written and can be compared
    // afterwards. The count relies on geometry steps reaching this method through virtual
    // dispatch.
    void savePropertyToBean() override {
        ++writes;
        KXPathElement::savePropertyToBean();
    }
};

// Every geometry step leaves the record following the element, written once: a large group pays
// for each write of each member.
TEST(KXElement, EveryGeometryStepWritesTheRecordOnce) {
    const double tenMm = UnitNumEx::toDpFromMm(10);
    struct Case {
        const char* name;
        // Tells whether the step is applied to the group or straight to the element. The element
        // is a child of the group in both cases.
        bool throughGroup;
        // Takes the common base, so one table can hold steps for a single element and for a group.
        std::function<void(ElementPainter&)> step;
    };
    const Case cases[] = {
        {"move", false, [&](ElementPainter& e) { e.translateElement(Matrix4::translation(tenMm, 0)); }},
        {"move by nothing", false, [](ElementPainter& e) { e.translateElement(Matrix4::translation(0, 0)); }},
        {"turn", false, [](ElementPainter& e) { e.rotateBy(std::numbers::pi / 3); }},
        {"scale", false, [](ElementPainter& e) { e.scaleElement(std::nullopt, 2, 3); }},
        {"flip", false, [](ElementPainter& e) { e.flipElementWithScale(std::nullopt, true, false); }},
        {"group moved", true, [&](ElementPainter& g) { g.translateElement(Matrix4::translation(tenMm, 0)); }},
        {"group turned", true, [](ElementPainter& g) { g.rotateBy(std::numbers::pi / 3); }},
        {"group scaled", true, [](ElementPainter& g) { g.scaleElement(std::nullopt, 2, 3); }},
    };
    for (const auto& c : cases) {
        auto element = std::make_shared<CountingPath>();
        element->initElementFromBean(rectBean());
        auto group = ElementGroupPainter::createGroup({element});
        // Clears whatever binding and grouping wrote, leaving only the writes of the step below.
        element->writes = 0;
        // The cast gives both arms of the conditional a common type. A group and a path element
        // are unrelated to each other, so without it the expression would not compile; with it the
        // result is a reference and nothing is copied.
        c.step(c.throughGroup ? static_cast<ElementPainter&>(*group) : *element);
        // Zero would mean a stale record, two a wasted write per member. A move by nothing must
        // write as well: that is how lock and visibility reached the record in the test above.
        EXPECT_EQ(element->writes, 1) << c.name;
        // Written after the change, not before it: a fresh write changes nothing.
        const QString written = BeanJson::toJsonText(*element->elementBean());
        // This raises the counter again, which is harmless only because the count has already been
        // checked.
        element->savePropertyToBean();
        EXPECT_EQ(BeanJson::toJsonText(*element->elementBean()), written) << c.name;
    }
}

TEST(KXElement, ElementPaintFollowsStyleColourAndCut) {
    struct Case {
        const char* name;
        // 0 fills the shape and 1 strokes it; the same number also picks which of the two colours
        // below is used.
        int paintStyle;
        // Hex digits as the record stores them. A null pointer stands for a field that is absent,
        // which is not the same as an empty text.
        const char* fill;
        const char* stroke;
        // A cut element gets its purple whatever fill and stroke say, while the paint style still
        // follows the record.
        bool isCut;
        QColor color;
        PaintingStyle style;
    };
    const Case cases[] = {
        {"fill colour", 0, "ff0000", "00ff00", false, QColor(255, 0, 0), PaintingStyle::fill},
        {"stroke colour", 1, "ff0000", "00ff00", false, QColor(0, 255, 0), PaintingStyle::stroke},
        {"missing colour is black", 1, "ff0000", nullptr, false, QColor(0, 0, 0), PaintingStyle::stroke},
        {"damaged colour is black", 0, "zz", nullptr, false, QColor(0, 0, 0), PaintingStyle::fill},
        {"cut is purple", 0, "ff0000", "00ff00", true, QColor(0x9C, 0x27, 0xB0), PaintingStyle::fill},
        {"cut stroke is purple", 1, "ff0000", "00ff00", true, QColor(0x9C, 0x27, 0xB0),
         PaintingStyle::stroke},
    };
    for (const Case& c : cases) {
        ElementBean bean = rectBean();
        bean.paintStyle = c.paintStyle;
        // The null pointer is turned into an empty optional by hand. Passing it to fromLatin1
        // would give a null QString inside a filled optional, and the record would then count as
        // having a colour.
        bean.fill = c.fill ? std::optional<QString>(QString::fromLatin1(c.fill)) : std::nullopt;
        bean.stroke = c.stroke ? std::optional<QString>(QString::fromLatin1(c.stroke)) : std::nullopt;
        bean.isCut = c.isCut;
        auto element = pathElement(bean);
        const Paint& paint = element->elementPaint();
        EXPECT_EQ(paint.color, c.color) << c.name;
        EXPECT_EQ(paint.style, c.style) << c.name;
    }
    // An element without any record can still be asked for its paint and answers with a black
    // fill, so callers need no check of their own.
    KXPathElement unbound;
    EXPECT_EQ(unbound.elementPaint().style, PaintingStyle::fill);
    EXPECT_EQ(unbound.elementPaint().color, QColor(Qt::black));
}

TEST(KXElement, CopiesCarryANewIdentityAndTheirGroup) {
    ElementBean bean = rectBean();
    // Index and group are set on the original so that their absence on the copy shows they were
    // dropped, not that they were missing all along.
    bean.index = 4;
    bean.groupId = QStringLiteral("old-group");
    auto element = pathElement(bean);

    auto loose = std::dynamic_pointer_cast<KXPathElement>(element->copyElement());
    ASSERT_TRUE(loose);
    ASSERT_TRUE(loose->elementBean());
    EXPECT_NE(loose->elementBean()->uuid, element->elementBean()->uuid);
    // The identity is held twice, in the record and in the paint state. Both must name the same
    // new uuid, or lookups by one would miss the other.
    EXPECT_EQ(loose->elementBean()->uuid, loose->paintState().elementUuid);
    // No group was passed to copyElement, so the copy belongs to none, although its original names
    // one.
    EXPECT_FALSE(loose->elementBean()->groupId);
    EXPECT_FALSE(loose->elementBean()->index);
    EXPECT_EQ(loose->elementBean()->width, element->elementBean()->width);
    ASSERT_TRUE(loose->path);

    // With a group passed in, the copy's groupId is that group's elementUuid, not the "old-group"
    // of the original.
    auto group = std::make_shared<ElementGroupPainter>();
    auto grouped = std::dynamic_pointer_cast<KXElementMixin>(element->copyElement(group));
    EXPECT_EQ(grouped->elementBean()->groupId, group->paintState().elementUuid);

    // The copy owns its record: editing it leaves the original alone.
    loose->elementBean()->fill = QStringLiteral("123456");
    EXPECT_NE(element->elementBean()->fill, loose->elementBean()->fill);
}

// A large group of paths shares the copying of its members out among threads; each member's copy
// must be exactly the one it makes alone on this thread, in its place.
TEST(KXElement, ALargeGroupsCopyHoldsWhatEachMemberCopiesAlone) {
    ElementList members;
    // Built on the constant instead of a fixed number, so the group stays above the size at which
    // copying is shared out even if that size is changed.
    const int count = int(ElementGroupPainter::kCopyApartFrom) + 700;
    for (int i = 0; i < count; ++i) {
        ElementBean bean = rectBean();
        // Each third member carries path data of its own, the others are plain rectangles, so both
        // ways of getting a path are copied side by side. Member 21, for example, gets "M0 0 L4 3
        // L2 2 Z".
        bean.mtype = i % 3 == 0 ? ElementKind::path : ElementKind::rectangle;
        if (i % 3 == 0) bean.path = QStringLiteral("M0 0 L%1 3 L2 %2 Z").arg(i % 17).arg(i % 5 + 1);
        // Left and top together are different for each member: 250 gives left 50 and top 2. A copy
        // that landed in another member's place therefore fails the comparison below.
        bean.left = i % 100;
        bean.top = i / 100;
        bean.angle = i % 7 * 15;
        bean.isVisible = i % 11 != 0;
        members.push_back(pathElement(bean));
    }
    const auto group = ElementGroupPainter::createGroup(members);
    const auto copy = std::dynamic_pointer_cast<ElementGroupPainter>(group->copyElement());
    ASSERT_TRUE(copy);
    ASSERT_EQ(copy->children().size(), members.size());
    QSet<QString> ids;
    // A second group wearing the paint state of the copied one, and so its uuid. Copies made into
    // it get the same groupId as the members of the real copy; otherwise no two records could be
    // equal.
    const auto alone = std::make_shared<ElementGroupPainter>();
    alone->setPaintState(copy->paintState());
    for (int i = 0; i < count; ++i) {
        // Adds the member's number to a failure message, as the same checks run for each member.
        SCOPED_TRACE(i);
        const auto made = std::dynamic_pointer_cast<KXPathElement>(copy->children()[i]);
        // The reference copy, made one at a time on this thread from the same original.
        const auto single = std::dynamic_pointer_cast<KXPathElement>(members[i]->copyElement(alone));
        ASSERT_TRUE(made && single && made->elementBean() && single->elementBean());
        EXPECT_EQ(made->elementBean()->groupId, copy->paintState().elementUuid);
        // Collected here and counted after the loop: the set reaches the full count only if no two
        // copies drew the same uuid.
        ids.insert(made->paintState().elementUuid);
        // Alike but for the identity each copy draws anew.
        ElementBean madeBean = *made->elementBean();
        ElementBean singleBean = *single->elementBean();
        // The uuids differ by design, so one is laid over the other and the comparison then covers
        // the rest of the record in one go.
        madeBean.uuid = singleBean.uuid;
        ASSERT_EQ(madeBean, singleBean);
        PaintState madeState = made->paintState();
        madeState.elementUuid = single->paintState().elementUuid;
        ASSERT_EQ(madeState, single->paintState());
        ASSERT_EQ(made->paintProperty(), single->paintProperty());
        ASSERT_EQ(made->path, single->path);
        ASSERT_EQ(made->elementPaint().strokeWidth, single->elementPaint().strokeWidth);
        ASSERT_EQ(made->elementPaint().color, single->elementPaint().color);
        ASSERT_EQ(made->elementPaint().style, single->elementPaint().style);
    }
    EXPECT_EQ(ids.size(), count);
    EXPECT_EQ(copy->paintProperty(), group->paintProperty());
}

// A paste in place shows its copies from the pictures of their originals only when the original says
// its copy draws what it draws; a stroke width of the record's own is lost on the copy.
TEST(KXElement, ACopySaysWhetherItDrawsWhatItsOriginalDraws) {
    struct Case {
        const char* name;
        int paintStyle;
        // Empty means that the record names no width and the element takes its default.
        std::optional<double> strokeWidth;
    };
    const Case cases[] = {{"filled", 0, std::nullopt},
                          {"stroked", 1, std::nullopt},
                          {"stroked with a width of its own", 1, 3.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ElementBean bean = rectBean();
        bean.paintStyle = c.paintStyle;
        bean.strokeWidth = c.strokeWidth;
        const auto element = pathElement(bean);
        const auto copy = std::dynamic_pointer_cast<KXPathElement>(element->copyElement());
        ASSERT_TRUE(copy);
        const Paint& was = element->elementPaint();
        const Paint& is = copy->elementPaint();
        // Works out from the finished copy whether it looks the same, by comparing paint, path and
        // geometry. This is the yardstick for the answer the original gives without making a copy.
        const bool alike = was.strokeWidth == is.strokeWidth && was.color == is.color && was.style == is.style &&
                           element->path == copy->path && element->paintProperty() == copy->paintProperty();
        EXPECT_EQ(element->copyDrawsAlike(), alike);
        // Pins the expected side as well. Without this line a change that made copies keep their
        // width would go unnoticed, as long as copyDrawsAlike changed with it.
        EXPECT_EQ(alike, !c.strokeWidth);
    }
}

TEST(KXElement, TextUndoRestoresTheTextAndItsLayout) {
    CanvasDelegate delegate;
    auto element = std::make_shared<KXTextElement>();
    ElementBean bean;
    bean.mtype = ElementKind::text;
    bean.text = QStringLiteral("ab");
    element->initElementFromBean(bean);
    // Binding alone does not lay the text out; the bounds read below exist only after this parse.
    element->parseDataFromBean({.parseOriginData = true});
    // The element has to be on the canvas before it is changed, since the steps are later taken
    // back through this canvas's undo manager.
    delegate.canvasElementManager().addElement(element);
    // Width of "ab" in dp, kept as the value that undo has to bring back.
    const double narrow = element->textPainter->bounds.width();

    auto change = element->wrapChangeElementBeanAction(
        [](ElementBean& b) { b.text = QStringLiteral("abcdefgh"); }, {.parseOriginData = true});
    ASSERT_TRUE(test::waitForFuture(change));
    EXPECT_GT(element->textPainter->bounds.width(), narrow);
    // The longer text widens the record as well as the painter. The record counts in millimetres,
    // so the dp width is converted before comparing.
    EXPECT_GT(*element->elementBean()->width, UnitNumEx::toMmFromDp(narrow));

    // Undo is not waited for: text, painter and bounds must be back when the call returns.
    delegate.canvasUndoManager().undo();
    EXPECT_EQ(element->elementBean()->text, QStringLiteral("ab"));
    EXPECT_EQ(element->textPainter->text, QStringLiteral("ab"));
    EXPECT_DOUBLE_EQ(element->textPainter->bounds.width(), narrow);

    delegate.canvasUndoManager().redo();
    EXPECT_EQ(element->elementBean()->text, QStringLiteral("abcdefgh"));
}

// Undo steps keep a G-code element's text as it was, also once the live record changed it.
TEST(KXElement, GCodeUndoRestoresTheTextAndItsPath) {
    CanvasDelegate delegate;
    ElementBean bean;
    bean.mtype = ElementKind::gcode;
    // Made at run time, as a file's text is: a literal's text is never shared.
    const QString square = QString::fromLatin1("G90\nG21\nG0X0Y0\nG1X10S200\nG1Y10\nG1X0\nG1Y0\n");
    bean.data = square;
    auto element = pathElement(bean);
    delegate.canvasElementManager().addElement(element);
    ASSERT_TRUE(element->path);
    // Kept as a baseline, so that the later checks need not know how many elements the reader
    // makes of this text.
    const int squareElements = element->path->elementCount();
    // A path read from a text is not read again while the text is the very same, also through undo.
    const QPainterPath read = *element->path;
    // Copies of a path share its data until one changes.
    const auto kept = [&] { return std::memcmp(&*element->path, &read, sizeof(QPainterPath)) == 0; };
    // Only the stroke changes and no parse of the origin data is asked for, so the path has no
    // reason to be read again.
    auto colour =
        element->wrapChangeElementBeanAction([](ElementBean& b) { b.stroke = QStringLiteral("#ff0000"); });
    ASSERT_TRUE(test::waitForFuture(colour));
    // Compares the shared data and not the shape: a path read anew from the same text would be
    // equal but would fail here.
    EXPECT_TRUE(kept());
    delegate.canvasUndoManager().undo();
    EXPECT_TRUE(kept());
    // The record had no stroke at first, and undo brings back that absence, not some default
    // colour.
    EXPECT_FALSE(element->elementBean()->stroke);

    // The text is edited in place inside the live record, so an undo step that held the same
    // record would change with it.
    auto change = element->wrapChangeElementBeanAction(
        [](ElementBean& b) { b.data->append(QStringLiteral("G1X5Y5\n")); }, {.parseOriginData = true});
    ASSERT_TRUE(test::waitForFuture(change));
    // The added move draws one more line, which makes the path longer by exactly one element.
    EXPECT_EQ(element->path->elementCount(), squareElements + 1);

    delegate.canvasUndoManager().undo();
    EXPECT_EQ(element->elementBean()->data, square);
    EXPECT_EQ(element->path->elementCount(), squareElements);
    // The restored record is the element's own: changing it leaves the redo step as it was.
    element->elementBean()->data->append(QStringLiteral("M5\n"));
    delegate.canvasUndoManager().redo();
    // The "M5" appended to the live record after the undo must not show up here; redo brings back
    // the text as the step stored it.
    EXPECT_EQ(element->elementBean()->data, square + QStringLiteral("G1X5Y5\n"));
    EXPECT_EQ(element->path->elementCount(), squareElements + 1);
}

TEST(KXElement, TextPainterFollowsTheRecord) {
    // Without a record there is no font to measure with, and the answer is an empty size.
    KXTextElement unbound;
    EXPECT_EQ(unbound.measureTextSize(QStringLiteral("x")), QSizeF());

    auto element = std::make_shared<KXTextElement>();
    ElementBean bean;
    bean.text = QStringLiteral("hi");
    // Tiny but not zero, which is enough to choose the painter that sets characters along a curve.
    bean.curvature = 0.0001;
    bean.textColor = QStringLiteral("ff0000");
    bean.fontWeight = QStringLiteral("bold");
    bean.textAlign = QStringLiteral("CENTER");
    element->initElementFromBean(bean);
    // The record is bound but not parsed yet, so there is still nothing to measure.
    EXPECT_EQ(element->measureTextSize(std::nullopt), QSizeF());
    element->parseDataFromBean();
    auto* curved = dynamic_cast<SingleCurveCharTextPainter*>(element->textPainter.get());
    ASSERT_TRUE(curved);
    EXPECT_EQ(curved->color, QColor(255, 0, 0));
    EXPECT_TRUE(curved->bold);
    EXPECT_EQ(curved->textAlign, TextAlign::center);
    // The record names no font size; the painter then works with 10 mm.
    EXPECT_DOUBLE_EQ(curved->fontSize, UnitNumEx::toDpFromMm(10));

    // A curvature of exactly 0 calls for another type of painter, so the parse replaces the
    // object. The raw pointer taken above belongs to the old one and must not be used past this
    // point.
    element->elementBean()->curvature = 0;
    element->parseDataFromBean();
    EXPECT_TRUE(dynamic_cast<NormalTextPainter*>(element->textPainter.get()));
}

TEST(KXElementEx, BeanListsFollowGroupsInChildOrder) {
    auto a = pathElement(rectBean());
    auto b = pathElement(rectBean());
    auto c = pathElement(rectBean());
    auto inner = std::make_shared<ElementGroupPainter>();
    inner->resetChildren({b, c});
    auto outer = std::make_shared<ElementGroupPainter>();
    outer->resetChildren({a, inner});
    // A bare painter without a record, to show that such elements are skipped and do not leave a
    // null in the list.
    auto plain = std::make_shared<PathElementPainter>();

    const auto list = KXElementEx::elementBeanList(outer.get());
    // Groups are walked depth first and give no entry of their own: outer holds a and inner, inner
    // holds b and c, and the list is a, b, c.
    ASSERT_EQ(list.size(), 3u);
    // Pointers are compared, so the list must hold the elements' own records and not copies of
    // them.
    EXPECT_EQ(list[0], a->elementBean());
    EXPECT_EQ(list[2], c->elementBean());
    EXPECT_TRUE(KXElementEx::elementBeanList(plain.get()).empty());
    EXPECT_EQ(KXElementEx::elementBean(plain.get()), nullptr);
    EXPECT_EQ(KXElementEx::elementBean(a.get()), a->elementBean());
}

// The cast kept per kind answers what dynamic_cast answers, for every kind of element, asked again
// and again, const or not, and on another thread with its own answers.
TEST(KXElementEx, AKeptCastAnswersWhatDynamicCastAnswers) {
    auto path = pathElement(rectBean());
    auto text = std::make_shared<KXTextElement>();
    auto image = std::make_shared<KXImageElement>();
    auto group = std::make_shared<ElementGroupPainter>();
    group->resetChildren({path});
    const ElementList kinds{path,
                            text,
                            image,
                            group,
                            std::make_shared<PathElementPainter>(),
                            std::make_shared<TextElementPainter>()};
    const auto compare = [&] {
        // The first round may have to work a cast out; the later ones ask for kinds already seen
        // and must get the same answer.
        for (int round = 0; round < 3; ++round) {
            for (const ElementPtr& element : kinds) {
                // The casts start from the base type, as they do for elements out of a list; the
                // concrete type is known only at run time.
                ElementPainter* e = element.get();
                const ElementPainter* c = e;
                EXPECT_EQ(kindCast<KXElementMixin>(e), dynamic_cast<KXElementMixin*>(e));
                EXPECT_EQ(kindCast<const KXElementMixin>(c), dynamic_cast<const KXElementMixin*>(c));
                EXPECT_EQ(kindCast<KXPathElement>(e), dynamic_cast<KXPathElement*>(e));
                EXPECT_EQ(kindCast<const KXTextElement>(c), dynamic_cast<const KXTextElement*>(c));
                EXPECT_EQ(kindCast<KXImageElement>(e), dynamic_cast<KXImageElement*>(e));
                EXPECT_EQ(kindCast<ElementGroupPainter>(e), dynamic_cast<ElementGroupPainter*>(e));
                // Elements without the mixin, such as groups and bare painters, must give a null
                // record here.
                EXPECT_EQ(KXElementEx::elementBean(e), dynamic_cast<KXElementMixin*>(e)
                                                           ? dynamic_cast<KXElementMixin*>(e)->elementBean()
                                                           : nullptr);
            }
        }
        // A null pointer has no kind to look up and must come back as null. The static_cast only
        // gives the null a type to cast from.
        EXPECT_EQ(kindCast<KXElementMixin>(static_cast<ElementPainter*>(nullptr)), nullptr);
    };
    compare();
    // The lambda refers to locals of this test, so the thread has to be joined before they go out
    // of scope.
    std::thread other(compare);
    other.join();
}

TEST(KXPathElement, PathIsFittedToTheElementAndSizeFilledFromThePath) {
    ElementBean bean;
    bean.mtype = ElementKind::path;
    // The box starts at (10, 10) and measures 20 by 10. The path is moved to the origin, giving
    // (0, 0, 20, 10), and its size is written to the record in millimetres.
    bean.path = QStringLiteral("M10 10 L30 10 L30 20 Z");
    auto element = pathElement(bean);
    // An imported path without a size takes its own.
    EXPECT_NEAR(*element->elementBean()->width, UnitNumEx::toMmFromDp(20), 1e-9);
    EXPECT_NEAR(*element->elementBean()->height, UnitNumEx::toMmFromDp(10), 1e-9);
    ASSERT_TRUE(element->path);
    EXPECT_EQ(element->path->boundingRect(), QRectF(0, 0, 20, 10));

    // A line is as wide as its record says but flat: the height of 1 does not reach the path.
    ElementBean line;
    line.mtype = ElementKind::line;
    line.width = 10;
    line.height = 1;
    auto lineElement = pathElement(line);
    ASSERT_TRUE(lineElement->path);
    const QRectF lb = lineElement->path->boundingRect();
    EXPECT_NEAR(lb.width(), UnitNumEx::toDpFromMm(10), 1e-9);
    EXPECT_EQ(lb.height(), 0);

    // A pen stroke without path data has nothing to draw, and its width and height do not make up
    // a shape for it.
    ElementBean nothing;
    nothing.mtype = ElementKind::pen;
    nothing.width = 5;
    nothing.height = 5;
    EXPECT_FALSE(pathElement(nothing)->path);
}

}  // namespace
}  // namespace kx
