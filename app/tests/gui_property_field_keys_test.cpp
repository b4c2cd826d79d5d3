#include <gtest/gtest.h>

#include <QLineEdit>

#include "app/tests/gui_design_fixture.h"
#include "canvas/element/element_painter.h"
#include "design/controls/canvas_number_input_widget.h"
#include "foundation/units/unit_num_ex.h"
#include "project/element/kx_element_ex.h"
#include "test_support/wait_until.h"

namespace kx::test {
namespace {

// The property row's number fields typed into as a desktop user does: every applied value builds
// the row anew, and the keys that follow must still reach the field the user moved to.
class PropertyFieldKeys : public GuiDesignFixture, public ::testing::WithParamInterface<const char*> {
protected:
    void SetUp() override {
        platformLocale = QLocale(QString::fromLatin1(GetParam()));
        GuiDesignFixture::SetUp();
    }

    // The design page with one new shape of the shape row, selected, its rows shown.
    // The shape's text is taken once the program runs in the test's language.
    KXCreationPage* openWithShape(QString (*shapeText)()) {
        startApp();
        app->activateWindow();
        if (!QTest::qWaitForWindowActive(app.get(), kx::kWaitLimitMs)) return nullptr;
        click(home()->creationTile());
        if (!waitUntil([&] { return designPage() != nullptr; })) return nullptr;
        KXCreationPage* page = designPage();
        if (!waitForLoadingToEnd()) return nullptr;
        auto* addShape = page->designLayout()->basicsBar()->findChild<AddShapeWidget*>();
        if (!addShape) return nullptr;
        clickWhereShown(addShape->button());
        if (!waitUntil([&] { return shownButton(page, shapeText()) && rowShows(page); })) return nullptr;
        settle();
        clickWhereShown(shownButton(page, shapeText()));
        if (!waitUntil([&] { return elements().elements().size() == 1u; })) return nullptr;
        if (elements().selectedElementCount() != 1) tapScene(page, shape()->elementsBounds()->center());
        if (!waitUntil([&] { return elements().selectedElementCount() == 1 && rowShows(page); }))
            return nullptr;
        settle();
        return page;
    }

    static bool rowShows(KXCreationPage* page) {
        return page->designLayout()->propertyLayout()->height() ==
               CanvasDesignPropertyLayoutWidget::panelHeight;
    }
    static CanvasIconWidget* shownButton(KXCreationPage* page, const QString& tooltip) {
        for (CanvasIconWidget* button :
             page->designLayout()->propertyLayout()->findChildren<CanvasIconWidget*>())
            if (button->isVisible() && button->toolTip() == tooltip) return button;
        return nullptr;
    }
    // The field as the row shows it now: each build makes new ones.
    static CanvasNumberInputWidget* shownField(KXCreationPage* page, const QString& tooltip) {
        for (auto* field : page->designLayout()->propertyLayout()->findChildren<CanvasNumberInputWidget*>())
            if (field->isVisible() && field->toolTip() == tooltip) return field;
        return nullptr;
    }
    static ElementPtr shape() { return elements().elements().front(); }
    static const ElementBean& record() { return *KXElementEx::elementBean(shape().get()); }
    // The shape's bounds as the X, Y, W and H fields show them, in millimetres.
    static QRectF boundsMm() {
        const QRectF dp = *shape()->elementsBounds();
        return {UnitNumEx::toMmFromDp(dp.left()), UnitNumEx::toMmFromDp(dp.top()),
                UnitNumEx::toMmFromDp(dp.width()), UnitNumEx::toMmFromDp(dp.height())};
    }

    void key(Qt::Key k, Qt::KeyboardModifiers modifiers = {}) {
        QTest::keyClick(app->windowHandle(), k, modifiers);
        settle();
    }
    void type(const std::string& text) {
        for (const char c : text) {
            QTest::keyClick(app->windowHandle(), c);
            settle();
        }
    }
    // A click into the field and all of its text chosen, to be typed over.
    void enterField(KXCreationPage* page, const QString& tooltip) {
        CanvasNumberInputWidget* field = shownField(page, tooltip);
        ASSERT_TRUE(field) << tooltip.toStdString();
        clickWhereShown(field->editor());
        ASSERT_EQ(app->focusWidget(), field->editor()) << focusName();
        key(Qt::Key_A, Qt::ControlModifier);
    }

    // Which field has the keys, by its tooltip, with what of its text is chosen.
    std::string focusName() const {
        QWidget* focus = app->focusWidget();
        if (!focus) return "nothing";
        for (auto* field : app->findChildren<CanvasNumberInputWidget*>()) {
            if (field->editor() != focus) continue;
            const auto* editor = qobject_cast<QLineEdit*>(focus);
            return (field->toolTip() + QStringLiteral(" [") + (editor ? editor->selectedText() : QString()) +
                    QStringLiteral("]"))
                .toStdString();
        }
        return focus->metaObject()->className();
    }
    // The field has the keys and all of its text is chosen, as Tab leaves it.
    static std::string chosenWhole(KXCreationPage* page, const QString& tooltip) {
        CanvasNumberInputWidget* field = shownField(page, tooltip);
        return (field ? tooltip + QStringLiteral(" [") + field->text() + QStringLiteral("]") : tooltip)
            .toStdString();
    }
};

// W 14, Tab, 3, Tab on a stroked square of side 10 with the ratio lock on: the width makes it
// 14 × 14, the height then 3 × 3; the corner radius stays 0 and the keys end in the X field.
TEST_P(PropertyFieldKeys, TabTakesTheTypingToTheNextFieldOfTheRebuiltRow) {
    KXCreationPage* page = openWithShape(&TQModule::dataTypeRect);
    ASSERT_TRUE(page);
    ASSERT_TRUE(shownButton(page, TQModule::stroke()));
    clickWhereShown(shownButton(page, TQModule::stroke()));
    ASSERT_TRUE(waitUntil([&] { return record().paintStyle == 1; }));
    settle();
    ASSERT_EQ(shownField(page, TQModule::width())->text(), QStringLiteral("10"));
    const QString x = shownField(page, TQModule::xAxis())->text();

    ASSERT_NO_FATAL_FAILURE(enterField(page, TQModule::width()));
    type("14");
    key(Qt::Key_Tab);
    EXPECT_EQ(focusName(), chosenWhole(page, TQModule::height()));
    EXPECT_NEAR(boundsMm().width(), 14, 0.01);
    type("3");
    key(Qt::Key_Tab);
    keep(app.get(), QStringLiteral("property_keys_after_tabs_") + QLatin1String(GetParam()));
    EXPECT_EQ(focusName(), chosenWhole(page, TQModule::xAxis()));
    EXPECT_NEAR(boundsMm().width(), 3, 0.01);
    EXPECT_NEAR(boundsMm().height(), 3, 0.01);
    EXPECT_EQ(record().rx.value_or(0), 0);
    EXPECT_EQ(record().ry.value_or(0), 0);
    EXPECT_EQ(shownField(page, TQModule::xAxis())->text(), x);
}

// X then Tab, H then Tab, Y then Enter on a star: each time the keys stay where a user expects
// them, so the 8 typed last goes to Y and the star keeps its five points.
TEST_P(PropertyFieldKeys, TabAndEnterNeverSendTheKeysToTheCornerCount) {
    KXCreationPage* page = openWithShape(&TQModule::dataTypePentagram);
    ASSERT_TRUE(page);
    ASSERT_EQ(record().side, 5);
    ASSERT_TRUE(shownField(page, TQModule::angles()));
    struct Step {
        QString field;
        std::string typed;
        Qt::Key leave;
        QString next;
    };
    const Step steps[] = {
        {TQModule::xAxis(), "20", Qt::Key_Tab, TQModule::yAxis()},
        {TQModule::height(), "15", Qt::Key_Tab, TQModule::xAxis()},
        {TQModule::yAxis(), "30", Qt::Key_Return, TQModule::yAxis()},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.field.toStdString());
        ASSERT_NO_FATAL_FAILURE(enterField(page, step.field));
        type(step.typed);
        key(step.leave);
        ASSERT_TRUE(shownField(page, step.next));
        ASSERT_EQ(app->focusWidget(), shownField(page, step.next)->editor()) << focusName();
        if (step.leave == Qt::Key_Tab) {
            EXPECT_EQ(focusName(), chosenWhole(page, step.next));
        }
        EXPECT_EQ(record().side, 5);
    }
    // Enter keeps the cursor where it was, at the end of what was typed.
    EXPECT_EQ(focusName(), (TQModule::yAxis() + QStringLiteral(" []")).toStdString());
    EXPECT_NEAR(boundsMm().left(), 20, 0.01);
    EXPECT_NEAR(boundsMm().top(), 30, 0.01);
    // Whatever field has the keys now takes the 8.
    key(Qt::Key_A, Qt::ControlModifier);
    type("8");
    key(Qt::Key_Tab);
    keep(app.get(), QStringLiteral("property_keys_star_") + QLatin1String(GetParam()));
    EXPECT_EQ(record().side, 5);
    EXPECT_NEAR(boundsMm().top(), 8, 0.01) << "the 8 went to " << focusName();
}

// Enter on a value that did not change keeps the keys in the field; a click on the canvas takes
// them back, and the arrow then moves the selection instead of the text cursor.
TEST_P(PropertyFieldKeys, AClickOnTheCanvasGivesTheArrowsBackToTheSelection) {
    KXCreationPage* page = openWithShape(&TQModule::dataTypeRect);
    ASSERT_TRUE(page);
    CanvasNumberInputWidget* width = shownField(page, TQModule::width());
    ASSERT_TRUE(width);
    clickWhereShown(width->editor());
    key(Qt::Key_Return);
    ASSERT_EQ(app->focusWidget(), shownField(page, TQModule::width())->editor()) << focusName();
    const double left = shape()->elementsBounds()->left();
    key(Qt::Key_Right);
    ASSERT_EQ(shape()->elementsBounds()->left(), left) << "the arrow went past the field";

    ASSERT_NO_FATAL_FAILURE(tapScene(page, shape()->elementsBounds()->center()));
    EXPECT_EQ(app->focusWidget(), page->canvasWidget()) << focusName();
    ASSERT_EQ(elements().selectedElementCount(), 1);
    key(Qt::Key_Right);
    keep(app.get(), QStringLiteral("property_keys_canvas_click_") + QLatin1String(GetParam()));
    EXPECT_GT(shape()->elementsBounds()->left(), left) << "the arrow went to " << focusName();
}

INSTANTIATE_TEST_SUITE_P(Languages, PropertyFieldKeys, ::testing::Values("zh_CN", "en_US"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return QString::fromLatin1(info.param).remove(QLatin1Char('_')).toStdString();
                         });

}  // namespace
}  // namespace kx::test
