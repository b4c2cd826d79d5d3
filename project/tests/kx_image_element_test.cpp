/*
 * Runs image elements through their filter modes and checks the picture shown, the record and what
 * undo brings back. The source picture stays in originalImage, and parseDataFromBean derives image
 * from it according to the record's imageFilter. Some modes are computed directly, others go to a
 * native handle; a fake one records each call and holds the result back until the test answers it
 * by number, which lets a test choose the order of completions. Changes made through
 * wrapChangeElementBeanAction become undo steps that must restore pictures without filtering
 * again. The outline tests at the end also need a stored setting, which their fixture switches on.
 */
#include "project/element/kx_image_element.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QTest>

#include "canvas/core/canvas_delegate.h"
#include "canvas/manager/canvas_element_manager.h"
#include "canvas/manager/canvas_undo_manager.h"
#include "canvas/tests/canvas_picture_support.h"
#include "foundation/error/r_exception.h"
#include "foundation/store/qvs_box.h"
#include "foundation/store/qvs_ex.h"
#include "foundation/tests/temp_root.h"
#include "project/product/tq_canvas_keys.h"
#include "project/tests/fake_native_image_handle.h"
#include "project/tests/project_test_support.h"
#include "test_support/wait_until.h"

namespace kx {
namespace {

// Gives a picture in the form a record carries it, PNG bytes as base64 text. The buffer writes
// straight into the byte array, so the array is complete once save returns.
QString pngBase64(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return QString::fromLatin1(bytes.toBase64());
}

// A loaded image element (as a project opens it) with the given filter mode.
std::shared_ptr<KXImageElement> loadImage(qint64 mode, TqNativeImageHandle* nativeApi,
                                          const std::function<void(ElementBean&)>& tweak = {}) {
    auto element = std::make_shared<KXImageElement>();
    // Set directly, so no picture has to be decoded from the record. The left half is grey 60, the
    // right half grey 200, over 8 by 4 pixels.
    element->originalImage = test::twoToneImage(8, 4, 60, 200);
    ElementBean bean;
    bean.mtype = ElementKind::bitmap;
    bean.width = 8;
    bean.height = 4;
    bean.imageFilter = mode;
    // An empty function would throw when called; table rows without a tweak pass one.
    if (tweak) tweak(bean);
    element->setElementBean(bean);
    element->restorePropertyFromBean();
    // The future is dropped, so callers wait for image to be filled. With a null handle the native
    // modes have to manage without the library.
    element->parseDataFromBean({.nativeApi = nativeApi});
    return element;
}

// The test pictures are split into left and right halves, so the top row tells as much as any
// other.
QColor pixel(const QImage& image, int x) {
    return image.pixelColor(x, 0);
}

TEST(KXImageElement, EachModeRunsItsFilterWithTheRecordsParameters) {
    struct Case {
        const char* name;
        qint64 mode;
        // Applied to the record before the element sees it, so the first run already uses the
        // changed parameters.
        std::function<void(ElementBean&)> tweak;
        const char* nativeCall;  // null: no native call
        // What the displayed image shows at the left (dark) and right (light) half; invalid: null image.
        QColor left;
        QColor right;
    };
    const QColor dark(60, 60, 60);
    const QColor light(200, 200, 200);
    const QColor answered(10, 20, 30);
    // What is not burnt stays see-through.
    const QColor clear(0, 0, 0, 0);
    // With the default threshold, 60 is burnt and 200 is not. At 30 both lie above the threshold
    // and nothing is burnt. The print level loses its fraction on the way to the library: 99.7
    // arrives as 99.
    const Case cases[] = {
        {"black and white", 1, {}, nullptr, Qt::black, clear},
        {"black and white inverted", 1, [](ElementBean& b) { b.inverse = true; }, nullptr, clear, Qt::black},
        {"black and white threshold", 1, [](ElementBean& b) { b.blackThreshold = 30; }, nullptr, clear,
         clear},
        {"outline hidden counts as black and white", 8, {}, nullptr, Qt::black, clear},
        {"grey keeps the greys", 3, {}, nullptr, dark, light},
        {"print", 4, [](ElementBean& b) { b.printsThreshold = 99.7; }, "print level=99", answered, answered},
        {"dither", 5,
         [](ElementBean& b) {
             // All three values differ from each other, so a mix-up of contrast, brightness and
             // inversion would show in the recorded call.
             b.contrast = 0.5;
             b.brightness = -0.25;
             b.inverse = true;
         },
         "dither c=0.5 b=-0.25 inv=1", answered, answered},
        {"relief", 7,
         [](ElementBean& b) {
             // Inversion is left alone here and must arrive as inv=0.
             b.reliefStrength = 3;
             b.reliefThreshold = 90;
         },
         "relief s=3 t=90 inv=0", answered, answered},
        {"mode 6 leaves nothing to draw", 6, {}, nullptr, QColor(), QColor()},
        {"unknown mode leaves nothing to draw", 42, {}, nullptr, QColor(), QColor()},
    };
    for (const Case& c : cases) {
        // A new fake for each case starts the call numbers at 0. It is declared before the element
        // and therefore outlives it.
        test::FakeNativeImageHandle native;
        auto element = loadImage(c.mode, &native, c.tweak);
        if (c.nativeCall) {
            // Checked without waiting: the native call has to be made before parseDataFromBean
            // returns.
            ASSERT_EQ(native.calls, QStringList{QString::fromLatin1(c.nativeCall)}) << c.name;
            // The answer is one plain colour, which is why both halves are expected to show it.
            native.answer(0, answered);
        } else {
            EXPECT_TRUE(native.calls.isEmpty()) << c.name;
        }
        ASSERT_TRUE(test::waitFor([&] { return c.left.isValid() ? !element->image.isNull() : true; }))
            << c.name;
        if (!c.left.isValid()) {
            EXPECT_TRUE(element->image.isNull()) << c.name;
            continue;
        }
        EXPECT_EQ(pixel(element->image, 0), c.left) << c.name;
        // Column 7 is the last of the 8, well inside the light half.
        EXPECT_EQ(pixel(element->image, 7), c.right) << c.name;
    }
}

TEST(KXImageElement, NativeModesWithoutTheLibraryShowTheSource) {
    // These are the modes that make a native call in the table above. Without a handle they show
    // the source unchanged, so its left half is still 60.
    for (qint64 mode : {4, 5, 7}) {
        auto element = loadImage(mode, nullptr);
        ASSERT_TRUE(test::waitFor([&] { return !element->image.isNull(); })) << mode;
        EXPECT_EQ(pixel(element->image, 0), QColor(60, 60, 60)) << mode;
    }
}

TEST(KXImageElement, AnOlderSlowerRunNeverReplacesANewerResult) {
    test::FakeNativeImageHandle native;
    auto element = loadImage(4, &native);
    // Started while the first run is still waiting for its answer. Both calls stay open, number 0
    // being the older and number 1 the newer.
    auto newer = element->parseDataFromBean({.parseCacheData = true, .nativeApi = &native});
    ASSERT_EQ(native.calls.size(), 2);

    // The newer run is answered first, so its result is already on show when the older one comes
    // in.
    native.answer(1, Qt::blue);
    ASSERT_TRUE(test::waitForFuture(newer));
    EXPECT_EQ(pixel(element->image, 0), QColor(Qt::blue));
    native.answer(0, Qt::red);
    // Let the older completion arrive; it is dropped.
    auto settle = element->parseDataFromBean();
    ASSERT_TRUE(test::waitForFuture(settle));
    // Completions still queued for this thread are delivered here, before the final look at the
    // picture.
    QCoreApplication::processEvents();
    EXPECT_EQ(pixel(element->image, 0), QColor(Qt::blue));
}

TEST(KXImageElement, UndoOfAFilterChangeRestoresBothPicturesWithoutFiltering) {
    CanvasDelegate delegate;
    test::FakeNativeImageHandle native;
    auto element = loadImage(4, &native);
    native.answer(0, Qt::red);
    // The red picture has to be in place before the change starts, because it is what the undo
    // step must bring back.
    ASSERT_TRUE(test::waitFor([&] { return !element->image.isNull(); }));
    delegate.canvasElementManager().addElement(element);

    auto change = element->wrapChangeElementBeanAction([](ElementBean& b) { b.imageFilter = 5; },
                                                       {.parseCacheData = true, .nativeApi = &native});
    // Number 1, since loading the element already made call 0.
    native.answer(1, Qt::green);
    ASSERT_TRUE(test::waitForFuture(change));
    EXPECT_EQ(pixel(element->image, 0), QColor(Qt::green));

    delegate.canvasUndoManager().undo();
    EXPECT_EQ(element->elementBean()->imageFilter, 4);
    // Read straight after undo and without a new answer from the fake: the picture must come from
    // the step itself.
    EXPECT_EQ(pixel(element->image, 0), QColor(Qt::red));
    EXPECT_EQ(pixel(element->originalImage, 0), QColor(60, 60, 60));
    // Still the two calls from loading and from the change; a third would mean that undo had
    // filtered again.
    EXPECT_EQ(native.calls.size(), 2);
}

// A photo large enough to be drawn from a picture: the picture shows each filter the user picks, and
// the one before after an undo.
TEST(KXImageElement, TheCanvasPictureOfALargePhotoFollowsItsFilterAndTheUndo) {
    test::FakeNativeImageHandle native;
    auto element = std::make_shared<KXImageElement>();
    element->originalImage = test::twoToneImage(1200, 800, 60, 200);
    ElementBean bean;
    bean.mtype = ElementKind::bitmap;
    bean.width = 1200;
    bean.height = 800;
    bean.imageFilter = 4;
    element->setElementBean(bean);
    element->restorePropertyFromBean();
    element->parseDataFromBean({.nativeApi = &native});
    // Mid grey for the first filter and a much darker grey for the second, so the two can be told
    // apart in the shown canvas.
    native.answer(0, QColor(110, 110, 110));
    ASSERT_TRUE(test::waitFor([&] { return !element->image.isNull(); }));

    test::ShownCanvas s;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&s.widget, kx::kWaitLimitMs));
    // Guards the premise: a photo cheaper than this limit would not be drawn from a picture, and
    // the rest of the test would prove nothing.
    ASSERT_GE(element->paintCost(), s.pictures().costlyPaintCost());
    s.add(element);
    ASSERT_TRUE(s.settle());
    const QImage printed = s.shown();
    // The canvas as shown is compared with a direct drawing, which does not depend on a kept
    // picture and so reveals a stale one.
    ASSERT_TRUE(test::looksAlike(printed, s.drawnDirectly()));

    auto change = element->wrapChangeElementBeanAction([](ElementBean& b) { b.imageFilter = 5; },
                                                       {.parseCacheData = true, .nativeApi = &native});
    native.answer(1, QColor(20, 20, 20));
    ASSERT_TRUE(test::waitForFuture(change));
    ASSERT_TRUE(s.settle());
    EXPECT_TRUE(test::looksAlike(s.shown(), s.drawnDirectly()));
    // Agreement with the direct drawing is not enough; this shows that the filter change really
    // altered what is on the canvas.
    EXPECT_FALSE(test::looksAlike(s.shown(), printed));

    s.canvas.canvasUndoManager().undo();
    ASSERT_TRUE(s.settle());
    EXPECT_TRUE(test::looksAlike(s.shown(), s.drawnDirectly()));
    EXPECT_TRUE(test::looksAlike(s.shown(), printed));
}

TEST(KXImageElement, RecordPictureIsDecodedAndSetsTheSize) {
    auto element = std::make_shared<KXImageElement>();
    ElementBean bean;
    bean.imageFilter = 3;
    // Deliberately wrong, to show that the size of the decoded picture replaces it: 30 by 10
    // pixels give a width of 30 and a height of 10.
    bean.width = 1;
    bean.height = 1;
    bean.imageOriginal = pngBase64(test::twoToneImage(30, 10, 0, 255));
    auto done = element->initElementFromBean(bean);
    ASSERT_TRUE(test::waitForFuture(done));
    EXPECT_EQ(element->originalImage.size(), QSize(30, 10));
    EXPECT_NEAR(*element->elementBean()->width, 30, 1e-9);
    EXPECT_NEAR(*element->elementBean()->height, 10, 1e-9);
    // Mode 3 needs no native call, so the filtered picture is ready once the future is done.
    EXPECT_FALSE(element->image.isNull());

    auto broken = std::make_shared<KXImageElement>();
    bean.imageOriginal = QStringLiteral("bm90IGEgcGljdHVyZQ==");
    auto failed = broken->initElementFromBean(bean);
    // A failed run counts as finished too, so this wait succeeds; the error comes out only when
    // waitForFinished rethrows it.
    ASSERT_TRUE(test::waitForFuture(failed));
    EXPECT_THROW(failed.waitForFinished(), RException);
    EXPECT_TRUE(broken->image.isNull());
}

// Prepares a settings store inside a temporary root and turns the outline display on there, so the
// tests do not depend on stored settings from elsewhere.
class ImageOutlineTest : public TempRootTest {
protected:
    void SetUp() override {
        // The root has to exist before the store is opened, and the store has to be open before
        // the setting is written.
        TempRootTest::SetUp();
        initQvs();
        qvsPut(QString::fromLatin1(TqCanvasKeys::kIsShowImageOutline), 1);
    }
    void TearDown() override {
        // The store is a single shared instance that would live on past the test. It is closed
        // while its root still exists, in reverse order of SetUp.
        QvsBox::instance().close();
        TempRootTest::TearDown();
    }
};

TEST_F(ImageOutlineTest, OutlineBecomesTheRecordsPathAndARedOverlay) {
    CanvasDelegate delegate;
    test::FakeNativeImageHandle native;
    auto element = loadImage(1, &native);
    ASSERT_TRUE(test::waitFor([&] { return !element->image.isNull(); }));
    delegate.canvasElementManager().addElement(element);
    // A copy is changed and set back whole. The odd values make it visible that the element's
    // position reaches both the native call and the overlay.
    PaintProperty p = *element->paintProperty();
    p.top = 12.34;
    p.left = 3.05;
    element->setPaintProperty(p);
    // Taken in black and white mode; the outline must leave this picture as it is.
    const QImage shown = element->image;

    auto run = element->wrapChangeElementBeanAction([](ElementBean& b) { b.imageFilter = 8; },
                                                    {.parseCacheData = true, .nativeApi = &native});
    ASSERT_TRUE(test::waitForFuture(run));
    // Black and white made no native call, so the outline is the first. Unlike the filter calls,
    // it completes without an answer from the test.
    ASSERT_EQ(native.calls.size(), 1);
    // Left 3.05 arrives as x=30 and top 12.34 as y=877. Only the start of the call is compared, as
    // the rest plays no part here.
    EXPECT_TRUE(native.calls[0].startsWith(QStringLiteral("outline x=30 y=877 ")));
    EXPECT_TRUE(element->elementBean()->path);
    EXPECT_EQ(element->image, shown);
    const auto& after = delegate.canvasElementManager().afterElements();
    // The outline is drawn by a separate element kept among those after the canvas's own, and
    // exactly one is expected.
    ASSERT_EQ(after.size(), 1u);
    auto* overlay = dynamic_cast<KXElementMixin*>(after[0].get());
    ASSERT_TRUE(overlay);
    // Eight digits with the alpha first: opaque red, drawn as a stroke by paint style 1.
    EXPECT_EQ(overlay->elementBean()->stroke, QStringLiteral("ffff0000"));
    EXPECT_EQ(overlay->elementBean()->paintStyle, 1);
    // The overlay must sit where the image sits, or the outline would appear beside it.
    EXPECT_NEAR(after[0]->paintProperty()->top, 12.34, 1e-9);
}

TEST_F(ImageOutlineTest, OutlineRefusesWhatItCannotDo) {
    test::FakeNativeImageHandle native;
    auto tooLarge = KXImageElement::outlineImageNative(QImage(1100, 1000, QImage::Format_RGBA8888), false, 0,
                                                       0, &native, 1000);
    // The refusal comes through the future, and before the library is asked at all.
    EXPECT_THROW(tooLarge.waitForFinished(), RException);
    EXPECT_TRUE(native.calls.isEmpty());

    auto element = loadImage(1, nullptr);
    ASSERT_TRUE(test::waitFor([&] { return !element->image.isNull(); }));
    // Written straight into the live record, so the parse below is what has to notice the new
    // mode.
    element->elementBean()->imageFilter = 8;
    auto withoutLibrary = element->parseDataFromBean({.parseCacheData = true});
    // The outline has no source picture to fall back on as modes 4, 5 and 7 do, so a missing
    // library is an error here.
    EXPECT_THROW(withoutLibrary.waitForFinished(), RException);
}

}  // namespace
}  // namespace kx
