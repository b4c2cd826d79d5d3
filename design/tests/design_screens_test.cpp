/*
 * Checks that the design frame and the text dialog are built from the real content panels. The
 * fixture switches the shared host to real screens, so the widgets looked up below are ones the
 * host or the frame created itself. One test lays out the whole frame around a selected rectangle
 * and then asks the host for property rows by kind. The other edits a text through the dialog and
 * follows the answer from the page's route back to the returned future.
 */
#include "design/content/design_screens.h"

#include "design/content/add_text_dialog.h"
#include "design/content/canvas_basics_edit_widget.h"
#include "design/content/canvas_design_basics_layout_widget.h"
#include "design/content/canvas_design_layer_widget.h"
#include "design/content/canvas_path_edit_widget.h"
#include "design/content/shape_property_widget.h"
#include "design/tests/content_test_support.h"
#include "design/workspace/canvas_design_layout_widget.h"
#include "design/workspace/canvas_trigger_widgets.h"
#include "ui_kit/dialog/dialog_host.h"
#include "ui_kit/dialog/dialog_page_route.h"

namespace kx {
namespace {

class DesignScreensTest : public test::ContentTest {
protected:
    void SetUp() override {
        ContentTest::SetUp();
        host.realScreens = true;
    }
};

TEST_F(DesignScreensTest, TheDesignFrameShowsTheContentPanels) {
    QWidget window;
    window.resize(1000, 700);
    auto* layout = new CanvasDesignLayoutWidget(product, host, &window);
    layout->resize(window.size());
    window.show();
    auto rect = addShape(ElementKind::rectangle);
    elements().resetSelectElement({rect});
    // Set after the rectangle is selected and before settle(), so the searches below run on a
    // frame that has taken in both changes.
    product.layoutControllerAs<CanvasDesignLayoutController>()->setIsShowLayerPanel(1);
    settle();
    // A picture is saved just when the variable names a folder; the checks that follow run either
    // way.
    if (const QString dir = qEnvironmentVariable("KX_SCREENSHOT_DIR"); !dir.isEmpty()) {
        QDir().mkpath(dir);
        EXPECT_TRUE(window.grab().save(dir + "/design_frame_en.png"));
    }
    auto* bar = layout->findChild<CanvasDesignBasicsLayoutWidget*>();
    ASSERT_TRUE(bar);
    EXPECT_TRUE(bar->findChild<CanvasSettingTriggerWidget*>());
    EXPECT_TRUE(layout->findChild<CanvasDesignLayerWidget*>());

    auto controller = product.layoutControllerAs<CanvasDesignLayoutController>();
    struct Case {
        PropertyRowKind kind;
        const char* type;
    } cases[] = {{PropertyRowKind::basics, "kx::CanvasBasicsEditWidget"},
                 {PropertyRowKind::path, "kx::CanvasPathEditWidget"},
                 {PropertyRowKind::text, "kx::CanvasTextEditWidget"},
                 {PropertyRowKind::shape, "kx::ShapePropertyWidget"},
                 {PropertyRowKind::group, "kx::CanvasGroupEditWidget"}};
    for (const Case& c : cases) {
        // The row is created without a parent, so the unique_ptr is its owner and frees it before
        // the next kind is tried.
        std::unique_ptr<QWidget> row(host.propertyRow(product, c.kind, nullptr));
        ASSERT_TRUE(row);
        // Comparing the class name as text lets the test name row classes whose headers it does
        // not include.
        EXPECT_STREQ(row->metaObject()->className(), c.type);
    }
}

TEST_F(DesignScreensTest, EditingATextAnswersTheDialogOrNothing) {
    QWidget window;
    window.resize(800, 600);
    window.show();
    // The dismissed dialog comes first, then the confirmed one, both on the same window.
    for (bool confirm : {false, true}) {
        auto answer = host.addTextDialog(&window, canvas(), QStringLiteral("Old"), ElementKind::text);
        DialogPageRoute* route = DialogHost::of(&window)->topRoute();
        ASSERT_TRUE(route);
        auto* dialog = qobject_cast<AddTextDialog*>(route->page());
        ASSERT_TRUE(dialog);
        if (confirm) {
            QTest::keyClicks(dialog->editor(), "x");
            QTest::mouseClick(dialog->confirmButton(), Qt::LeftButton);
        } else {
            route->maybePop();
        }
        ASSERT_TRUE(waitForFuture(answer));
        // The future finishes both ways; a popped page gives an empty optional, a confirmed one a
        // filled optional.
        ASSERT_EQ(answer.result().has_value(), confirm);
        if (confirm) {
            EXPECT_EQ(answer.result()->value("mtype").toInt(), ElementKind::text);
        }
        // Ends the way out, so that the next pass finds its own dialog as the top route and not
        // this one.
        route->finishTransition();
        settle();
    }
}

}  // namespace
}  // namespace kx
