/*
 * Covers the property rows of the design workspace, from the number rules to the widgets that
 * apply them. A typed value is clamped or refused, applied to the selected element and recorded as
 * an undo step, and the row then rebuilds to show the result. Because that rebuild is deferred,
 * the tests select first, build the row, enter or tap, call settle, and only then read fields,
 * bounds and undo counts. Element geometry is kept in dp, while the fields show mm or inches.
 */
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

#include "canvas/element/element_group_painter.h"
#include "canvas/manager/canvas_element_control_manager.h"
#include "canvas/manager/element_select_component.h"
#include "canvas/tests/canvas_test_support.h"
#include "design/content/basics_add_buttons.h"
#include "design/content/canvas_basics_edit_widget.h"
#include "design/content/canvas_group_edit_widget.h"
#include "design/content/canvas_path_edit_widget.h"
#include "design/content/canvas_text_edit_widget.h"
#include "design/content/property_values.h"
#include "design/content/shape_property_widget.h"
#include "design/controls/canvas_icon_widget.h"
#include "design/tests/content_test_support.h"
#include "foundation/units/i_unit.h"
#include "foundation/units/unit_num_ex.h"
#include "project/import/import_picture.h"
#include "ui_kit/dialog/dialog_host.h"

namespace kx {
namespace {

using test::ContentTest;

TEST(PropertyValues, EnteredNumbersAreRoundedAndHeldInRange) {
    struct Case {
        const char* field;
        double entered;
        double stored;
    } cases[] = {
        {"sides", 60, 50},     {"sides", 2.5, 3}, {"sides", 7.5, 8}, {"sides", 2.4, 3},    {"depth", 0, 1},
        {"depth", 100.4, 100}, {"corner", 9, 5},  {"corner", -1, 0}, {"corner", 2.5, 2.5},
    };
    for (const Case& c : cases) {
        // As a QString the name is compared by its text; comparing the char pointers would compare
        // addresses.
        const QString field = c.field;
        const double stored = field == "sides"   ? PropertyValues::clampSides(c.entered)
                              : field == "depth" ? PropertyValues::clampDepth(c.entered)
                                                 : PropertyValues::clampCornerMm(c.entered);
        EXPECT_EQ(stored, c.stored) << c.field << " " << c.entered;
    }
}

TEST(PropertyValues, FontSizeShowsInPointsAndCornersInTheDisplayUnit) {
    // Font sizes are stored in mm, and a point is 1/72 inch: 10 / 25.4 * 72 = 28.346, shown as
    // 28.35. Back again, 12 / 72 * 25.4 = 4.2333.
    EXPECT_EQ(PropertyValues::formatPt(10), "28.35");
    EXPECT_NEAR(PropertyValues::mmFromPt(12), 4.2333, 1e-4);
    // 5 / 25.4 = 0.19685, shown with three decimals in inches.
    EXPECT_EQ(PropertyValues::formatMm(inchUnit, 5), "0.197");
    EXPECT_EQ(PropertyValues::formatMm(mmUnit, 5), "5");
    EXPECT_NEAR(PropertyValues::mmFromUnit(inchUnit, 0.1), 2.54, 1e-9);
    // Angles are stored in radians and shown in degrees, so pi / 6 reads 30.
    EXPECT_EQ(PropertyValues::formatDegrees(M_PI / 6), "30");
}

class PropertyRowsTest : public ContentTest {
protected:
    // Needs a selection, because the result is dereferenced without a check. The value is in dp;
    // pass its sizes through mm() before comparing them with what a field shows.
    QRectF bounds() { return *elements().canvasElementControlManager().selectBounds(); }
    double mm(double dp) { return UnitNumEx::toMmFromDp(dp); }
};

TEST_F(PropertyRowsTest, WidthScalesAloneOrWithTheHeightByTheRatioLock) {
    auto rect = addShape(ElementKind::rectangle);
    elements().resetSelectElement({rect});
    CanvasBasicsEditWidget row(*controller);
    EXPECT_EQ(row.field(TQModule::width())->text(), "10");
    // A tap flips the lock, so it is made only when the state differs from the one wanted. The
    // assertion inside leaves just this lambda, not the test.
    auto setLock = [&](bool on) {
        if (elements().elementSelectComponent()->isLockRatio() != on) row.ratioLockButton()->tap();
        settle();
        ASSERT_EQ(elements().elementSelectComponent()->isLockRatio(), on);
    };

    // Enter, then the focus leaving the field while the row rebuilds, scale only once.
    setLock(false);
    const size_t steps = undoSteps();
    // The field is looked up again for every entry, since the row rebuilds after an edit and an
    // older pointer may no longer be the field on show.
    enter(row.field(TQModule::width()), "20");
    settle();
    EXPECT_NEAR(mm(bounds().width()), 20, 0.01);
    // Unlocked, the width goes from 10 to 20 and the height keeps its 10.
    EXPECT_NEAR(mm(bounds().height()), 10, 0.01);
    EXPECT_EQ(undoSteps(), steps + 1);

    setLock(true);
    // Locked, both sides take the same factor: 40 / 20 = 2, so the height goes from 10 to 20.
    enter(row.field(TQModule::width()), "40");
    settle();
    EXPECT_NEAR(mm(bounds().width()), 40, 0.01);
    EXPECT_NEAR(mm(bounds().height()), 20, 0.01);
}

// A size of zero or less is refused as any invalid number is: the field shows its value again and
// the element stays as it was, whatever the ratio lock.
TEST_F(PropertyRowsTest, ASizeOfZeroOrLessIsRefused) {
    ASSERT_TRUE(waitForFuture(
        AddTextWidget::addTextResult(canvas(), {{"text", "hello"}, {"mtype", ElementKind::qrCode}})));
    // The newest element is last in the list, so this has to be read before the star is added.
    const ElementPtr qrCode = elements().elements().back();
    const ElementPtr star = addShape(ElementKind::pentagram, 5);
    struct Case {
        const char* name;
        ElementPtr element;
    };
    // Two elements, two fields, two typed values and two lock states make 16 cases, and the trace
    // names the one that fails.
    for (const Case& c : {Case{"QR code", qrCode}, Case{"star", star}}) {
        for (const QString& tip : {TQModule::width(), TQModule::height()}) {
            for (const char* typed : {"-5", "0"}) {
                for (const bool lock : {false, true}) {
                    SCOPED_TRACE(testing::Message() << c.name << " " << tip.toStdString() << " " << typed
                                                    << (lock ? " locked" : " unlocked"));
                    elements().resetSelectElement({c.element});
                    // The call takes no target state, so it is made only when the lock is not
                    // already as wanted.
                    if (elements().elementSelectComponent()->isLockRatio() != lock)
                        controller->canvasDelegate()
                            .canvasElementManager()
                            .canvasElementControlManager()
                            .updateElementLockState();
                    CanvasBasicsEditWidget row(*controller);
                    row.show();
                    // Qt gives keyboard focus only inside a shown window, and a field can also
                    // submit when it loses focus, so the row has to be on screen before anything
                    // is typed.
                    ASSERT_TRUE(QTest::qWaitForWindowExposed(&row, kWaitLimitMs));
                    const QRectF before = bounds();
                    const size_t steps = undoSteps();
                    const QString shown = row.field(tip)->text();
                    enter(row.field(tip), QString::fromLatin1(typed));
                    settle();
                    // Compared exactly: a refused entry must not even rescale the element by a
                    // factor of 1.
                    EXPECT_EQ(bounds(), before);
                    EXPECT_EQ(undoSteps(), steps);
                    // The field must not keep the refused text.
                    EXPECT_EQ(row.field(tip)->text(), shown);
                }
            }
        }
    }
}

TEST_F(PropertyRowsTest, FieldsLeftWithoutEditingChangeNothing) {
    auto rect = addShape(ElementKind::rectangle);
    elements().resetSelectElement({rect});
    // A third of 10 mm is 3.333... mm, which no field can show in full. If an untouched field
    // submitted its rounded text as a new size, the element would shift slightly and gain an undo
    // step.
    controller->canvasDelegate().canvasElementManager().canvasElementControlManager().scaleElement(
        elements().elementSelectComponent(), false, 1.0 / 3, 1);
    CanvasBasicsEditWidget row(*controller);
    const QRectF before = bounds();
    const size_t steps = undoSteps();
    for (const QString& tip :
         {TQModule::width(), TQModule::height(), TQModule::xAxis(), TQModule::yAxis(), TQModule::rotate()}) {
        // Submits without typing, as when the focus merely passes through the field.
        row.field(tip)->submit();
        settle();
    }
    EXPECT_EQ(bounds(), before);
    EXPECT_EQ(undoSteps(), steps);
}

TEST_F(PropertyRowsTest, PositionAndRotationMoveTheSelection) {
    auto rect = addShape(ElementKind::rectangle);
    elements().resetSelectElement({rect});
    CanvasBasicsEditWidget row(*controller);
    // Each entry is settled before the next, so the second one starts from the position the first
    // one set.
    enter(row.field(TQModule::xAxis()), "15");
    settle();
    enter(row.field(TQModule::yAxis()), "5");
    settle();
    EXPECT_NEAR(mm(bounds().left()), 15, 0.01);
    EXPECT_NEAR(mm(bounds().top()), 5, 0.01);

    // The degree sign stands beside the field, so the shown text is a number that reads back.
    enter(row.field(TQModule::rotate()), "30");
    settle();
    // The entered 30 degrees is stored as pi / 6 radians, about 0.5236.
    EXPECT_NEAR(rect->paintProperty()->angle, M_PI / 6, 1e-9);
    EXPECT_EQ(row.field(TQModule::rotate())->text(), "30");
}

TEST_F(PropertyRowsTest, ALineHasNoHeightToEditAndNothingSelectedShowsOneDp) {
    CanvasBasicsEditWidget empty(*controller);
    // With no selection there are no bounds to show, so the field falls back to one dp in mm, and
    // the disabled editor keeps it from being changed.
    EXPECT_EQ(empty.field(TQModule::width())->text(), "0.16");
    EXPECT_FALSE(empty.field(TQModule::width())->editor()->isEnabled());
    EXPECT_EQ(empty.field(TQModule::rotate())->text(), "");
    EXPECT_FALSE(empty.button(TQModule::sort())->isButtonEnabled());

    // A horizontal line drawn on the canvas has no height at all.
    auto line = test::rectElement("line", 0, 0, 50, 0);
    elements().addElement(line);
    elements().resetSelectElement({line});
    CanvasBasicsEditWidget row(*controller);
    EXPECT_TRUE(row.field(TQModule::width())->editor()->isEnabled());
    // No factor can scale a height of 0 to another value, so that field is closed while the width
    // stays open.
    EXPECT_FALSE(row.field(TQModule::height())->editor()->isEnabled());
}

TEST_F(PropertyRowsTest, InchUnitChangesWhatTheFieldsShow) {
    auto rect = addShape(ElementKind::rectangle);
    elements().resetSelectElement({rect});
    CanvasBasicsEditWidget row(*controller);
    // The unit changes after the row was built, so the row has to follow it: 10 / 25.4 = 0.3937,
    // shown as 0.394.
    canvas().setAxisUnit(inchUnit);
    settle();
    EXPECT_EQ(row.field(TQModule::width())->text(), "0.394");
}

TEST_F(PropertyRowsTest, GroupRowFollowsTheSelection) {
    auto a = addShape(ElementKind::rectangle);
    auto b = addShape(ElementKind::oval);
    auto text = addText("Hi");
    elements().resetSelectElement({a, b});
    CanvasGroupEditWidget row(product, host);
    EXPECT_TRUE(row.button(TQModule::group())->isButtonEnabled());
    // Ungroup needs a group in the selection, and these are two single shapes.
    EXPECT_FALSE(row.button(TQModule::ungroup())->isButtonEnabled());
    EXPECT_TRUE(row.button(TQModule::align())->isButtonEnabled());
    EXPECT_TRUE(row.button(TQModule::average())->isButtonEnabled());
    EXPECT_TRUE(row.button(TQModule::merge())->isButtonEnabled());

    elements().resetSelectElement({a, text});
    settle();
    // A path together with a text still offers merge. Only the button's presence is checked here,
    // not whether it is enabled.
    EXPECT_TRUE(row.button(TQModule::merge()));

    row.button(TQModule::group())->tap();
    settle();
    // Grouping replaces the two selected elements with the group itself, so the count drops to 1.
    ASSERT_EQ(elements().getAllSelectedElement().size(), 1u);
    EXPECT_TRUE(std::dynamic_pointer_cast<ElementGroupPainter>(elements().selectedElement()));
    EXPECT_FALSE(row.button(TQModule::group())->isButtonEnabled());
    EXPECT_TRUE(row.button(TQModule::ungroup())->isButtonEnabled());
    EXPECT_FALSE(row.button(TQModule::merge())) << "a group is neither path nor text";

    QImage picture(20, 20, QImage::Format_RGBA8888);
    picture.fill(Qt::black);
    auto image = ImportPicture::createImageElement(picture, std::nullopt);
    // The element is made in the background, so the result is not read until the future has
    // finished.
    ASSERT_TRUE(::kx::waitForFuture(image));
    elements().addElement(image.result());
    // The oval stayed outside the group made above. Paired with a picture it loses merge, so one
    // element of the wrong kind is enough to remove the button.
    elements().resetSelectElement({b, image.result()});
    settle();
    EXPECT_FALSE(row.button(TQModule::merge()));
}

TEST_F(PropertyRowsTest, ShapeButtonsAddSelectedShapesAStarWithFivePoints) {
    ShapePropertyWidget row(canvas());
    // The side count is stored for shapes that have no use for it too: the rectangle and the heart
    // carry 3, and only the star gets 5.
    struct Case {
        QString text;
        qint64 kind;
        qint64 side;
    } cases[] = {{TQModule::dataTypeRect(), ElementKind::rectangle, 3},
                 {TQModule::dataTypePentagram(), ElementKind::pentagram, 5},
                 {TQModule::dataTypeLove(), ElementKind::heart, 3}};
    for (const Case& c : cases) {
        const size_t steps = undoSteps();
        row.button(c.text)->tap();
        // A new shape goes to the end of the list. The cast also proves that the button made a
        // path element, and the assertion stops the test before a null pointer is used.
        auto added = std::dynamic_pointer_cast<KXPathElement>(elements().elements().back());
        ASSERT_TRUE(added);
        EXPECT_EQ(added->elementBean()->mtype, c.kind);
        EXPECT_EQ(added->elementBean()->side, c.side);
        EXPECT_TRUE(elements().isElementSelected(added));
        // Adding the shape and selecting it count as a single step.
        EXPECT_EQ(undoSteps(), steps + 1);
    }
}

TEST_F(PropertyRowsTest, PathRowShowsTheControlsOfTheShape) {
    // The names in both lists may belong to a number field or to a button, so the loops below ask
    // for both. A name counts as absent only when neither exists.
    struct Case {
        qint64 kind;
        QStringList shown;
        QStringList absent;
    } cases[] = {
        {ElementKind::rectangle,
         {TQModule::corner(), TQModule::stroke(), TQModule::fill()},
         {TQModule::sides()}},
        {ElementKind::polygon,
         {TQModule::sides(), TQModule::stroke()},
         {TQModule::corner(), TQModule::angles()}},
        {ElementKind::pentagram,
         {TQModule::angles(), TQModule::depth(), TQModule::fill()},
         {TQModule::sides()}},
        {ElementKind::oval, {TQModule::stroke(), TQModule::fill()}, {TQModule::corner()}},
        {ElementKind::line, {}, {TQModule::stroke(), TQModule::fill()}},
    };
    for (const Case& c : cases) {
        auto shape = addShape(c.kind);
        elements().resetSelectElement({shape});
        CanvasPathEditWidget row(*controller);
        for (const QString& name : c.shown) {
            EXPECT_TRUE(row.field(name) || row.button(name)) << c.kind << " " << name.toStdString();
        }
        for (const QString& name : c.absent) {
            EXPECT_FALSE(row.field(name) || row.button(name)) << c.kind << " " << name.toStdString();
        }
        if (c.kind == ElementKind::line) {
            // A line offers neither stroke nor fill, so its style is fixed at 1, the value that
            // tapping stroke stores on a rectangle.
            EXPECT_EQ(shape->elementBean()->paintStyle, 1);
        }
    }
}

TEST_F(PropertyRowsTest, PathFieldsClampWhatIsEntered) {
    // Each case carries its own reader, because the fields end up in different members of the
    // bean. The results are turned into double so that one comparison serves them all.
    struct Case {
        qint64 kind;
        QString field;
        const char* entered;
        std::function<double(const ElementBean&)> stored;
        double expected;
    } cases[] = {
        {ElementKind::polygon, TQModule::sides(), "60", [](const ElementBean& b) { return double(b.side); },
         50},
        {ElementKind::polygon, TQModule::sides(), "2.5", [](const ElementBean& b) { return double(b.side); },
         3},
        {ElementKind::pentagram, TQModule::depth(), "0", [](const ElementBean& b) { return double(b.depth); },
         1},
        {ElementKind::rectangle, TQModule::corner(), "9", [](const ElementBean& b) { return *b.rx + *b.ry; },
         10},
    };
    // Runs the same limits as the PropertyValues test, but through the typed text and the element.
    // The corner entry of 9 mm is held to 5 and written to both radii, so their sum is 5 + 5 = 10.
    for (const Case& c : cases) {
        auto shape = addShape(c.kind);
        elements().resetSelectElement({shape});
        CanvasPathEditWidget row(*controller);
        enter(row.field(c.field), c.entered);
        settle();
        EXPECT_EQ(c.stored(*shape->elementBean()), c.expected) << c.field.toStdString() << " " << c.entered;
    }
}

TEST_F(PropertyRowsTest, StrokeOnAFilledRectangleIsOneUndoStep) {
    auto rect = addShape(ElementKind::rectangle);
    // Style 0 is fill, as the selected button below confirms. It is set before the undo steps are
    // counted, so only the tap is measured.
    rect->wrapChangeElementBeanAction([](ElementBean& b) { b.paintStyle = 0; });
    elements().resetSelectElement({rect});
    CanvasPathEditWidget row(*controller);
    EXPECT_TRUE(row.button(TQModule::fill())->isSelected());
    const size_t steps = undoSteps();
    row.button(TQModule::stroke())->tap();
    settle();
    EXPECT_EQ(rect->elementBean()->paintStyle, 1);
    EXPECT_EQ(undoSteps(), steps + 1);
    // A single undo has to bring the fill back, which shows that the tap left no half-finished
    // state between the two styles.
    canvas().canvasUndoManager().undo();
    EXPECT_EQ(rect->elementBean()->paintStyle, 0);
}

TEST_F(PropertyRowsTest, FontSizeIsEditedInPointsAndUndoneWithTheSize) {
    auto text = addText("Hello");
    elements().resetSelectElement({text});
    CanvasTextEditWidget row(*controller);
    CanvasNumberInputWidget* size = row.field(TQModule::fontSize());
    EXPECT_EQ(size->text(), "28.35");
    // A copy of the bounds, so the later size changes do not alter it.
    const QRectF before = *text->elementsBounds();

    enter(size, "12");
    settle();
    // 12 pt is stored as 12 / 72 * 25.4 = 4.2333 mm, and the smaller font narrows the measured
    // text.
    EXPECT_NEAR(text->elementBean()->fontSize, 4.2333, 1e-4);
    EXPECT_LT(text->elementsBounds()->width(), before.width());

    enter(row.field(TQModule::fontSize()), "0.5");
    settle();
    EXPECT_NEAR(text->elementBean()->fontSize, 4.2333, 1e-4) << "below 1 pt is refused";

    // One undo leads straight back to 10, so the refused 0.5 added no step of its own.
    canvas().canvasUndoManager().undo();
    EXPECT_EQ(text->elementBean()->fontSize, 10);
    // The bounds have to return with the font size; restoring the bean alone would leave the text
    // measured for 12 pt.
    EXPECT_NEAR(text->elementsBounds()->width(), before.width(), 1e-6);
}

TEST_F(PropertyRowsTest, VerticalOrientationRemeasuresTheText) {
    auto text = addText("Hello");
    elements().resetSelectElement({text});
    CanvasTextEditWidget row(*controller);
    const QRectF before = *text->elementsBounds();
    EXPECT_TRUE(row.button(TQModule::horizontal())->isSelected());
    row.button(TQModule::vertical())->tap();
    settle();
    EXPECT_EQ(text->elementBean()->orientation, 1);
    // Stacked letters make the text taller. The stored orientation alone would not show this, so
    // the check proves that the bounds were measured again.
    EXPECT_GT(text->elementsBounds()->height(), before.height());
}

TEST_F(PropertyRowsTest, TriggersOpenTheWorkspaceDialogs) {
    // Lets the fixture's host open the real dialogs, which the counts below depend on.
    host.realScreens = true;
    QWidget window;
    window.resize(900, 600);
    auto* column = new QVBoxLayout(&window);
    auto a = addShape(ElementKind::rectangle);
    auto b = addShape(ElementKind::oval);
    elements().resetSelectElement({a, b});
    auto* geometry = new CanvasBasicsEditWidget(*controller);
    // This host is the fixture's. The variable declared further down takes the same name and hides
    // it from there on, so the order of these lines matters.
    auto* group = new CanvasGroupEditWidget(product, host);
    // Adding the rows to the window's layout makes the window their parent, which deletes them
    // when it goes out of scope.
    column->addWidget(geometry);
    column->addWidget(group);
    window.show();
    DialogHost* host = DialogHost::of(&window);
    int open = host->openDialogCount();
    for (CanvasIconWidget* trigger : {geometry->button(TQModule::sort()), group->button(TQModule::align()),
                                      group->button(TQModule::average()), group->button(TQModule::merge())}) {
        // A rectangle and an oval are both paths, so merge is offered. The assertion covers a
        // button that is missing, which would be a null pointer here.
        ASSERT_TRUE(trigger);
        trigger->tap();
        // The dialogs are left open, so the expected count rises by exactly one with each trigger.
        EXPECT_EQ(host->openDialogCount(), ++open);
    }
}

}  // namespace
}  // namespace kx
