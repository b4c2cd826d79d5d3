#include <QThreadPool>

#include "app/tests/gui_design_fixture.h"
#include "canvas/core/canvas_delegate.h"
#include "canvas/manager/canvas_element_manager.h"
#include "design/workspace/kx_creation_page.h"
#include "project/element/kx_text_element.h"
#include "project/io/canvas_folder_project.h"
#include "project/product/kx_product.h"
#include "ui_kit/l10n/tq_module.h"

namespace kx::test {
namespace {

class GuiRestoredText : public GuiDesignFixture {
protected:
    static KXTextElement* onlyText() {
        const auto all = elements().allSingleElements();
        return all.size() == 1 ? dynamic_cast<KXTextElement*>(all.front().get()) : nullptr;
    }

    // A project holding one text, stored as an earlier run of the program left it.
    static bool storeProjectWithText() {
        ElementBean record;
        record.mtype = ElementKind::text;
        record.text = QStringLiteral("Kestrix");
        record.fontSize = 8;
        record.left = 20;
        record.top = 20;
        auto text = std::make_shared<KXTextElement>();
        text->initElementFromBean(record);
        text->parseDataFromBean({.parseOriginData = true});
        CanvasDelegate delegate;
        delegate.canvasElementManager().resetElementList({text});
        CanvasFolderProject writer;
        return writer.saveProject(delegate).has_value();
    }
};

// The stored text restored through the restore question, then left alone until the pool's threads
// have ended, is still drawn when the user selects it and clicks it away. A layout made while the
// project was read on the pool would crash that paint.
TEST_F(GuiRestoredText, ARestoredTextIsDrawnAfterThePoolThreadsEnd) {
    ASSERT_TRUE(storeProjectWithText());
    startApp();
    ASSERT_NO_FATAL_FAILURE(restoreFromCreation());
    ASSERT_TRUE(waitUntil([&] { return onlyText() != nullptr; }));
    ASSERT_TRUE(waitUntil([&] { return !dialogs()->hasOpenDialog() && !dialogs()->isVisible(); }));
    KXCreationPage* page = designPage();
    ASSERT_TRUE(page);
    settle();

    // What the minutes of waiting do: the pool's idle threads end, their font caches with them.
    QThreadPool::globalInstance()->waitForDone();

    const QRectF bounds = *elements().elements().front()->elementsBounds();
    tapScene(page, bounds.center());
    ASSERT_TRUE(waitUntil([&] { return elements().selectedElementCount() == 1; }));
    page->canvasWidget()->repaint();

    tapScene(page, bounds.bottomRight() + QPointF(bounds.width(), bounds.height()));
    ASSERT_TRUE(waitUntil([&] { return elements().selectedElementCount() == 0; }));
    const QImage shown = page->canvasWidget()->grab().toImage();
    EXPECT_FALSE(shown.isNull());
    EXPECT_FALSE(onlyText()->isLayoutDeferred());
}

}  // namespace
}  // namespace kx::test
