#include <gtest/gtest.h>

#include "app/tests/gui_design_fixture.h"
#include "canvas/element/element_painter.h"
#include "design/content/add_text_dialog.h"
#include "design/controls/canvas_number_input_widget.h"
#include "design/layers/engrave_finished_layer.h"
#include "project/element/kx_element_ex.h"
#include "project/io/canvas_folder_project.h"
#include "test_support/wait_until.h"

namespace kx::test {
namespace {

// The keyboard on the design page as a desktop user drives it: Tab, Escape and the hot keys go
// to the focused widget of the window, never to a widget of the test's choosing.
class KeyboardFocus : public GuiDesignFixture {
protected:
    void startActive() {
        startApp();
        app->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(app.get(), kx::kWaitLimitMs));
    }

    void key(Qt::Key k, Qt::KeyboardModifiers modifiers = {}) {
        QTest::keyClick(app->windowHandle(), k, modifiers);
        settle();
    }

    QString focusName() const {
        QWidget* focus = app->focusWidget();
        return focus ? QString::fromLatin1(focus->metaObject()->className()) + QLatin1Char(' ') +
                           focus->objectName()
                     : QStringLiteral("nothing");
    }

    // The picture from the album on the design page, selected by a tap, with its property row.
    // Null on failure.
    KXCreationPage* openSelectedPicture() {
        KXCreationPage* page =
            GuiDesignFixture::openSelectedPicture(QStringLiteral(KX_TEST_DATA_DIR "/flow_badge.png"));
        if (!page || !waitUntil([&] { return propertyRowShows(page); })) return nullptr;
        return page;
    }

    static bool propertyRowShows(KXCreationPage* page) {
        return page->designLayout()->propertyLayout()->height() ==
               CanvasDesignPropertyLayoutWidget::panelHeight;
    }

    CanvasIconWidget* shownIcon(const QString& tooltip) const {
        for (CanvasIconWidget* icon : app->findChildren<CanvasIconWidget*>())
            if (icon->isVisible() && icon->toolTip() == tooltip) return icon;
        return nullptr;
    }

    // Esc closes the dialog on top; answers once its way out has played.
    bool escapeDialog() {
        key(Qt::Key_Escape);
        return waitUntil([&] { return !dialogs()->hasOpenDialog() && !dialogs()->isVisible(); });
    }

    void clickWhereShown(QWidget* widget) {
        ASSERT_TRUE(widget);
        GuiDesignFixture::clickWhereShown(widget);
    }

    static double left() { return elements().elements().front()->elementsBounds()->left(); }
};

TEST_F(KeyboardFocus, TabStaysInTheEngravingLayerAndEscapeLeavesIt) {
    startActive();
    KXCreationPage* page = openSelectedPictureOnSlowLink(QStringLiteral(KX_TEST_DATA_DIR "/flow_badge.png"));
    ASSERT_TRUE(page);
    EngraveingLayer* layer = openParameters(page);
    ASSERT_TRUE(layer);
    DialogPageRoute* route = topDialog();
    auto* speed = layer->findChild<CanvasNumberInputWidget*>(TQModule::speed());
    ASSERT_TRUE(speed);
    clickWhereShown(speed->editor());
    ASSERT_EQ(app->focusWidget(), speed->editor());

    // Both ways round the layer's fields, more steps than it has: never onto the page behind.
    for (Qt::Key k : {Qt::Key_Tab, Qt::Key_Backtab}) {
        for (int i = 1; i <= 12; ++i) {
            key(k);
            QWidget* focus = app->focusWidget();
            ASSERT_TRUE(focus && route->isAncestorOf(focus)) << (k == Qt::Key_Tab ? "Tab " : "Shift+Tab ")
                                                             << i << " reached " << focusName().toStdString();
        }
    }

    keep(app.get(), QStringLiteral("focus_engraving_layer_after_tabs"));
    // Round both ways, the focus is back in the speed field: Escape leaves the field, not the layer.
    speed = layer->findChild<CanvasNumberInputWidget*>(TQModule::speed());
    ASSERT_TRUE(speed);
    ASSERT_EQ(app->focusWidget(), speed->editor()) << focusName().toStdString();
    key(Qt::Key_Escape);
    ASSERT_EQ(topDialog(), route) << "the first Escape closed the layer";
    EXPECT_EQ(app->focusWidget(), route) << focusName().toStdString();
    ASSERT_TRUE(escapeDialog()) << "Escape went to " << focusName().toStdString();
    EXPECT_EQ(app->focusWidget(), page->canvasWidget()) << focusName().toStdString();
}

// The eraser and the crop screen, closed with Esc, and the connect screen, closed by its back
// arrow (it ignores Esc): the canvas has the keys again, so Ctrl+Z undoes at once instead of
// going to a number field of the property row.
TEST_F(KeyboardFocus, AfterADialogClosesCtrlZUndoesOnTheCanvas) {
    startActive();
    KXCreationPage* page = openSelectedPicture();
    ASSERT_TRUE(page);
    auto escape = [&] { key(Qt::Key_Escape); };
    auto backArrow = [&] {
        auto* connect = dialogs()->topRoute()->findChild<ConnectDevice*>();
        ASSERT_TRUE(connect);
        clickWhereShown(connect->findChild<ConfirmButton*>());
    };
    struct Case {
        const char* name;
        std::function<QWidget*()> button;
        std::function<void()> close;
    };
    const Case cases[] = {
        {"eraser", [&]() -> QWidget* { return shownIcon(TQModule::eraser()); }, escape},
        {"crop", [&]() -> QWidget* { return shownIcon(TQModule::crop()); }, escape},
        // Preview without an engraver offers the connect screen.
        {"connect", [&]() -> QWidget* { return page->previewButton(); }, backArrow},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // An undo may leave nothing selected; the picture's buttons need it selected.
        if (elements().selectedElementCount() == 0)
            tapScene(page, elements().elements().front()->elementsBounds()->center());
        ASSERT_TRUE(waitUntil([&] { return propertyRowShows(page); }));
        const double before = left();
        key(Qt::Key_Right);
        ASSERT_NE(left(), before) << "the arrow key did not move the selection";

        QWidget* button = c.button();
        ASSERT_TRUE(button);
        clickWhereShown(button);
        ASSERT_TRUE(waitForDialog());
        c.close();
        ASSERT_TRUE(waitUntil([&] { return !dialogs()->hasOpenDialog() && !dialogs()->isVisible(); }))
            << "focus on " << focusName().toStdString();
        EXPECT_EQ(app->focusWidget(), page->canvasWidget()) << focusName().toStdString();
        keep(app.get(), QStringLiteral("focus_after_") + QLatin1String(c.name));

        key(Qt::Key_Z, Qt::ControlModifier);
        EXPECT_DOUBLE_EQ(left(), before) << "Ctrl+Z went to " << focusName().toStdString();
    }
}

// The text button's dialog takes the keys as soon as it shows, without a click into its field.
TEST_F(KeyboardFocus, TheAddTextDialogTakesWhatIsTypedAtOnce) {
    startActive();
    click(home()->creationTile());
    ASSERT_TRUE(waitUntil([&] { return designPage() != nullptr; }));
    KXCreationPage* page = designPage();
    settle();
    auto* addText = page->designLayout()->basicsBar()->findChild<AddTextWidget*>();
    ASSERT_TRUE(addText);
    clickWhereShown(addText->button());
    ASSERT_TRUE(waitUntil([&] { return topDialogPage<AddTextDialog>() != nullptr; }));
    ASSERT_TRUE(waitUntil([&] { return !topDialog()->isTransitioning(); }));
    settle();
    auto* dialog = topDialogPage<AddTextDialog>();

    for (const char c : std::string("Kx 7")) {
        QTest::keyClick(app->windowHandle(), c);
        settle();
    }
    keep(app.get(), QStringLiteral("add_text_typed_at_once"));
    ASSERT_EQ(dialog->text(), QStringLiteral("Kx 7")) << "the keys went to " << focusName().toStdString();
    ASSERT_TRUE(dialog->confirmButton()->isEnabled());
    clickWhereShown(dialog->confirmButton());
    ASSERT_TRUE(waitUntil([&] { return elements().elements().size() == 1u; }));
    const ElementBean* bean = KXElementEx::elementBean(elements().elements().front().get());
    ASSERT_TRUE(bean);
    EXPECT_EQ(bean->text, QStringLiteral("Kx 7"));
}

// Keys typed while the text dialog is still on its way in are not lost, whether it opens from the
// Text button or for a text on the canvas: the field it focuses gets them all, in order.
TEST_F(KeyboardFocus, TheTextDialogKeepsWhatIsTypedWhileItOpens) {
    startActive();
    click(home()->creationTile());
    ASSERT_TRUE(waitUntil([&] { return designPage() != nullptr; }));
    KXCreationPage* page = designPage();
    settle();
    auto typeAtOnce = [&](const std::string& keys) {
        for (const char c : keys) QTest::keyClick(app->windowHandle(), c);
    };
    auto typedText = [&]() -> QString {
        if (!waitUntil([&] { return topDialog() && !topDialog()->isTransitioning(); })) return {};
        settle();
        auto* dialog = topDialogPage<AddTextDialog>();
        EXPECT_EQ(app->focusWidget(), dialog->editor()) << focusName().toStdString();
        return dialog->text();
    };

    // The click and the keys at once, with no pause for the dialog's way in.
    auto* addText = page->designLayout()->basicsBar()->findChild<AddTextWidget*>();
    ASSERT_TRUE(addText);
    const QPoint inWindow = addText->button()->mapTo(app.get(), addText->button()->rect().center());
    QWidget* target = app->childAt(inWindow);
    ASSERT_TRUE(target && (target == addText->button() || addText->button()->isAncestorOf(target)));
    QTest::mouseClick(target, Qt::LeftButton, {}, target->mapFrom(app.get(), inWindow));
    ASSERT_TRUE(topDialogPage<AddTextDialog>());
    typeAtOnce("abcdefghij");
    EXPECT_EQ(typedText(), QStringLiteral("abcdefghij")) << "focus on " << focusName().toStdString();
    keep(app.get(), QStringLiteral("text_typed_while_the_dialog_opened"));
    clickWhereShown(topDialogPage<AddTextDialog>()->confirmButton());
    ASSERT_TRUE(waitUntil([&] { return elements().elements().size() == 1u && !dialogs()->isVisible(); }));
    settle();

    // A double tap on the text opens it for editing; the keys follow at once.
    QWidget* canvas = page->canvasWidget();
    const QPoint at = product()
                          .canvasDelegate()
                          .canvasViewBox()
                          .toViewPoint(elements().elements().front()->elementsBounds()->center())
                          .toPoint();
    ASSERT_EQ(app->childAt(canvas->mapTo(app.get(), at)), canvas);
    // Two taps 80 ms apart by the events' own clocks, as a user's double click.
    QTest::lastMouseTimestamp += 1000;
    for (int tap = 0; tap < 2; ++tap) {
        for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
            const bool press = type == QEvent::MouseButtonPress;
            QMouseEvent event(type, QPointF(at), canvas->mapToGlobal(QPointF(at)), Qt::LeftButton,
                              press ? Qt::LeftButton : Qt::NoButton, {});
            event.setTimestamp(ulong(QTest::lastMouseTimestamp));
            QApplication::sendEvent(canvas, &event);
            QTest::lastMouseTimestamp += 40;
        }
    }
    ASSERT_TRUE(topDialogPage<AddTextDialog>());
    typeAtOnce("klm");
    EXPECT_EQ(typedText(), QStringLiteral("abcdefghijklm")) << "focus on " << focusName().toStdString();
}

// Escape in a property field takes back what was typed there and hands the keys to the canvas,
// so the field's focus loss changes nothing and the page stays; the next Escape leaves the page.
TEST_F(KeyboardFocus, EscapeInAPropertyFieldPutsItsTextBackAndTheNextEscapeLeaves) {
    startActive();
    click(home()->creationTile());
    ASSERT_TRUE(waitUntil([&] { return designPage() != nullptr; }));
    KXCreationPage* page = designPage();
    ASSERT_TRUE(waitForLoadingToEnd());
    settle();
    ASSERT_NO_FATAL_FAILURE(addRectangle(page));
    const ElementPtr rectangle = elements().elements().back();
    if (elements().selectedElementCount() != 1) {
        ASSERT_NO_FATAL_FAILURE(tapScene(page, rectangle->elementsBounds()->center()));
    }
    ASSERT_TRUE(waitUntil([&] { return elements().selectedElementCount() == 1 && propertyRowShows(page); }));
    settle();
    // The row is built anew on every change: the W field as shown now.
    auto widthField = [&]() -> CanvasNumberInputWidget* {
        for (auto* field : page->designLayout()->propertyLayout()->findChildren<CanvasNumberInputWidget*>())
            if (field->isVisible() && field->toolTip() == TQModule::width()) return field;
        return nullptr;
    };
    ASSERT_TRUE(widthField());
    const QString shown = widthField()->text();
    const double width = rectangle->elementsBounds()->width();

    clickWhereShown(widthField()->editor());
    ASSERT_EQ(app->focusWidget(), widthField()->editor()) << focusName().toStdString();
    key(Qt::Key_End);
    for (int i = 0; i < 6; ++i) key(Qt::Key_Backspace);
    for (const char c : std::string("33")) {
        QTest::keyClick(app->windowHandle(), c);
        settle();
    }
    ASSERT_EQ(widthField()->text(), QStringLiteral("33"));

    key(Qt::Key_Escape);
    EXPECT_DOUBLE_EQ(rectangle->elementsBounds()->width(), width);
    ASSERT_EQ(designPage(), page) << "the first Escape left the design page";
    EXPECT_EQ(app->focusWidget(), page->canvasWidget()) << focusName().toStdString();
    ASSERT_TRUE(widthField());
    EXPECT_EQ(widthField()->text(), shown);
    keep(app.get(), QStringLiteral("escape_in_a_property_field"));

    key(Qt::Key_Escape);
    EXPECT_TRUE(waitUntil([&] { return navigator()->depth() == 1 && home()->isVisible(); }));
    EXPECT_DOUBLE_EQ(rectangle->elementsBounds()->width(), width);
}

struct LayerEscapeCase {
    const char* name;
    const char* locale;
    // The drawing ungrouped, its strokes on the line layer; else the group on the fill layer.
    bool ungroup;
};

// The engraving layer's power and speed fields on the design page of a connected engraver.
class EngravingLayerEscape : public KeyboardFocus, public ::testing::WithParamInterface<LayerEscapeCase> {
protected:
    void SetUp() override {
        platformLocale = QLocale(QString::fromLatin1(GetParam().locale));
        KeyboardFocus::SetUp();
    }
};

// Escape in the power or speed field takes back what was typed there and leaves the field: the
// layer stays open, and the record, the saved project and the job keep the numbers the field had.
// A click elsewhere still applies what was typed.
TEST_P(EngravingLayerEscape, TakesBackWhatWasTypedAndTheJobBurnsAtTheNumbersKept) {
    startActive();
    ASSERT_NO_FATAL_FAILURE(connectThroughScreen());
    KXCreationPage* page =
        GuiDesignFixture::openSelectedPicture(QStringLiteral(KX_TEST_DATA_DIR "/flow_frame.svg"));
    ASSERT_TRUE(page);
    if (GetParam().ungroup) {
        CanvasDesignPropertyLayoutWidget* rows = page->designLayout()->propertyLayout();
        auto ungroup = [&]() -> CanvasIconWidget* {
            for (CanvasIconWidget* button : rows->findChildren<CanvasIconWidget*>())
                if (button->isVisible() && button->toolTip() == TQModule::ungroup()) return button;
            return nullptr;
        };
        ASSERT_TRUE(waitUntil([&] { return ungroup() && propertyRowShows(page); }));
        settle();
        clickWhereShown(ungroup());
        ASSERT_TRUE(waitUntil([&] { return elements().elements().size() == 2u; }));
        settle();
        key(Qt::Key_A, Qt::ControlModifier);
        ASSERT_TRUE(waitUntil([&] { return elements().selectedElementCount() == 2; }));
    }
    const QString layerId = QString::fromLatin1(GetParam().ungroup ? kLayerLine : kLayerFill);
    EngraveingLayer* layer = openParameters(page);
    ASSERT_TRUE(layer);
    DialogPageRoute* route = topDialog();
    auto recorded = [&] {
        return product().canvasProject().projectBean->getLaserOptions(layerId).value_or(LaserOptionsBean());
    };
    const qint64 speed = recorded().printDepth.value_or(-1);
    ASSERT_GT(speed, 0);
    ASSERT_TRUE(layerField(layer, TQModule::speed()));
    ASSERT_EQ(layerField(layer, TQModule::speed())->text(), QString::number(speed));

    // Typed into the power field and left by a click into the speed field: applied.
    ASSERT_NO_FATAL_FAILURE(typeIntoLayerField(layer, TQModule::power(), "55"));
    clickWhereShown(layerField(layer, TQModule::speed())->editor());
    ASSERT_TRUE(waitUntil([&] { return recorded().printPower == 55; })) << recorded().printPower.value_or(-1);
    settle();

    struct Typed {
        QString title;
        std::string text;
    };
    for (const Typed& typed : {Typed{TQModule::speed(), "33"}, Typed{TQModule::power(), "77"}}) {
        SCOPED_TRACE(typed.title.toStdString());
        const QString shown = layerField(layer, typed.title)->text();
        ASSERT_NO_FATAL_FAILURE(typeIntoLayerField(layer, typed.title, typed.text));
        key(Qt::Key_Escape);
        ASSERT_EQ(topDialog(), route) << "the Escape closed the layer";
        EXPECT_FALSE(route->isCompleted());
        EXPECT_EQ(app->focusWidget(), route) << focusName().toStdString();
        ASSERT_TRUE(layerField(layer, typed.title));
        EXPECT_EQ(layerField(layer, typed.title)->text(), shown);
        EXPECT_EQ(recorded().printPower, 55);
        EXPECT_EQ(recorded().printDepth, speed);
    }
    keep(app.get(), QStringLiteral("escape_in_the_engraving_layer_") + QLatin1String(GetParam().name));

    product().canvasProject().waitForSaves();
    const auto saved = CanvasFolderProject::readProjectFolder(CanvasFolderProject::defaultProjectPath());
    ASSERT_TRUE(saved);
    const LaserOptionsBean stored = saved->bean.getLaserOptions(layerId).value_or(LaserOptionsBean());
    EXPECT_EQ(stored.printPower, 55);
    EXPECT_EQ(stored.printDepth, speed);

    const QString jobFile = layer->machine().jobFilePath();
    ASSERT_NO_FATAL_FAILURE(pressStart(layer));
    ASSERT_TRUE(waitUntil([&] { return topDialogPage<EngraveFinishedLayer>() != nullptr; }, 60000))
        << int(phase());
    const JobBurn burn = jobBurn(jobFile);
    EXPECT_EQ(burn.highestPower, 550);
    EXPECT_EQ(burn.feedRates, std::set<int>{int(speed) * 60});
}

INSTANTIATE_TEST_SUITE_P(Layers, EngravingLayerEscape,
                         ::testing::Values(LayerEscapeCase{"line", "zh_CN", true},
                                           LayerEscapeCase{"fill", "en_US", false}),
                         [](const ::testing::TestParamInfo<LayerEscapeCase>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(KeyboardFocus, DesignPageOpensAgainWithNothingSelected) {
    startActive();
    KXCreationPage* page = openSelectedPicture();
    ASSERT_TRUE(page);
    const QPointF middle = elements().elements().front()->elementsBounds()->center();

    // Left with the picture selected, by Esc, the page's back.
    key(Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return navigator()->depth() == 1; }));
    click(home()->creationTile());
    ASSERT_TRUE(waitUntil([&] { return designPage() != nullptr; }));
    page = designPage();
    settle();
    EXPECT_EQ(elements().selectedElementCount(), 0);
    EXPECT_FALSE(propertyRowShows(page));
    keep(app.get(), QStringLiteral("design_page_opened_again"));

    // A tap on the picture selects it, with its row.
    tapScene(page, middle);
    EXPECT_TRUE(waitUntil([&] { return elements().selectedElementCount() == 1 && propertyRowShows(page); }));
}

}  // namespace
}  // namespace kx::test
