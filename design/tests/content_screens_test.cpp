/*
 * Draws the content panels, the add-text dialog and the setting sheet in Chinese and English and
 * checks that each yields a picture. For each language the strings are loaded first and the
 * widgets built afterwards, each in a window of its own. The panels run on a faked host with a
 * rectangle and a text on the canvas, while the setting sheet needs a product connected to a
 * simulated device.
 */
#include <QDir>
#include <QVBoxLayout>

#include "design/content/add_text_dialog.h"
#include "design/content/canvas_basics_edit_widget.h"
#include "design/content/canvas_design_basics_layout_widget.h"
#include "design/content/canvas_design_layer_widget.h"
#include "design/content/canvas_path_edit_widget.h"
#include "design/content/canvas_text_edit_widget.h"
#include "design/content/layer_pages.h"
#include "design/content/setting_dialog.h"
#include "design/controls/canvas_icon_widget.h"
#include "design/tests/content_test_support.h"
#include "device/tests/sim_fixture.h"
#include "foundation/store/qvs_ex.h"
#include "ui_kit/dialog/dialog_page_route.h"

namespace kx {
namespace {

// Renders the content panels in both languages. With KX_SCREENSHOT_DIR set the pictures are kept
// there for a person to look at; without it the test only checks that each one draws.
void keep(QWidget* widget, const QString& name) {
    // Runs pending layout and show events first, so that the picture has the widgets in their
    // final places.
    QCoreApplication::processEvents();
    const QPixmap shot = widget->grab();
    // Ends only this helper; the calling test goes on to its next picture.
    ASSERT_FALSE(shot.isNull()) << name.toStdString();
    const QString dir = qEnvironmentVariable("KX_SCREENSHOT_DIR");
    if (dir.isEmpty()) return;
    QDir().mkpath(dir);
    EXPECT_TRUE(shot.save(dir + "/" + name + ".png"));
}

// The caller owns the window, and the widgets put into it are deleted with it. It is already
// visible when it is returned, so a child added without a layout needs a show() of its own.
std::unique_ptr<QWidget> page(QSize size) {
    auto window = std::make_unique<QWidget>();
    window->resize(size);
    window->setAutoFillBackground(true);
    QPalette palette = window->palette();
    palette.setColor(QPalette::Window, QColor(0xFFF0F0F0u));
    window->setPalette(palette);
    window->show();
    return window;
}

class ContentScreens : public test::ContentTest {
protected:
    // Clears the lookup before loading, so no text of the previous language remains. The first two
    // letters, "zh" or "en", become the suffix of the picture names.
    void load(const char* locale) {
        IntlLookup::resetForTesting();
        TQModule::load(AppLocale::parse(QString::fromLatin1(locale)));
        lang = QString::fromLatin1(locale).left(2);
    }
    QString lang;
};

TEST_F(ContentScreens, PanelsAndAddTextDialogInBothLanguages) {
    // The labels are looked up when the bar asks for its buttons, not here, so they follow the
    // language loaded at that time.
    host.chromeTriggerViews = [](KXProduct&) {
        return QList<QWidget*>{
            canvasIconButton("assets/svg/canvas_basics_edit.svg", TQModule::edit(), {}),
            canvasIconButton("assets/svg/canvas_basics_layer.svg", TQModule::layer(), {}),
            canvasIconButton("assets/svg/canvas_basics_setting.svg", TQModule::setting(), {})};
    };
    auto rect = addShape(ElementKind::rectangle);
    auto text = addText("Kestrix");
    elements().resetSelectElement({rect});
    // Gives the dialog a history to show, with one short entry and one long one.
    qvsPutList(AddTextDialog::kHistoryKey, "Hello");
    qvsPutList(AddTextDialog::kHistoryKey, "https://example.com/a-rather-long-address");
    controller->setIsShowLayerPanel(1);
    for (const char* locale : {"zh_CN", "en_US"}) {
        load(locale);
        {
            // Each block destroys its window at the end, before the next one is built.
            auto window = page({900, 65});
            auto* bar = new CanvasDesignBasicsLayoutWidget(product, host, host, window.get());
            bar->resize(window->size());
            bar->show();
            keep(window.get(), "basics_bar_" + lang);
        }
        {
            auto window = page({1000, 70});
            auto* column = new QVBoxLayout(window.get());
            column->addWidget(new CanvasPathEditWidget(*controller));
            column->addWidget(new CanvasBasicsEditWidget(*controller));
            // Two property rows are stacked here, so the window gets twice its starting height.
            window->resize(1000, 140);
            keep(window.get(), "property_row_path_" + lang);
        }
        {
            // The text row needs a text as the selection. The rectangle is selected again at the
            // end of the block, because the next language starts with the path row.
            elements().resetSelectElement({text});
            auto window = page({1100, 70});
            auto* row = new CanvasTextEditWidget(*controller, window.get());
            row->resize(window->size());
            row->show();
            keep(window.get(), "property_row_text_" + lang);
            elements().resetSelectElement({rect});
        }
        {
            auto window = page({380, 520});
            auto* panel = new CanvasDesignLayerWidget(product, host, window.get());
            panel->resize(window->size());
            panel->show();
            panel->refresh();
            keep(window.get(), "layer_panel_" + lang);
        }
        {
            auto window = page({900, 600});
            DialogPageRoute* route =
                AddTextDialog::show(window.get(), canvas(), std::nullopt, std::nullopt, {});
            // Jumps to the end of the opening transition, so the dialog is not caught half shown.
            route->finishTransition();
            keep(window.get(), "add_text_dialog_" + lang);
            // Closes the dialog while the window it was shown in still exists.
            route->complete();
        }
    }
}

// Does not build on the content fixture, so its test opens and closes the store and resets the
// texts itself.
class SettingScreens : public SimFixture {};

TEST_F(SettingScreens, SettingSheetWithAnEngraverInBothLanguages) {
    test::ensureApp();
    QvsBox::instance().open(dir.path());
    // A fatal failure inside connectSim() would end only that function; the macro ends this test
    // too.
    ASSERT_NO_FATAL_FAILURE(connectSim());
    KXProduct product;
    // The product gets a plain pointer and the fixture keeps the model. As a local of the test,
    // the product is gone before the fixture's members are.
    product.setDeviceModel(model.get());
    for (const char* locale : {"zh_CN", "en_US"}) {
        IntlLookup::resetForTesting();
        TQModule::load(AppLocale::parse(QString::fromLatin1(locale)));
        auto window = page({900, 600});
        DialogPageRoute* route = SettingDialog::show(window.get(), product);
        route->finishTransition();
        keep(window.get(), "setting_dialog_" + QString::fromLatin1(locale).left(2));
        route->complete();
    }
    IntlLookup::resetForTesting();
    QvsBox::instance().close();
}

}  // namespace
}  // namespace kx
