/*
 * Walks the running application from the home page through connecting, settings, materials, design
 * and engraving, and searches the screens on the way for texts that do not fit. One parameterised
 * test makes the walk once per window size and language. checkShell, checkDesign and
 * checkEngraving run in that order, because each builds on the state left before it: a connected
 * simulated engraver, then a page with a selected picture, then a finished design. check() records
 * problems without stopping, so one walk can report several screens.
 */
#include "app/tests/text_fit.h"

#include <QAbstractButton>
#include <QPromise>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>

#include "app/app_startup.h"
#include "app/local_materials_page.h"
#include "app/tests/gui_design_fixture.h"
#include "app/tests/shell_fixture.h"
#include "canvas/core/canvas_delegate.h"
#include "canvas/core/canvas_view_box.h"
#include "canvas/core/canvas_widget.h"
#include "canvas/manager/canvas_element_manager.h"
#include "design/content/add_text_dialog.h"
#include "design/content/basics_add_buttons.h"
#include "design/controls/canvas_icon_widget.h"
#include "design/controls/canvas_number_input_widget.h"
#include "design/engrave/engrave_phase_machine.h"
#include "design/engrave/engrave_type.h"
#include "design/layers/engrave_finished_layer.h"
#include "design/layers/engraveing_layer.h"
#include "design/layers/preview_layer.h"
#include "design/workspace/canvas_design_layout_widget.h"
#include "design/workspace/canvas_scale_widget.h"
#include "design/workspace/canvas_trigger_widgets.h"
#include "design/workspace/hot_key_manager.h"
#include "design/workspace/kx_creation_page.h"
#include "project/product/kx_product.h"
#include "ui_kit/input/single_input_widget.h"
#include "ui_kit/l10n/tq_module.h"

namespace kx::test {
namespace {

// Texts their own widget shortens on purpose: the full text is not expected to fit.
const std::vector<DeliberateCut> kDeliberateCuts = {
    {"kx::SettingsMenuButton", "the settings menu: at most two lines, the rest cut with an ellipsis"},
};

// The name ends up in the test's name and in the names passed to keep(), so it must be unique and
// hold only letters, digits and underscores, as GoogleTest requires.
struct FitCase {
    const char* name;
    QSize window;
    const char* language;
};

constexpr FitCase kCases[] = {
    {"small_zh", {1280, 800}, "zh"},   {"small_en", {1280, 800}, "en"},  {"middle_zh", {1600, 1000}, "zh"},
    {"middle_en", {1600, 1000}, "en"}, {"large_zh", {1920, 1080}, "zh"}, {"large_en", {1920, 1080}, "en"},
};

// Every screen a user reaches, at one window size in one language: no text may be cut, run out
// of its panel or lie over another.
class TextFit : public GuiDesignFixture, public ::testing::WithParamInterface<FitCase> {
protected:
    void SetUp() override {
        GuiDesignFixture::SetUp();
        // The size is copied into the source, because the source is called after SetUp has
        // returned. It is set after the base SetUp, so that it replaces the usual test size, and
        // before the application starts.
        const QSize size = GetParam().window;
        ViewMetrics::setScreenSizeSource([size] { return QSizeF(size); });
    }

    // Checks what the window shows now: the top dialog when one is open, else the window.
    void check(const QString& screen) {
        // The first settle lets pending changes land before the root is chosen; the second lets
        // the layout follow once finishTransition has put a dialog at its end position.
        settle();
        QWidget* root = dialogs()->hasOpenDialog() ? static_cast<QWidget*>(dialogs()->topRoute()) : app.get();
        if (dialogs()->hasOpenDialog()) dialogs()->topRoute()->finishTransition();
        settle();
        // For case small_zh and screen home the name is fit_small_zh_home. The whole window is
        // passed here, even when only the top dialog is searched for problems.
        keep(app.get(), QStringLiteral("fit_%1_%2").arg(QString::fromLatin1(GetParam().name), screen));
        // ADD_FAILURE does not return, so the remaining problems and the later screens are still
        // reported.
        for (const QString& problem : walker_.problems(root))
            ADD_FAILURE() << screen.toStdString() << ": " << problem.toStdString();
        ++screensChecked_;
    }

    // A click at the middle of a widget, received by whatever the window shows there. A button of
    // a row scrolled sideways is scrolled into view first, as the user would; rows may be made anew
    // meanwhile, so the widget is looked for again.
    void clickWhereShown(const std::function<QWidget*()>& find) {
        QWidget* widget = find();
        ASSERT_TRUE(widget);
        // Only the nearest scroll area around the widget is scrolled, with a margin of 8 pixels
        // sideways and none vertically.
        for (QWidget* p = widget->parentWidget(); p; p = p->parentWidget()) {
            if (auto* scroll = qobject_cast<QScrollArea*>(p)) {
                scroll->ensureWidgetVisible(widget, 8, 0);
                settle();
                // The old pointer may belong to a row that was replaced while settling, so it must
                // not be used after this point.
                widget = find();
                ASSERT_TRUE(widget);
                break;
            }
        }
        // The upper part: a sideways scroll bar may lie over the lower edge of a row. A panel still
        // sliding in may cover it for a moment.
        QPoint inWindow;
        QWidget* target = nullptr;
        // The position is computed anew on each try, since the widget may still be moving or be
        // replaced. childAt gives the innermost child, so a label inside the button counts as
        // reached too. For a widget 60 by 30 the point is 30,10 in its own coordinates.
        const bool reached = waitUntil([&] {
            widget = find();
            if (!widget) return false;
            inWindow = widget->mapTo(app.get(), QPoint(widget->width() / 2, widget->height() / 3));
            target = app->childAt(inWindow);
            return target && (target == widget || widget->isAncestorOf(target));
        });
        ASSERT_TRUE(reached) << "covered by " << (target ? target->metaObject()->className() : "nothing");
        // The click goes to the child that was found, at the same point in that child's
        // coordinates; a plain child that ignores the mouse lets Qt pass the event on to its
        // parent.
        QTest::mouseClick(target, Qt::LeftButton, {}, target->mapFrom(app.get(), inWindow));
        settle();
    }
    void clickWhereShown(QWidget* widget) {
        // The guarded pointer turns null if the widget is deleted while settling, so the search
        // then fails an assertion instead of using a dead widget.
        clickWhereShown([w = QPointer<QWidget>(widget)]() -> QWidget* { return w; });
    }
    void clickIcon(const QString& tooltip) {
        clickWhereShown([this, tooltip]() -> QWidget* { return iconWithTooltip(tooltip); });
    }

    // Takes the first visible match in findChildren order, or null when there is none; without a
    // condition any visible T will do. Hidden pages may hold widgets of the same type, hence the
    // visibility test.
    template <class T>
    T* shown(const std::function<bool(T*)>& which = {}) const {
        for (T* widget : app->findChildren<T*>())
            if (widget->isVisible() && (!which || which(widget))) return widget;
        return nullptr;
    }

    // Callers pass TQModule texts instead of literals, so the same lookup serves both languages.
    CanvasIconWidget* iconWithTooltip(const QString& tooltip) const {
        return shown<CanvasIconWidget>([&](CanvasIconWidget* w) { return w->toolTip() == tooltip; });
    }

    // The count must be taken before the click that opens the dialog. With one dialog open before,
    // this waits for a second; it answers null if none comes in time.
    DialogPageRoute* openedDialog(int before) {
        if (!waitUntil([&] { return dialogs()->openDialogCount() > before; })) return nullptr;
        DialogPageRoute* route = dialogs()->topRoute();
        route->finishTransition();
        return route;
    }

    // A dialog opened from a button of the page, checked and closed with the Escape key.
    void checkDialogFrom(const std::function<QWidget*()>& button, const QString& screen) {
        SCOPED_TRACE(screen.toStdString());
        const int before = dialogs()->openDialogCount();
        clickWhereShown(button);
        DialogPageRoute* route = openedDialog(before);
        ASSERT_TRUE(route) << screen.toStdString();
        check(screen);
        QTest::keyClick(route, Qt::Key_Escape);
        ASSERT_TRUE(waitUntil([&] { return dialogs()->openDialogCount() == before; }));
        // With another dialog still open underneath, the dialog layer stays visible, so its hiding
        // is awaited only when none was open before.
        ASSERT_TRUE(waitUntil([&] { return before > 0 || !dialogs()->isVisible(); }));
        settle();
    }

    void checkDialogFrom(QWidget* button, const QString& screen) {
        checkDialogFrom([w = QPointer<QWidget>(button)]() -> QWidget* { return w; }, screen);
    }
    void checkDialogFromIcon(const QString& tooltip, const QString& screen) {
        checkDialogFrom([this, tooltip]() -> QWidget* { return iconWithTooltip(tooltip); }, screen);
    }

    // Converts a scene point with the current view box, so the tap lands on the same element
    // whatever the zoom or scroll position.
    void tapScene(KXCreationPage* page, const QPointF& scene) {
        const QPoint view = product().canvasDelegate().canvasViewBox().toViewPoint(scene).toPoint();
        QTest::mouseClick(page->canvasWidget(), Qt::LeftButton, {}, view);
        settle();
    }

    // Null while the stack has another depth or its top page is of another type, so it can serve
    // as a wait condition.
    KXCreationPage* designPage() const {
        return navigator()->depth() == 2 ? qobject_cast<KXCreationPage*>(navigator()->topRoute()->page())
                                         : nullptr;
    }

    void checkShell();
    void checkDesign(KXCreationPage* page);
    void checkEngraving(KXCreationPage* page);

    TextFitWalker walker_{kDeliberateCuts};
    int screensChecked_ = 0;
};

// Ends on the home page with the engraver still connected: the test next clicks a home tile, and
// checkEngraving later needs the connection.
void TextFit::checkShell() {
    check(QStringLiteral("home"));

    startSim();
    ConnectDevice* connect = openConnect();
    ASSERT_TRUE(connect);
    ASSERT_TRUE(waitForTile(connect));
    check(QStringLiteral("connect"));
    // A fatal assertion inside a helper returns from that helper only; this macro makes it end the
    // present method as well.
    ASSERT_NO_FATAL_FAILURE(pressListedDevice(connect));
    ASSERT_TRUE(waitUntil([&] { return deviceModel()->isConnected(); }));
    check(QStringLiteral("connect_connected"));
    closeConnect(connect);
    check(QStringLiteral("home_connected"));

    click(home()->settingsButton());
    ASSERT_TRUE(waitForDialog());
    check(QStringLiteral("settings_language"));
    auto* firmware =
        shown<QAbstractButton>([](QAbstractButton* b) { return b->text() == TQModule::firmwareUpgrade(); });
    clickWhereShown(firmware);
    check(QStringLiteral("settings_firmware"));
    clickWhereShown(
        shown<QToolButton>([](QToolButton* b) { return b->objectName() == QLatin1String("back"); }));
    ASSERT_TRUE(waitUntil([&] { return !dialogs()->isVisible(); }));

    click(home()->materialTile());
    ASSERT_TRUE(waitUntil([&] { return navigator()->depth() == 2; }));
    auto* materials = qobject_cast<LocalMaterialsPage*>(navigator()->topRoute()->page());
    ASSERT_TRUE(materials);
    ASSERT_TRUE(waitUntil([&] { return materials->tileOf(15) != nullptr; }));
    click(materials->tileOf(15)->parentWidget());
    check(QStringLiteral("materials"));
    pressBack();
    ASSERT_TRUE(waitUntil([&] { return navigator()->depth() == 1; }));
}

// Expects exactly one element, the selected picture. The later waits count on it: the text makes
// two elements, the shape three, and the group rows need all three selected. Adding another
// element in between means changing those numbers.
void TextFit::checkDesign(KXCreationPage* page) {
    CanvasDesignLayoutWidget* layout = page->designLayout();
    check(QStringLiteral("design_picture"));

    // The picture's own screens and filters.
    checkDialogFromIcon(TQModule::eraser(), QStringLiteral("eraser"));
    checkDialogFromIcon(TQModule::crop(), QStringLiteral("crop"));
    clickIcon(TQModule::blackWhite());
    // The card's pointer may still be null, so it is tested before its visibility.
    ASSERT_TRUE(waitUntil([&] { return layout->filterCard() && layout->filterCard()->isVisible(); }));
    check(QStringLiteral("filter_card"));

    // The panels of the basics bar.
    clickWhereShown(layout->basicsBar()->findChild<CanvasLayerTriggerWidget*>()->button());
    ASSERT_TRUE(waitUntil([&] { return layout->layerPanel() && layout->layerPanel()->isVisible(); }));
    check(QStringLiteral("layer_panel"));
    clickWhereShown(layout->basicsBar()->findChild<CanvasLayerTriggerWidget*>()->button());
    checkDialogFrom(layout->basicsBar()->findChild<CanvasSettingTriggerWidget*>()->button(),
                    QStringLiteral("setting_sheet"));

    // The zoom control and its presets.
    CanvasScaleWidget* zoom = layout->scaleWidget();
    // Takes the first visible icon inside the zoom control, so the order of its children decides
    // which one is clicked.
    clickWhereShown(shown<CanvasIconWidget>([&](CanvasIconWidget* w) { return zoom->isAncestorOf(w); }));
    check(QStringLiteral("zoom_out"));
    // The preset labels also hold a percent sign but carry object names such as "preset 100%"; the
    // empty name singles out the label of the current zoom.
    clickWhereShown(shown<QLabel>([&](QLabel* l) {
        return zoom->isAncestorOf(l) && l->text().contains('%') && l->objectName().isEmpty();
    }));
    check(QStringLiteral("zoom_presets"));
    clickWhereShown(shown<QLabel>([](QLabel* l) { return l->objectName() == QLatin1String("preset 100%"); }));

    // A text with its rows and dialogs.
    auto* addText = layout->basicsBar()->findChild<AddTextWidget*>();
    ASSERT_TRUE(addText);
    const int before = dialogs()->openDialogCount();
    clickWhereShown(addText->button());
    ASSERT_TRUE(openedDialog(before));
    check(QStringLiteral("add_text"));
    auto* textDialog = dialogs()->topRoute()->findChild<AddTextDialog*>();
    ASSERT_TRUE(textDialog);
    QTest::keyClicks(textDialog->editor(), QStringLiteral("Kx"));
    clickWhereShown(textDialog->confirmButton());
    ASSERT_TRUE(waitUntil([&] { return elements().elements().size() == 2u; }));
    // Waits for the dialog layer to hide as well as for the route to close, since a layer still
    // visible could cover the next click.
    ASSERT_TRUE(waitUntil([&] { return !dialogs()->hasOpenDialog() && !dialogs()->isVisible(); }));
    ASSERT_TRUE(waitUntil([&] { return iconWithTooltip(TQModule::curvature()) != nullptr; }));
    check(QStringLiteral("text_rows"));
    // Typing in the font size: the clear button shows beside the number and its unit.
    auto fontSizeEditor = [this]() -> QWidget* {
        auto* field = shown<CanvasNumberInputWidget>(
            [](CanvasNumberInputWidget* w) { return w->toolTip() == TQModule::fontSize(); });
        return field ? field->editor() : nullptr;
    };
    // The finder is passed instead of the editor itself, so a field rebuilt during scrolling is
    // found again.
    clickWhereShown(fontSizeEditor);
    ASSERT_TRUE(waitUntil([&] {
        auto* input = shown<SingleInputWidget>([](SingleInputWidget* w) { return w->editor()->hasFocus(); });
        return input && input->isClearButtonShown();
    }));
    check(QStringLiteral("text_rows_typing"));
    checkDialogFromIcon(TQModule::font(), QStringLiteral("text_fonts"));
    checkDialogFromIcon(TQModule::style(), QStringLiteral("text_style"));
    checkDialogFromIcon(TQModule::align(), QStringLiteral("text_align"));
    checkDialogFromIcon(TQModule::curvature(), QStringLiteral("text_curvature"));

    // A shape, then everything selected: the arrangement dialogs.
    auto* addShape = layout->basicsBar()->findChild<AddShapeWidget*>();
    ASSERT_TRUE(addShape);
    clickWhereShown(addShape->button());
    ASSERT_TRUE(waitUntil([&] { return iconWithTooltip(TQModule::dataTypeRect()) != nullptr; }));
    check(QStringLiteral("shape_rows"));
    clickIcon(TQModule::dataTypeRect());
    ASSERT_TRUE(waitUntil([&] { return elements().elements().size() == 3u; }));
    // The key goes to the window and not to a chosen widget, so it takes the route of a real key
    // press through focus and shortcuts.
    QTest::keyClick(app->windowHandle(), Qt::Key_A, Qt::ControlModifier);
    ASSERT_TRUE(waitUntil([&] { return elements().selectedElementCount() == 3; }));
    ASSERT_TRUE(waitUntil([&] { return iconWithTooltip(TQModule::average()) != nullptr; }));
    check(QStringLiteral("group_rows"));
    checkDialogFromIcon(TQModule::align(), QStringLiteral("align"));
    checkDialogFromIcon(TQModule::average(), QStringLiteral("average"));
    checkDialogFromIcon(TQModule::sort(), QStringLiteral("arrange"));

    auto* doodle = layout->basicsBar()->findChild<AddDoodleWidget*>();
    ASSERT_TRUE(doodle);
    checkDialogFrom(doodle->button(), QStringLiteral("doodle"));
}

// Follows the simulator's state beside the screens: Preview while the frame is traced, then Idle
// before the parameters are checked.
void TextFit::checkEngraving(KXCreationPage* page) {
    ASSERT_TRUE(page->previewButton()->isEnabled());
    clickWhereShown(page->previewButton());
    PreviewLayer* preview = page->designLayout()->previewLayer();
    ASSERT_TRUE(waitUntil([&] { return preview->isVisible(); }));
    ASSERT_TRUE(waitUntil([&] { return sim->state() == "Preview"; })) << sim->state();
    check(QStringLiteral("preview"));
    ASSERT_TRUE(preview->nextButton()->isEnabled());
    clickWhereShown(preview->nextButton());
    ASSERT_TRUE(waitUntil(
        [&] { return dialogs()->hasOpenDialog() && dialogs()->topRoute()->findChild<EngraveingLayer*>(); }));
    ASSERT_TRUE(waitUntil([&] { return sim->state() == "Idle"; })) << sim->state();
    check(QStringLiteral("engrave_parameters"));
    auto* layer = dialogs()->topRoute()->findChild<EngraveingLayer*>();
    // Set from the signal and connected before the click, so the engraving phase is noticed even
    // if it begins and ends between two polls.
    bool engraving = false;
    QObject::connect(&layer->machine(), &EngravePhaseMachine::phaseChanged, app.get(), [&](EngraveType type) {
        if (type == EngraveType::engraving) engraving = true;
    });
    clickWhereShown(layer->body()->findChild<QPushButton*>(QStringLiteral("engravePrimary")));
    ASSERT_TRUE(waitUntil([&] { return engraving; }));
    check(QStringLiteral("engraving"));
    // The finished layer comes only after the whole job, so this wait has a limit of 60000 ms.
    ASSERT_TRUE(waitUntil(
        [&] { return dialogs()->topRoute()->findChild<EngraveFinishedLayer*>() != nullptr; }, 60000));
    check(QStringLiteral("finished"));
}

TEST_P(TextFit, EveryTextShowsWhole) {
    const bool english = QLatin1String(GetParam().language) == QLatin1String("en");
    // Language and country are stored before startApp, so the application finds them when it
    // starts.
    qvsPut(QStringLiteral("UserLocaleLanguage"), QString::fromLatin1(GetParam().language));
    qvsPut(QStringLiteral("UserLocaleCountry"), english ? QStringLiteral("US") : QStringLiteral("CN"));
    startApp(GetParam().window);
    checkShell();

    const QString picture = QStringLiteral(KX_TEST_DATA_DIR "/flow_badge.png");
    shellHost.albumPicker = [picture] { return picked(picture); };
    click(home()->albumTile());
    ASSERT_TRUE(waitUntil([&] { return designPage() != nullptr; }));
    KXCreationPage* page = designPage();
    ASSERT_TRUE(waitUntil([&] { return elements().elements().size() == 1u; }));
    tapScene(page, elements().elements().front()->elementsBounds()->center());
    ASSERT_TRUE(waitUntil([&] { return elements().selectedElementCount() == 1; }));
    // Waits for the property panel's full height as well as its icon, because buttons in a panel
    // that is still growing move away from the point to be clicked.
    ASSERT_TRUE(waitUntil([&] {
        return iconWithTooltip(TQModule::eraser()) != nullptr &&
               page->designLayout()->propertyLayout()->height() ==
                   CanvasDesignPropertyLayoutWidget::panelHeight;
    }));
    checkDesign(page);
    checkEngraving(page);
}

INSTANTIATE_TEST_SUITE_P(Screens, TextFit, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<FitCase>& info) {
                             // Gives readable names such as
                             // Screens/TextFit.EveryTextShowsWhole/small_zh in place of an index.
                             return std::string(info.param.name);
                         });

}  // namespace
}  // namespace kx::test
