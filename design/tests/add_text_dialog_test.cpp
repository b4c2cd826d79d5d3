/*
 * Drives the add-text dialog through its own widgets and checks what it reports, what it keeps in
 * the stored history and what becomes of the canvas. A dialog opened by the fixture hands its
 * confirmed text and kind to a callback as a map, and the tests read that map back from a shared
 * list. Turning such a map into an element is a separate asynchronous step, tested by passing
 * hand-made maps to it and waiting for the future. The barcode and QR generators are also checked
 * alone, without a canvas.
 */
#include "design/content/add_text_dialog.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QSignalSpy>

#include "design/content/basics_add_buttons.h"
#include "design/content/text_barcode.h"
#include "design/tests/content_test_support.h"
#include "foundation/store/qvs_ex.h"
#include "foundation/units/unit_num_ex.h"
#include "project/element/kx_image_element.h"
#include "ui_kit/dialog/dialog_host.h"
#include "ui_kit/dialog/dialog_page_route.h"
#include "ui_kit/dialog/show_widget_dialog.h"
#include "ui_kit/widget_ex/tap_area.h"

namespace kx {
namespace {

using test::ContentTest;

class AddTextDialogTest : public ContentTest {
protected:
    void SetUp() override {
        ContentTest::SetUp();
        window = std::make_unique<QWidget>();
        window->resize(800, 600);
        window->show();
    }
    void TearDown() override {
        // The window goes before the base fixture is torn down, because dialogs shown in it were
        // given that fixture's canvas.
        window.reset();
        ContentTest::TearDown();
    }

    // Without arguments the dialog opens for a new text; with a kind and a text it opens for
    // editing, with the kind fixed. Results are cleared first, so a test that opens two dialogs
    // counts only those of the latest. The callback captures the fixture, and route is replaced on
    // each call.
    AddTextDialog* open(std::optional<int> kind = std::nullopt, std::optional<QString> text = std::nullopt) {
        results.clear();
        route = AddTextDialog::show(window.get(), canvas(), kind, text,
                                    [this](const QVariantMap& result) { results.append(result); });
        auto* dialog = qobject_cast<AddTextDialog*>(route->page());
        route->finishTransition();
        return dialog;
    }
    static void type(AddTextDialog* dialog, const QString& text) { QTest::keyClicks(dialog->editor(), text); }
    static void confirm(AddTextDialog* dialog) { QTest::mouseClick(dialog->confirmButton(), Qt::LeftButton); }
    static QStringList history() { return qvsGetList(QString::fromLatin1(AddTextDialog::kHistoryKey)); }

    std::unique_ptr<QWidget> window;
    DialogPageRoute* route = nullptr;
    QList<QVariantMap> results;
};

TEST_F(AddTextDialogTest, ConfirmedTextsLeadTheHistoryOfTenAtMost) {
    // Each put goes to the front, so the texts are stored in reverse of the order the test wants
    // to read.
    for (const char* text : {"c", "b", "a"}) qvsPutList(AddTextDialog::kHistoryKey, text);
    ASSERT_EQ(history(), QStringList({"a", "b", "c"}));

    AddTextDialog* dialog = open();
    type(dialog, "c");
    confirm(dialog);
    // A text already in the history moves to the front instead of appearing twice: a, b, c becomes
    // c, a, b.
    EXPECT_EQ(history(), QStringList({"c", "a", "b"}));
    ASSERT_EQ(results.size(), 1);
    EXPECT_EQ(results[0].value("text").toString(), "c");
    EXPECT_EQ(results[0].value("mtype").toInt(), ElementKind::text);

    // After these puts 9 is first and 0 is tenth. Confirming "new" pushes 0 to eleventh place,
    // past the limit of ten.
    for (int i = 0; i < 10; ++i) qvsPutList(AddTextDialog::kHistoryKey, QString::number(i));
    dialog = open();
    type(dialog, "new");
    confirm(dialog);
    const QStringList kept = history();
    EXPECT_EQ(kept.size(), 10);
    EXPECT_EQ(kept.first(), "new");
    EXPECT_FALSE(kept.contains("0")) << "the oldest entry goes";
}

TEST_F(AddTextDialogTest, EditModeStartsWithTheTextAndConfirmWaitsForAChange) {
    AddTextDialog* dialog = open(ElementKind::text, QStringLiteral("Hello"));
    EXPECT_TRUE(dialog->isForceType());
    auto* edit = qobject_cast<QPlainTextEdit*>(dialog->editor());
    ASSERT_TRUE(edit);
    EXPECT_EQ(edit->toPlainText(), "Hello");
    EXPECT_FALSE(dialog->confirmButton()->isEnabled());
    // Moves the cursor behind the existing text, so the key that follows appends to it and gives
    // "Hello!".
    QTest::keyClick(edit, Qt::Key_End, Qt::ControlModifier);
    QTest::keyClicks(edit, "!");
    EXPECT_TRUE(dialog->confirmButton()->isEnabled());
    // An empty text differs from "Hello" too, so this shows that a change alone is not enough to
    // confirm.
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Delete);
    EXPECT_FALSE(dialog->confirmButton()->isEnabled());

    // The kind cannot change while editing.
    for (QWidget* segment : dialog->segments()) QTest::mouseClick(segment, Qt::LeftButton);
    EXPECT_EQ(dialog->kind(), ElementKind::text);
}

TEST_F(AddTextDialogTest, ChipsFillTheInputAndTheirClearIconForgetsThem) {
    for (const char* text : {"second", "first"}) qvsPutList(AddTextDialog::kHistoryKey, text);
    AddTextDialog* dialog = open();
    ASSERT_EQ(dialog->chips().size(), 2);
    // Index 1 is "second", since the last text put leads the list. The signal is emitted directly,
    // so the cast relies on the chip being a TapArea.
    emit static_cast<TapArea*>(dialog->chips()[1].chip)->tapped();
    EXPECT_EQ(dialog->text(), "second");
    EXPECT_TRUE(dialog->confirmButton()->isEnabled());

    // A typed text is shown as it is, not as markup.
    EXPECT_EQ(dialog->chips()[0].chip->findChild<QLabel*>()->textFormat(), Qt::PlainText);
    emit static_cast<TapArea*>(dialog->chips()[0].clear)->tapped();
    EXPECT_EQ(history(), QStringList({"second"}));
    // The stored history is already shorter here, but the chips are counted only after pending
    // events have run, and are fetched anew instead of reusing earlier pointers.
    settle();
    ASSERT_EQ(dialog->chips().size(), 1);
    EXPECT_EQ(dialog->chips()[0].text, "second");
}

TEST_F(AddTextDialogTest, CanvasKeysStayOffWhileTheDialogIsOpen) {
    auto shape = addShape(ElementKind::rectangle);
    // The selected shape gives Backspace something to delete if the key reached the canvas; the
    // element count below proves it edited only the text.
    elements().resetSelectElement({shape});
    AddTextDialog* dialog = open();
    type(dialog, "ab");
    EXPECT_FALSE(canvas().enableKeyboardEdit);
    QTest::keyClick(dialog->editor(), Qt::Key_Backspace);
    EXPECT_EQ(dialog->text(), "a");
    EXPECT_EQ(elements().elements().size(), 1u);

    route->maybePop();
    settle();
    QTest::qWait(0);
    // Closing is not immediate, so the flag is polled until canvas keys are on again instead of
    // being read once.
    EXPECT_TRUE(waitUntil([&] { return canvas().enableKeyboardEdit; }));
}

TEST_F(AddTextDialogTest, KindSegmentsChooseWhatTheTextBecomes) {
    AddTextDialog* dialog = open();
    ASSERT_EQ(dialog->segments().size(), 3);
    // The third segment is the barcode; the kind chosen here must come back as mtype in the
    // result.
    emit static_cast<TapArea*>(dialog->segments()[2])->tapped();
    EXPECT_EQ(dialog->kind(), ElementKind::barcode);
    type(dialog, "123");
    confirm(dialog);
    ASSERT_EQ(results.size(), 1);
    EXPECT_EQ(results[0].value("mtype").toInt(), ElementKind::barcode);
}

TEST_F(AddTextDialogTest, CodesBecomeTheirElementsWhereTheyAreMade) {
    const size_t steps = undoSteps();
    // The map has the same two keys the dialog reports, so this starts where a confirmed dialog
    // leaves off. The element exists only once the future is done.
    ASSERT_TRUE(waitForFuture(
        AddTextWidget::addTextResult(canvas(), {{"text", "hello"}, {"mtype", ElementKind::qrCode}})));
    ASSERT_EQ(elements().elements().size(), 1u);
    // Adding a code must cost the user a single undo.
    EXPECT_EQ(undoSteps(), steps + 1);
    const QRectF qr = *elements().elements()[0]->elementsBounds();
    EXPECT_NEAR(qr.width(), qr.height(), 1e-6);
    EXPECT_GT(qr.width(), 0);

    ASSERT_TRUE(waitForFuture(
        AddTextWidget::addTextResult(canvas(), {{"text", "ABC-123"}, {"mtype", ElementKind::barcode}})));
    ASSERT_EQ(elements().elements().size(), 2u);
    // A barcode is an image element that still carries the barcode kind in its bean, which is what
    // tells it from an ordinary picture.
    auto barcode = std::dynamic_pointer_cast<KXImageElement>(elements().elements()[1]);
    ASSERT_TRUE(barcode);
    EXPECT_EQ(barcode->elementBean()->mtype, ElementKind::barcode);
    EXPECT_EQ(barcode->originalImage.size(), QSize(300, 100));
    EXPECT_TRUE(elements().isElementSelected(barcode));

    ASSERT_TRUE(waitForFuture(
        AddTextWidget::addTextResult(canvas(), {{"text", "Hi"}, {"mtype", ElementKind::text}})));
    EXPECT_TRUE(std::dynamic_pointer_cast<KXTextElement>(elements().elements()[2]));
}

TEST_F(AddTextDialogTest, TextCode128CannotEncodeAddsNothingAndSaysSo) {
    // Code 128 encodes ASCII characters, so these have no representation and the generator returns
    // an empty result.
    EXPECT_FALSE(TextBarcode::code128Image(QStringLiteral("条形码")));
    const size_t steps = undoSteps();
    // The future still has to complete when nothing can be made; otherwise the wait would fail.
    // Neither an element nor an undo step may be left behind.
    ASSERT_TRUE(waitForFuture(
        AddTextWidget::addTextResult(canvas(), {{"text", "条形码"}, {"mtype", ElementKind::barcode}})));
    EXPECT_TRUE(elements().elements().empty());
    EXPECT_EQ(undoSteps(), steps);
}

TEST(TextBarcode, QrCodeIsA200By200SvgAndBarcodeA300By100Picture) {
    // This test does not use the fixture, so it asks for the application itself before any picture
    // is made.
    test::ensureApp();
    const auto svg = TextBarcode::qrCodeSvgXml(QStringLiteral("https://example.com/你好"));
    ASSERT_TRUE(svg);
    EXPECT_TRUE(svg->contains("width=\"200\" height=\"200\""));
    const auto picture = TextBarcode::code128Image(QStringLiteral("Kestrix-01"));
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->size(), QSize(300, 100));
    EXPECT_EQ(picture->pixelColor(0, 0), QColor(Qt::white)) << "a quiet zone at the left";
    // Counts dark pixels along one row through the bars. More than 60 of 300 rules out a blank
    // picture or a few stray lines.
    int dark = 0;
    for (int x = 0; x < 300; ++x) dark += picture->pixelColor(x, 30).lightness() < 128;
    EXPECT_GT(dark, 60);
}

// Unlike the edit test above, this one follows a QR code through to the result: "Old" plus "er"
// must arrive as "Older", still with the QR kind.
TEST_F(AddTextDialogTest, EditingStartsFromTheElementsTextAndKeepsItsKind) {
    AddTextDialog* dialog = open(ElementKind::qrCode, QStringLiteral("Old"));
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->text(), "Old");
    EXPECT_TRUE(dialog->isForceType());
    dialog->editor()->setFocus();
    QTest::keyClick(dialog->editor(), Qt::Key_End, Qt::ControlModifier);
    QTest::keyClicks(dialog->editor(), "er");
    confirm(dialog);
    ASSERT_EQ(results.size(), 1);
    EXPECT_EQ(results[0].value("text").toString(), "Older");
    EXPECT_EQ(results[0].value("mtype").toInt(), ElementKind::qrCode);
}

}  // namespace
}  // namespace kx
