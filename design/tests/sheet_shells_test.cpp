/*
 * Checks how the design page's bottom sheets appear: their transition, opacity, corner radius,
 * drag handle and position at the window's lower edge. The first test walks a table of callables,
 * showing a sheet, finishing its transition, inspecting its panel and closing it before the next
 * one. The second stops one sheet halfway in and compares its pixels with those of the finished
 * sheet. Both rely on the fixture's selected elements and on its white 800 by 600 window.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QVariantAnimation>
#include <functional>

#include "design/content/add_text_dialog.h"
#include "design/content/setting_dialog.h"
#include "design/editing/arrangement_dialogs.h"
#include "design/editing/font_family_loader.h"
#include "design/editing/merge_dialog.h"
#include "design/editing/text_property_dialogs.h"
#include "design/tests/editing_test_support.h"
#include "foundation/store/qvs_ex.h"
#include "foundation/tests/http_test_server.h"
#include "project/product/kx_product.h"
#include "ui_kit/dialog/dialog_buttons.h"
#include "ui_kit/dialog/dialog_mixin.h"
#include "ui_kit/dialog/dialog_page_route.h"
#include "ui_kit/dialog/show_widget_dialog.h"

namespace kx {
namespace {

// The bottom sheets of the design page, each shown as its caller shows it.
class SheetShellsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The fonts sheet fetches what is not installed; here it reaches a port that refuses.
        initQvs();
        // Stored before any sheet is built, and after initQvs(), which prepares the store this
        // writes to.
        qvsPut(QString::fromLatin1(FontFamilyLoader::kFontServiceUrl),
               QStringLiteral("http://127.0.0.1:%1").arg(test::HttpTestServer::closedPort()));
        auto text = test::textElement(QStringLiteral("Kestrix"), 10, 10);
        auto square = test::shapeElement(ElementKind::rectangle, 40, 40, 10, 10);
        manager().addElementList({text, square});
        // With a text and a shape both selected, the arrangement sheets have two elements to work
        // on and the text sheets have a text.
        manager().resetSelectElement({text, square});
        window = std::make_unique<QWidget>();
        window->resize(800, 600);
        // A fixed background keeps the pixel checks independent of the platform's palette.
        window->setAutoFillBackground(true);
        QPalette pal = window->palette();
        pal.setColor(QPalette::Window, Qt::white);
        window->setPalette(pal);
        window->show();
    }

    CanvasElementManager& manager() { return product.canvasDelegate().canvasElementManager(); }
    // The sheet's own panel, the outermost one.
    static DialogPanel* sheetPanel(DialogPageRoute* route) {
        // Searches below the page and gives null if there is no panel, so callers assert the
        // result before using it.
        return route->page()->findChild<DialogPanel*>();
    }

    KXProduct product;
    std::unique_ptr<QWidget> window;
};

TEST_F(SheetShellsTest, EachSheetComesInAndLooksAsItsCallerChose) {
    CanvasDelegate& canvas = product.canvasDelegate();
    QWidget* context = window.get();
    // Puts off building the widget until the row's turn comes, so unshown sheets do not pile up.
    // The returned callable outlives this call, which is why context and build are captured by
    // value.
    const auto shown = [context](std::function<QWidget*()> build) {
        return [context, build] { return DialogExtension::showWidgetDialog(context, build()); };
    };
    const auto fade = TranslationType::translationFade;
    // What a caller should get from its sheet. The settings and add text sheets have their own
    // show() and do not go through the helper above; add text is the one row with rounded corners
    // and a handle.
    struct Case {
        const char* name;
        std::function<DialogPageRoute*()> show;
        TranslationType type;
        double opacity;
        int radius;
        bool handle;
    } cases[] = {
        {"align", shown([&] { return AlignDialog::build(canvas); }), TranslationType::translation, 1.0, 0,
         false},
        {"arrange", shown([&] { return ArrangeDialog::build(canvas); }), TranslationType::translation, 1.0, 0,
         false},
        {"average", shown([&] { return AverageDialog::build(canvas); }), TranslationType::translation, 1.0, 0,
         false},
        {"merge", shown([&] { return MergeDialog::build(product); }), TranslationType::translation, 1.0, 0,
         false},
        {"fonts", shown([&] { return TextFontsDialog::build(canvas); }), fade, 0.8, 0, false},
        {"text style", shown([&] { return TextStyleDialog::build(canvas); }), fade, 0.8, 0, false},
        {"text alignment", shown([&] { return TextAlignDialog::build(canvas); }), fade, 1.0, 0, false},
        {"curvature", shown([&] { return TextCurvatureDialog::build(canvas); }), fade, 1.0, 0, false},
        {"settings", [&] { return SettingDialog::show(context, product); }, fade, 1.0, 0, false},
        {"add text", [&] { return AddTextDialog::show(context, canvas, std::nullopt, std::nullopt, {}); },
         fade, 1.0, 12, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DialogPageRoute* route = c.show();
        ASSERT_TRUE(route);
        EXPECT_EQ(route->translationType(), c.type);
        // The position checked below is the resting one, so the slide has to be over first.
        route->finishTransition();
        DialogPanel* panel = sheetPanel(route);
        ASSERT_TRUE(panel);
        EXPECT_DOUBLE_EQ(panel->opacity(), c.opacity);
        EXPECT_EQ(panel->radius(), c.radius);
        QWidget* handle = route->page()->findChild<QWidget*>(QStringLiteral("dragHandle"));
        // A handle that is absent and one that is hidden both count as none. isVisible() also
        // needs the window itself to be shown.
        EXPECT_EQ(handle && handle->isVisible(), c.handle);
        // The y just below the panel's last row must equal the window's height: no gap beneath the
        // panel and no part of it cut off.
        EXPECT_EQ(panel->mapTo(window.get(), QPoint(0, panel->height())).y(), window->height());
        // Closes the sheet and runs out its closing transition, so the next row starts with this
        // one gone.
        route->complete();
        route->finishTransition();
    }
}

// Drops the alpha byte, so colours are compared by red, green and blue alone.
QRgb at(const QImage& image, int x, int y) {
    return image.pixel(x, y) & 0xFFFFFF;
}

// The first row from the top in the column that shows the sheet's panel colour exactly.
int firstPanelRow(const QImage& image, int x) {
    for (int y = 0; y < image.height(); ++y)
        if (at(image, x, y) == (KitColors::panel.rgb() & 0xFFFFFF)) return y;
    // No row matched. The value fails the checks that use it, since it is neither a panel's top
    // nor below one.
    return -1;
}

TEST_F(SheetShellsTest, AnArrangementSheetSlidesUpWithoutFading) {
    DialogPageRoute* route = AlignDialog::open(window.get(), product.canvasDelegate());
    ASSERT_TRUE(route);
    auto* transition = route->findChild<QVariantAnimation*>();
    ASSERT_TRUE(transition);
    ASSERT_TRUE(route->isTransitioning());
    // Held halfway in.
    transition->pause();
    // Being paused, the animation cannot move on between this line and the grab, however slow the
    // machine is.
    transition->setCurrentTime(transition->duration() / 2);
    const QImage halfway = window->grab().toImage().convertToFormat(QImage::Format_RGB32);
    transition->resume();
    route->finishTransition();
    const QImage arrived = window->grab().toImage().convertToFormat(QImage::Format_RGB32);
    // The two pictures are written only when this variable names a directory; the checks do not
    // depend on them.
    const QString dir = qEnvironmentVariable("KX_SCREENSHOT_DIR");
    if (!dir.isEmpty()) {
        QDir().mkpath(dir);
        halfway.save(dir + "/sheet_align_halfway.png");
        arrived.save(dir + "/sheet_align_arrived.png");
    }

    DialogPanel* panel = sheetPanel(route);
    ASSERT_TRUE(panel);
    const int x = panel->mapTo(window.get(), panel->rect().center()).x();
    const int top = panel->mapTo(window.get(), QPoint(0, 0)).y();
    // Ties the pixels to the geometry: the first row in the panel's colour is the panel's own top
    // row.
    EXPECT_EQ(firstPanelRow(arrived, x), top);
    // Halfway the panel is lower down, in its full colour: it moves and does not fade.
    const int halfwayTop = firstPanelRow(halfway, x);
    // For a panel 200 high that rests at 400, the halfway top must lie below 450 and above the
    // window's edge at 600. A quarter of the height, not half, leaves room for an easing curve.
    EXPECT_GT(halfwayTop, top + panel->height() / 4);
    EXPECT_LT(halfwayTop, window->height());
    EXPECT_NE(at(halfway, x, top + 2), KitColors::panel.rgb() & 0xFFFFFF);
}

}  // namespace
}  // namespace kx
