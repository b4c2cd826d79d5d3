/*
 * Checks the sheets that edit a text's style, alignment, font and curvature: a choice must write
 * its own field of the selected text's record and add one undo step. SetUp selects a text, and a
 * test builds one sheet on the delegate, taps tiles by index or drags the slider, and reads back
 * record(), undoSteps() and the tiles' marks. Since a choice rebuilds the tiles, tiles() has to be
 * called again after one before a tile is read or tapped.
 */
#include "design/editing/text_property_dialogs.h"

#include <gtest/gtest.h>

#include <QTest>

#include "canvas/manager/canvas_undo_manager.h"
#include "design/editing/font_family_loader.h"
#include "design/tests/editing_test_support.h"
#include "foundation/store/qvs_ex.h"
#include "foundation/tests/http_test_server.h"
#include "test_support/wait_until.h"
#include "ui_kit/tile/r_slider.h"

namespace kx {
namespace {

class TextPropertyDialogsTest : public ::testing::Test {
protected:
    CanvasDelegate delegate;
    std::shared_ptr<KXTextElement> text;

    void SetUp() override {
        // The fonts list fetches what is not installed; here it reaches a port that refuses.
        initQvs();
        qvsPut(QString::fromLatin1(FontFamilyLoader::kFontServiceUrl),
               QStringLiteral("http://127.0.0.1:%1").arg(test::HttpTestServer::closedPort()));
        text = test::textElement(QStringLiteral("Kestrix"), 10, 10);
        delegate.canvasElementManager().addElement(text);
        // Selected before any sheet is built, because the sheets work on the current selection.
        delegate.canvasElementManager().resetSelectElement({text});
    }
    // Looked up anew at each call, so a test need not hold a reference to the record across a
    // choice or an undo.
    ElementBean& record() { return *text->elementBean(); }
    size_t undoSteps() { return delegate.canvasUndoManager().undoList().size(); }

    template <class Dialog>
    static Dialog* bodyOf(QWidget* sheet) {
        return sheet->findChild<Dialog*>();
    }
    // The current tiles of the sheet (a choice rebuilds them).
    template <class Dialog>
    static QList<IconTextTile*> tiles(QWidget* sheet) {
        // Carries out pending deleteLater() calls, so tiles dropped by a rebuild are no longer
        // found. Pointers to them from an earlier call are invalid from here on.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return test::tilesOf(bodyOf<Dialog>(sheet));
    }
    // A property that was never set reads as false, here and in tappable().
    static bool checked(IconTextTile* tile) { return tile->property("choiceChecked").toBool(); }
    static bool tappable(IconTextTile* tile) { return tile->property("choiceEnabled").toBool(); }
};

TEST_F(TextPropertyDialogsTest, BoldTwiceLeavesTheWeightEmptyInTwoUndoSteps) {
    std::unique_ptr<QWidget> sheet(TextStyleDialog::build(delegate));
    const size_t steps = undoSteps();
    // Tiles 0 and 1 are the paint styles and tile 2 is bold; tiles 3 to 5 cover italic, underline
    // and linethrough.
    test::tap(tiles<TextStyleDialog>(sheet.get())[2]);
    EXPECT_EQ(record().fontWeight, QStringLiteral("bold"));
    EXPECT_TRUE(checked(tiles<TextStyleDialog>(sheet.get())[2]));
    test::tap(tiles<TextStyleDialog>(sheet.get())[2]);
    // Turning bold off empties the optional field; it does not store a word for normal weight.
    EXPECT_FALSE(record().fontWeight.has_value());
    EXPECT_FALSE(checked(tiles<TextStyleDialog>(sheet.get())[2]));
    EXPECT_EQ(undoSteps(), steps + 2);

    // Undoing one of the two steps brings back the state between the taps, which is bold.
    delegate.canvasUndoManager().undo();
    EXPECT_EQ(text->elementBean()->fontWeight, QStringLiteral("bold"));
}

TEST_F(TextPropertyDialogsTest, TheStyleInUseIsMarkedAndNotTappable) {
    // Written straight into the record before the sheet is built, so the tiles are marked from it
    // and no undo step is added.
    record().paintStyle = 1;
    std::unique_ptr<QWidget> sheet(TextStyleDialog::build(delegate));
    auto list = tiles<TextStyleDialog>(sheet.get());
    ASSERT_EQ(list.size(), 6);
    EXPECT_FALSE(checked(list[0]));
    EXPECT_TRUE(tappable(list[0]));
    EXPECT_TRUE(checked(list[1]));
    EXPECT_FALSE(tappable(list[1]));

    const size_t steps = undoSteps();
    test::tap(list[1]);  // the stroke already in use
    EXPECT_EQ(undoSteps(), steps);
    // The list from before is still usable, because the tap on the style in use changed nothing.
    test::tap(list[0]);
    EXPECT_EQ(record().paintStyle, 0);

    // The toggles flip their own field only.
    list = tiles<TextStyleDialog>(sheet.get());
    test::tap(list[3]);
    test::tap(tiles<TextStyleDialog>(sheet.get())[4]);
    test::tap(tiles<TextStyleDialog>(sheet.get())[5]);
    EXPECT_EQ(record().fontStyle, QStringLiteral("italic"));
    EXPECT_TRUE(record().underline);
    EXPECT_TRUE(record().linethrough);
    EXPECT_FALSE(record().fontWeight.has_value());
}

TEST_F(TextPropertyDialogsTest, AlignmentIsComparedExactly) {
    // Differs from the stored form "center" only in its capital letter. No tile may be marked, and
    // the middle one must stay tappable so that a tap can write the lower-case form.
    record().textAlign = QStringLiteral("Center");
    std::unique_ptr<QWidget> sheet(TextAlignDialog::build(delegate));
    auto list = tiles<TextAlignDialog>(sheet.get());
    ASSERT_EQ(list.size(), 3);
    for (auto* tile : list) EXPECT_FALSE(checked(tile));
    test::tap(list[1]);
    EXPECT_EQ(record().textAlign, QStringLiteral("center"));
    list = tiles<TextAlignDialog>(sheet.get());
    EXPECT_TRUE(checked(list[1]));
    EXPECT_FALSE(tappable(list[1]));
}

TEST_F(TextPropertyDialogsTest, CurvatureIsWrittenOnceWhenTheSliderIsLetGo) {
    std::unique_ptr<QWidget> sheet(TextCurvatureDialog::build(delegate));
    sheet->resize(800, 600);
    sheet->show();
    auto* body = bodyOf<TextCurvatureDialog>(sheet.get());
    RSlider* slider = body->sliderTile()->slider();
    // The mouse positions below come from the slider's size, which is final only once the sheet is
    // shown and laid out.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet.get(), kx::kWaitLimitMs));
    const double widthBefore = *record().width;
    const size_t steps = undoSteps();

    const int y = slider->height() / 2;
    // Pressed at the middle, then dragged left to a third and to a quarter of the width. Until the
    // release, the record must keep curvature 0 and the undo list its length.
    QTest::mousePress(slider, Qt::LeftButton, {}, QPoint(slider->width() / 2, y));
    QTest::mouseMove(slider, QPoint(slider->width() / 3, y));
    QTest::mouseMove(slider, QPoint(slider->width() / 4, y));
    EXPECT_EQ(undoSteps(), steps);
    EXPECT_EQ(record().curvature, 0);
    QTest::mouseRelease(slider, Qt::LeftButton, {}, QPoint(slider->width() / 4, y));

    // One step for the whole drag, so a single undo takes it back.
    EXPECT_EQ(undoSteps(), steps + 1);
    EXPECT_LT(record().curvature, -90);
    EXPECT_EQ(record().curvature, slider->value());  // stored as it is, not rounded
    EXPECT_NE(*record().width, widthBefore);         // measured again on the arc
}

TEST_F(TextPropertyDialogsTest, ANewTextShowsLatoAndAChosenFamilyResizesIt) {
    std::unique_ptr<QWidget> sheet(TextFontsDialog::build(delegate));
    auto list = tiles<TextFontsDialog>(sheet.get());
    ASSERT_EQ(list.size(), 23);
    // Tiles carry their family as object name. The comparison asks both that Lato is marked and
    // that the other 22 are not.
    for (auto* tile : list) EXPECT_EQ(checked(tile), tile->objectName() == QStringLiteral("Lato"));

    const QString family = QStringLiteral("Dancing Script");
    // The font service refuses here, so a family that is not installed cannot be fetched. The
    // checks above have already run by then.
    if (!FontFamilyLoader::instance().isAvailable(family))
        GTEST_SKIP() << "the font package is not installed";
    const double widthBefore = *record().width;
    const size_t steps = undoSteps();
    auto* body = bodyOf<TextFontsDialog>(sheet.get());
    body->chooseFamily(family);
    // The family may be applied after the call returns, so the undo count and the width are read
    // only once it is in the record.
    ASSERT_TRUE(waitUntil([&] { return record().fontFamily == family; }));
    EXPECT_EQ(undoSteps(), steps + 1);
    EXPECT_NE(*record().width, widthBefore);
}

TEST_F(TextPropertyDialogsTest, ChoicesNeedATextElement) {
    auto shape = test::shapeElement(ElementKind::rectangle, 0, 0, 10, 10);
    delegate.canvasElementManager().addElement(shape);
    // Replaces the fixture's selection, leaving a shape alone selected. The sheet still opens, but
    // a tap must neither write the shape's alignment nor add an undo step.
    delegate.canvasElementManager().resetSelectElement({shape});
    std::unique_ptr<QWidget> sheet(TextAlignDialog::build(delegate));
    const size_t steps = undoSteps();
    test::tap(tiles<TextAlignDialog>(sheet.get())[2]);
    EXPECT_EQ(undoSteps(), steps);
    EXPECT_EQ(shape->elementBean()->textAlign, QStringLiteral("left"));
}

}  // namespace
}  // namespace kx
