#include <QLabel>

#include "app/tests/gui_design_fixture.h"
#include "design/content/add_text_dialog.h"
#include "test_support/screenshot.h"
#include "ui_kit/dialog/dialog_mixin.h"
#include "ui_kit/dialog/normal_dialog.h"

namespace kx::test {
namespace {

// Panels drawn partly see-through over a blur of what lies behind them, read from the pixels of
// the window as it is drawn.
class SeeThrough : public GuiDesignFixture {
protected:
    QImage shot() const { return app->grab().toImage().convertToFormat(QImage::Format_RGB32); }
};

TEST_F(SeeThrough, TheExitQuestionShowsTheTileAndThePageBehindIt) {
    startApp({1280, 800});
    const QImage home = shot();
    pressBack();
    DialogPageRoute* question = waitForDialog();
    ASSERT_TRUE(question);
    question->finishTransition();
    settle();
    auto* dialog = question->findChild<IosNormalDialog*>();
    auto* panel = question->findChild<DialogPanel*>();
    ASSERT_TRUE(dialog && panel);
    const QImage asked = keep(app.get(), QStringLiteral("exit_question"));
    const QRect box(panel->mapTo(app.get(), QPoint(0, 0)), panel->size());

    // Left of the centred title the panel lies over a home tile; left of the cancel text, over
    // the bare page below the tiles. Both are blank parts of the panel.
    const QPoint overTile(box.left() + 20, box.top() + 20);
    const QWidget* cancel = dialog->cancelButton();
    const QPoint overPage(box.left() + 20, cancel->mapTo(app.get(), cancel->rect().center()).y());
    ASSERT_TRUE(box.contains(overTile) && box.contains(overPage));
    const QColor tile = home.pixelColor(overTile), page = home.pixelColor(overPage);
    ASSERT_GT(tile.red() + tile.green() - 2 * tile.blue(), 80) << "a yellow tile lies there";
    ASSERT_LT(page.red() + page.green() - 2 * page.blue(), 20) << "the white page lies there";

    const QColor a = asked.pixelColor(overTile), b = asked.pixelColor(overPage);
    // 15 % of the darkened yellow against 15 % of the darkened white: the blue parts differ by
    // about 6; one flat colour answers both with the same.
    EXPECT_GE(b.blue() - a.blue(), 4)
        << "over the tile " << a.name().toStdString() << ", over the page " << b.name().toStdString();
}

TEST_F(SeeThrough, TheFontListBlursTheCanvasAndLabelsBehindIt) {
    startApp({1280, 800});
    click(home()->creationTile());
    ASSERT_TRUE(waitUntil([&] { return designPage() != nullptr; }));
    KXCreationPage* page = designPage();
    CanvasDesignLayoutWidget* layout = page->designLayout();
    auto* addText = layout->basicsBar()->findChild<AddTextWidget*>();
    ASSERT_TRUE(addText);
    clickWhereShown(addText->button());
    ASSERT_TRUE(waitUntil([&] { return topDialogPage<AddTextDialog>() != nullptr; }));
    topDialog()->finishTransition();
    auto* textDialog = topDialogPage<AddTextDialog>();
    QTest::keyClicks(textDialog->editor(), QStringLiteral("Kx"));
    clickWhereShown(textDialog->confirmButton());
    ASSERT_TRUE(waitUntil([&] { return !dialogs()->hasOpenDialog() && !dialogs()->isVisible(); }));
    auto fontButton = [&]() -> CanvasIconWidget* {
        for (auto* button : layout->findChildren<CanvasIconWidget*>())
            if (button->isVisible() && button->toolTip() == TQModule::font()) return button;
        return nullptr;
    };
    ASSERT_TRUE(waitUntil([&] {
        return fontButton() &&
               layout->propertyLayout()->height() == CanvasDesignPropertyLayoutWidget::panelHeight;
    }));
    settle();
    const QImage before = shot();
    clickWhereShown(fontButton());
    ASSERT_TRUE(waitUntil([&] { return topDialog() != nullptr; }));
    topDialog()->finishTransition();
    settle();
    auto* sheet = topDialog()->findChild<DialogPanel*>();
    ASSERT_TRUE(sheet);
    const QImage shown = keep(app.get(), QStringLiteral("font_list"));
    const QRect box(sheet->mapTo(app.get(), QPoint(0, 0)), sheet->size());

    // The captions of the basics bar lie under the list, between the rows' sample words and
    // their centred names, where the sheet itself draws nothing.
    int measured = 0;
    for (QLabel* caption : layout->basicsBar()->findChildren<QLabel*>()) {
        if (!caption->isVisible() || caption->text().isEmpty()) continue;
        const QRect at(caption->mapTo(app.get(), QPoint(0, 0)), caption->size());
        if (!box.contains(at) || at.left() < 120 || at.right() > 400) continue;
        const int y = at.center().y();
        SCOPED_TRACE(caption->text().toStdString());
        ASSERT_GT(roughness(before, y, at.left(), at.right()), 100) << "the caption is sharp on the page";
        EXPECT_LE(roughness(shown, y, at.left(), at.right()), 6) << "and blurred under the list";
        ++measured;
    }
    EXPECT_GE(measured, 2);
}

}  // namespace
}  // namespace kx::test
