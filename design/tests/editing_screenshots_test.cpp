/*
 * Renders the editing dialogs and the picture property row into image files, once for each
 * language. A round builds its own product, layout controller and window, puts a text and an oval
 * on the canvas, and selects what the next dialogs work on. A helper then opens a dialog, waits
 * for it to settle, saves the window and closes the dialog before the next one. The property row
 * is built and grabbed separately, without a dialog.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QVBoxLayout>

#include "design/editing/arrangement_dialogs.h"
#include "design/editing/canvas_picture_edit_widget.h"
#include "design/editing/image_cropper_screen.h"
#include "design/editing/image_edit_eraser_screen.h"
#include "design/editing/image_filter_adjustment_widget.h"
#include "design/editing/merge_dialog.h"
#include "design/editing/text_property_dialogs.h"
#include "design/tests/editing_test_support.h"
#include "design/tests/fake_design_dialogs.h"
#include "design/workspace/canvas_design_layout_controller.h"
#include "foundation/store/qvs_ex.h"
#include "foundation/tests/http_test_server.h"
#include "foundation/util/image_ex.h"
#include "project/element/kx_image_element.h"
#include "project/product/kx_product.h"
#include "test_support/wait_until.h"
#include "ui_kit/dialog/dialog_host.h"
#include "ui_kit/dialog/dialog_mixin.h"
#include "ui_kit/dialog/dialog_page_route.h"
#include "ui_kit/dialog/show_widget_dialog.h"
#include "ui_kit/l10n/app_locale.h"
#include "ui_kit/l10n/tq_module.h"

namespace kx {
namespace {

// Renders the editing screens in Chinese and English into KX_SHOTS_DIR for a person to look at;
// skipped unless that folder is given.
TEST(EditingScreenshots, RenderEveryScreenInBothLanguages) {
    const QString folder = qEnvironmentVariable("KX_SHOTS_DIR");
    if (folder.isEmpty()) GTEST_SKIP() << "set KX_SHOTS_DIR to render the screens";
    QDir().mkpath(folder);
    initQvs();
    // Points the font service at a port of this machine where nothing listens, so missing fonts
    // fail at once and the pictures do not depend on a network.
    qvsPut(QString::fromLatin1("fontServiceUrl"),
           QStringLiteral("http://127.0.0.1:%1").arg(test::HttpTestServer::closedPort()));

    for (const char* language : {"zh_CN", "en_US"}) {
        // Has to come before the widgets of this round are built, since they take their texts from
        // the loaded language.
        TQModule::load(AppLocale::parse(QString::fromLatin1(language)));
        // The first two letters mark the language: zh_CN gives _zh.png, so the fonts dialog is
        // saved as text_fonts_zh.png.
        const QString suffix =
            QLatin1Char('_') + QString::fromLatin1(language).left(2) + QStringLiteral(".png");
        test::FakeDesignDialogs dialogs;
        KXProduct product;
        // Kept in a variable as well as handed to the product, because the filter panel is
        // switched through it further down.
        auto controller = std::make_shared<CanvasDesignLayoutController>(product.canvasDelegate(), dialogs);
        product.setLayoutController(controller);
        auto& manager = product.canvasDelegate().canvasElementManager();
        auto text = test::textElement(QStringLiteral("Kestrix"), 10, 10);
        auto circle = test::shapeElement(ElementKind::oval, 40, 10, 20, 20);
        manager.addElementList({text, circle});

        QWidget window;
        window.resize(1280, 800);
        window.setAutoFillBackground(true);
        window.show();
        // Grabbing starts only once the window is really on screen.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, kx::kWaitLimitMs));
        // Takes one picture of the window with a dialog open and leaves it without one. The dialog
        // is opened by a callback, so the same steps serve the different ways of opening.
        const auto shoot = [&](const QString& name, const std::function<void()>& open) {
            open();
            QTest::qWait(400);  // let the sheet's way in finish
            window.grab().save(QDir(folder).filePath(name + suffix));
            // Closes routes until none is on top, so a dialog that opened another is cleared as
            // well. Completing a route starts its way out and finishTransition() ends it; the
            // short wait lets the events that follow run before the next look.
            while (DialogPageRoute* route = DialogHost::of(&window)->topRoute()) {
                route->complete();
                route->finishTransition();
                QTest::qWait(50);
            }
        };
        // The text dialogs work on the selected text, so it is selected alone before they open.
        manager.resetSelectElement({text});
        shoot(QStringLiteral("text_fonts"),
              [&] { TextFontsDialog::open(&window, product.canvasDelegate()); });
        shoot(QStringLiteral("text_style"),
              [&] { TextStyleDialog::open(&window, product.canvasDelegate()); });
        shoot(QStringLiteral("text_align"),
              [&] { TextAlignDialog::open(&window, product.canvasDelegate()); });
        shoot(QStringLiteral("text_curvature"),
              [&] { TextCurvatureDialog::open(&window, product.canvasDelegate()); });
        // Aligning, arranging, spacing and merging concern several elements, so both are selected
        // from here on.
        manager.resetSelectElement({text, circle});
        shoot(QStringLiteral("align"), [&] { AlignDialog::open(&window, product.canvasDelegate()); });
        shoot(QStringLiteral("arrange"), [&] { ArrangeDialog::open(&window, product.canvasDelegate()); });
        shoot(QStringLiteral("average"), [&] { AverageDialog::open(&window, product.canvasDelegate()); });
        shoot(QStringLiteral("merge"), [&] { MergeDialog::open(&window, product); });

        // One plain picture serves the cropper, the eraser and the image element further down.
        QImage source(320, 200, QImage::Format_RGBA8888);
        source.fill(QColor(90, 140, 200));
        shoot(QStringLiteral("cropper"), [&] {
            DialogExtension::showWidgetDialog(
                &window, new ImageCropperScreen(*ImageEx::toBytes(source), [](const QImage&) {}));
        });
        shoot(QStringLiteral("eraser"), [&] {
            DialogExtension::showWidgetDialog(&window,
                                              new ImageEditEraserScreen(source, [](const QImage&) {}));
        });

        // The picture row with the grey panel above it, as the property bar shows them.
        ElementBean bean;
        bean.mtype = ElementKind::bitmap;
        auto image = std::make_shared<KXImageElement>();
        // The picture is set before the record is read, as the record holds no picture of its own.
        image->originalImage = source;
        image->initElementFromBean(bean);
        manager.addElement(image);
        // The row and the panel are built for the selected element, so the image has to replace
        // the earlier selection.
        manager.resetSelectElement({image});
        for (int filter : {3, 4, 8}) {
            // Chosen before the panel is created, so that it is built for this filter.
            controller->setIsShowImageFilter(filter);
            // Adding the panel and the row to its layout makes them children of this widget, so
            // they are destroyed with it at the end of the pass.
            QWidget bar;
            auto* column = new QVBoxLayout(&bar);
            auto* panel = new ImageFilterAdjustmentWidget(product);
            // Filter 4 gets a panel 40 pixels high, the other two get 104.
            panel->setFixedSize(500, filter == 4 ? 40 : 104);
            column->addWidget(panel);
            column->addWidget(new CanvasPictureEditWidget(product));
            bar.resize(700, 200);
            bar.show();
            QTest::qWait(100);
            // Grabs the bar itself and not the window, under names such as picture_panel_3_zh.png.
            bar.grab().save(QDir(folder).filePath(QStringLiteral("picture_panel_%1").arg(filter) + suffix));
        }
        // Resets the filter choice after the last panel, before the round's product goes away.
        controller->setIsShowImageFilter(0);
    }
}

}  // namespace
}  // namespace kx
