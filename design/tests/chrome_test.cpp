/*
 * Taps and clicks the workspace's zoom, drag, undo and panel buttons and checks what they leave in
 * the canvas and the layout controller. The fixture lays out the canvas, resets the view to the
 * identity matrix and only then builds the zoom widget, so expected scales can be written as
 * absolute numbers. The widget's own text and remembered scale are read at once, while the scale
 * of the view box is polled. The undo test does without the fixture and puts its widgets on a bare
 * canvas delegate.
 */
#include <QLabel>
#include <QLocale>
#include <QTest>

#include "canvas/core/canvas_view_box.h"
#include "canvas/manager/canvas_undo_manager.h"
#include "design/controls/canvas_icon_widget.h"
#include "design/tests/fake_design_dialogs.h"
#include "design/tests/workspace_test_support.h"
#include "design/workspace/canvas_scale_widget.h"
#include "design/workspace/canvas_trigger_widgets.h"
#include "design/workspace/canvas_undo_widget.h"
#include "foundation/touch/pointer_event.h"
#include "test_support/wait_until.h"
#include "ui_kit/l10n/app_locale.h"
#include "ui_kit/l10n/tq_module.h"

namespace kx {
namespace {

using test::mmRect;

class ChromeTest : public test::WorkspaceFixture {
protected:
    void SetUp() override {
        WorkspaceFixture::SetUp();
        delegate().layout(QSizeF(1000, 600));
        // The identity matrix is the 100% from which the zoom steps count. With the flag off,
        // refresh() leaves the label alone instead of taking the scale from the view.
        delegate().canvasViewBox().changeMatrix(Matrix4(), false);
        delegate().isScaleChangedByEvent = false;
        controller = std::make_shared<CanvasDesignLayoutController>(delegate(), dialogs);
        product().setLayoutController(controller);
        scale = std::make_unique<CanvasScaleWidget>(product());
    }
    void TearDown() override {
        // The widget was built from product(), so it goes before the base fixture takes its own
        // state down.
        scale.reset();
        WorkspaceFixture::TearDown();
    }

    // Looks a preset up by its shown text. The reference points into a static list that the next
    // call replaces, so it is good only until then; the tests pass it straight to choosePreset().
    const CanvasScaleWidget::Preset& preset(const QString& text) {
        static std::vector<CanvasScaleWidget::Preset> list;
        list = CanvasScaleWidget::presets();
        for (const auto& p : list)
            if (p.text == text) return p;
        // An unknown text has no entry to refer to, so it ends the test with an exception.
        throw std::runtime_error("no preset");
    }
    bool viewScaleIs(double expected) {
        // Polls, because the view may reach the scale later than the button call returns. The
        // tolerance only absorbs floating-point error.
        return waitUntil([&] { return std::abs(delegate().canvasViewBox().scaleX() - expected) < 1e-9; });
    }

    test::FakeDesignDialogs dialogs;
    std::shared_ptr<CanvasDesignLayoutController> controller;
    std::unique_ptr<CanvasScaleWidget> scale;
};

// The space in the text tells a step from a preset: a stepped scale reads "75 %", a chosen preset
// "25%". So 100% less a quarter gives 0.75 and "75 %", and 10 - 0.25 + 0.25 gives "1000 %". A
// press at a limit changes nothing, and the preset's own text without the space stays.
TEST_F(ChromeTest, ZoomButtonsStepByAQuarterWithinTheLimits) {
    struct Case {
        const char* name;
        std::optional<QString> startPreset;
        std::vector<bool> plus;  // true plus, false minus
        double scale;
        const char* text;
    } cases[] = {
        {"minus from 100%", std::nullopt, {false}, 0.75, "75 %"},
        {"minus stops at 25%", QStringLiteral("25%"), {false}, 0.25, "25%"},
        {"plus to the top", QStringLiteral("1000%"), {false, true}, 10, "1000 %"},
        {"plus stops at 1000%", QStringLiteral("1000%"), {true}, 10, "1000%"},
    };
    for (const auto& c : cases) {
        // A new widget for each case forgets the scale remembered by the last one; a case without
        // a start preset begins at 100%.
        scale = std::make_unique<CanvasScaleWidget>(product());
        if (c.startPreset) scale->choosePreset(preset(*c.startPreset));
        for (bool plus : c.plus) plus ? scale->zoomIn() : scale->zoomOut();
        EXPECT_DOUBLE_EQ(scale->rememberedScale(), c.scale) << c.name;
        EXPECT_EQ(scale->text(), QString::fromUtf8(c.text)) << c.name;
        EXPECT_EQ(scale->label()->text(), QString::fromUtf8(c.text)) << c.name;
        EXPECT_TRUE(viewScaleIs(c.scale)) << c.name;
    }
}

TEST_F(ChromeTest, PresetsSetTheirTextAndAutoFitsTheCanvas) {
    // A click on the label sets the controller's panel value to 1 and shows the list; choosing a
    // preset undoes both.
    QTest::mouseClick(scale->label(), Qt::LeftButton);
    EXPECT_EQ(controller->getIsShowScalePanel(), 1);
    EXPECT_TRUE(scale->presetList()->isVisibleTo(scale.get()));

    scale->choosePreset(preset(QStringLiteral("50%")));
    EXPECT_EQ(scale->text(), QStringLiteral("50%"));
    EXPECT_EQ(controller->getIsShowScalePanel(), 0);
    EXPECT_FALSE(scale->presetList()->isVisibleTo(scale.get()));
    EXPECT_TRUE(viewScaleIs(0.5));

    // The preset texts are looked up when presets() is called, so the list is fetched again after
    // each language is loaded. The automatic entry is the last one.
    TQModule::load(AppLocale::parse(QStringLiteral("en_US")));
    EXPECT_EQ(CanvasScaleWidget::presets().back().text, QStringLiteral("AUTO"));
    TQModule::load(AppLocale::parse(QStringLiteral("zh_CN")));
    // Kept in a local, since the reference below points into it and would dangle on a temporary
    // list.
    const auto presets = CanvasScaleWidget::presets();
    const auto& automatic = presets.back();
    EXPECT_EQ(automatic.text, QStringLiteral("自适应"));
    scale->choosePreset(automatic);
    // 1000 px of view less the 20 px ruler.
    EXPECT_DOUBLE_EQ(scale->rememberedScale(), 1000.0 / 980.0);
    // 1000 / 980 is 1.0204, shown as a whole percentage in the spaced form of a computed scale.
    // The remembered scale keeps the unrounded value.
    EXPECT_EQ(scale->text(), QStringLiteral("102 %"));
}

TEST_F(ChromeTest, LabelFollowsOnlyZoomsMarkedAsWheelZooms) {
    Matrix4 doubled;
    doubled(0, 0) = 2;
    doubled(1, 1) = 2;
    // The view now stands at 200% with the flag still off, so the first refresh() must leave the
    // text at 100%. Only once the flag is set does refresh() take 2 from the view.
    delegate().canvasViewBox().changeMatrix(doubled, false);
    scale->refresh();
    EXPECT_EQ(scale->text(), QStringLiteral("100%"));
    delegate().isScaleChangedByEvent = true;
    scale->refresh();
    EXPECT_EQ(scale->text(), QStringLiteral("200 %"));
    EXPECT_DOUBLE_EQ(scale->rememberedScale(), 2);
    // A button zoom takes the lead again.
    scale->zoomOut();
    // The button clears the flag and steps from the scale taken over from the view: 2 - 0.25 =
    // 1.75. Had it stepped from the older 100%, the text would read "75 %".
    EXPECT_FALSE(delegate().isScaleChangedByEvent);
    EXPECT_EQ(scale->text(), QStringLiteral("175 %"));
}

TEST_F(ChromeTest, DragModeNeitherSelectsNorMovesElements) {
    auto element = mmRect(10, 10, 20, 20);
    elements().addElement(element);
    // With nothing selected at the start, a selection seen later can only come from the drag.
    elements().clearSelectedElement();
    // Copied by value, so that it still holds the old place after the element has moved.
    const QRectF before = *element->elementsBounds();
    auto& viewBox = delegate().canvasViewBox();
    const QPointF inside = viewBox.toViewPoint(before.center());
    quint64 now = 1000;
    // Sends one whole mouse drag: down, four moves a quarter of the way apart, then up at the time
    // of the last move. The clock is captured by reference and so runs on over both drags: the
    // first goes from 1000 to 1064, the second starts at 1564.
    auto drag = [&](QPointF from, QPointF to) {
        delegate().handleEvent(
            PointerEvent::make(PointerEvent::Kind::down, 1, from, now, PointerEvent::DeviceKind::mouse));
        for (int i = 1; i <= 4; ++i) {
            now += 16;
            delegate().handleEvent(PointerEvent::make(PointerEvent::Kind::move, 1,
                                                      from + (to - from) * (i / 4.0), now,
                                                      PointerEvent::DeviceKind::mouse));
        }
        delegate().handleEvent(
            PointerEvent::make(PointerEvent::Kind::up, 1, to, now, PointerEvent::DeviceKind::mouse));
        now += 500;
    };

    scale->dragButton()->tap();
    EXPECT_TRUE(delegate().isDragMode);
    drag(inside, inside + QPointF(40, 40));
    EXPECT_FALSE(elements().isSelectedElement());
    EXPECT_EQ(*element->elementsBounds(), before);

    scale->selectButton()->tap();
    EXPECT_FALSE(delegate().isDragMode);
    // The start point is worked out afresh, since the earlier one fits the element only as long as
    // the view has not shifted during the first drag.
    drag(viewBox.toViewPoint(before.center()), viewBox.toViewPoint(before.center()) + QPointF(40, 40));
    EXPECT_TRUE(elements().isSelectedElement());
    EXPECT_NE(*element->elementsBounds(), before);
}

TEST(CanvasUndoWidget, ButtonsFollowTheUndoHistory) {
    test::ensureApp();
    CanvasDelegate canvas;
    CanvasUndoWidget undo(canvas);
    CanvasQuickOperationWidget quick(canvas);
    EXPECT_FALSE(undo.undoButton()->isButtonEnabled());
    EXPECT_FALSE(undo.redoButton()->isButtonEnabled());
    // The copy button exists only while something is selected; until then the getter gives null.
    EXPECT_EQ(quick.copyButton(), nullptr);

    canvas.canvasElementManager().addElement(mmRect(1, 1, 5, 5));
    // Undo and redo follow the history without a refresh from the test, whereas the quick
    // operations below need rebuild() after the selection changes.
    EXPECT_TRUE(undo.undoButton()->isButtonEnabled());
    EXPECT_FALSE(undo.redoButton()->isButtonEnabled());

    undo.undoButton()->tap();
    EXPECT_TRUE(canvas.canvasElementManager().elements().empty());
    EXPECT_TRUE(undo.redoButton()->isButtonEnabled());
    undo.redoButton()->tap();
    EXPECT_EQ(canvas.canvasElementManager().elements().size(), 1u);

    // Copy shows with a selection and adds one offset copy.
    canvas.canvasElementManager().resetSelectElement(canvas.canvasElementManager().elements());
    quick.rebuild();
    ASSERT_NE(quick.copyButton(), nullptr);
    quick.copyButton()->tap();
    const auto& list = canvas.canvasElementManager().elements();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[1]->elementsBounds()->topLeft(), list[0]->elementsBounds()->topLeft() + QPointF(10, 10));
}

TEST_F(ChromeTest, PanelButtonsToggleThroughTheController) {
    CanvasEditTriggerWidget edit(controller);
    CanvasLayerTriggerWidget layer(controller);
    int settings = 0;
    // Counts the openings by reference. It is set before the tap, which is what calls it.
    dialogs.onSettingDialog = [&](KXProduct&, QWidget*) { ++settings; };
    CanvasSettingTriggerWidget setting(product(), dialogs);

    elements().addElement(mmRect(1, 1, 5, 5));
    edit.button()->tap();
    EXPECT_TRUE(controller->isShowPropertyType(DesignShowPropertyType::edit));
    // The open panel is kept in the controller, and the button's selected state must agree with it
    // after each tap.
    EXPECT_TRUE(edit.button()->isSelected());
    edit.button()->tap();
    EXPECT_TRUE(controller->isShowPropertyType(DesignShowPropertyType::none));
    EXPECT_FALSE(edit.button()->isSelected());

    // The layer button first closes an open filter, which records its undo step.
    elements().resetSelectElement(elements().elements());
    controller->setIsShowImageFilter(3);
    // Counted after the filter has been opened, so the one extra step can only come from the layer
    // button closing it.
    const auto undoSteps = delegate().canvasUndoManager().undoList().size();
    layer.button()->tap();
    EXPECT_EQ(controller->getIsShowImageFilter(), 0);
    EXPECT_EQ(delegate().canvasUndoManager().undoList().size(), undoSteps + 1);
    EXPECT_EQ(controller->getIsShowLayerPanel(), 1);
    EXPECT_TRUE(layer.button()->isSelected());
    layer.button()->tap();
    EXPECT_EQ(controller->getIsShowLayerPanel(), 0);

    setting.button()->tap();
    EXPECT_EQ(settings, 1);
    // The setting button opens a dialog and is no toggle, so it does not stay selected.
    EXPECT_FALSE(setting.button()->isSelected());
}

}  // namespace
}  // namespace kx
