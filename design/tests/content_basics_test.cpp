/*
 * Follows content from the add buttons of the basics bar to the canvas: pictures, archives,
 * doodles, materials and shapes. A test first assigns the answer a fake dialog will give, then
 * runs the button, waits for its future and looks at the element list. Doodles pass through the
 * product's native image handle on the way, which the tests replace with one that trims in plain
 * C++ or gives a set reply. One test looks instead at a trim whose answer is dropped at the
 * program's end, and the last two at the shape panel and the width of the bar.
 */
#include <QBuffer>
#include <QPainter>
#include <QPromise>
#include <QScrollArea>
#include <QScrollBar>
#include <QVariantAnimation>
#include <QtEndian>
#include <thread>

#include "canvas/element/element_group_painter.h"
#include "design/content/basics_add_buttons.h"
#include "design/content/canvas_design_basics_layout_widget.h"
#include "design/controls/canvas_icon_widget.h"
#include "design/tests/content_test_support.h"
#include "foundation/file_log/log_ex.h"
#include "foundation/startup/program_end.h"
#include "foundation/util/file_ex.h"
#include "foundation/zip/zip_file_encoder.h"
#include "project/bean/bean_json.h"
#include "project/element/kx_image_element.h"
#include "project/io/canvas_zip_project.h"
#include "project/native/tq_native_image_handle.h"
#include "test_support/hang_guard.h"
#include "test_support/wait_until.h"

namespace kx {
namespace {

using test::ContentTest;

// Trims the way the native library does: to the box of the pixels that are not transparent.
class TrimmingNativeHandle : public TqNativeImageHandle {
public:
    // When set, this is the reply as it stands and no trimming takes place. Eight zero bytes mean
    // a box of 0 x 0, an empty array means no trim result at all.
    std::optional<QByteArray> fixedReply;
    int calls = 0;

    // The calls these tests do not need return a default future, which holds no result to read.
    QFuture<QString> helloWorld() override { return {}; }
    QFuture<qint64> addInt() override { return {}; }
    QFuture<QByteArray> bitmapDither(const QByteArray&, int, int, double, double, bool) override {
        return {};
    }
    QFuture<QByteArray> bitmapPrint(const QByteArray&, int, int, int) override { return {}; }
    QFuture<QByteArray> bitmapRelief(const QByteArray&, int, int, int, double, bool) override { return {}; }
    QFuture<QString> bitmapOutline(const QByteArray&, int, int, int, int, int, bool) override { return {}; }
    QFuture<qint64> imagePixel2GCode(const QByteArray&, int, int, int, int, int, int, bool, double, double,
                                     const QString&) override {
        return {};
    }
    // The reply is a header of eight bytes, width and height as big-endian 32-bit numbers,
    // followed by the rows of the box at four bytes a pixel. The 40 x 20 stroke of doodlePng()
    // gives 8 + 40 * 20 * 4 = 3208 bytes. The input is read as rows without padding.
    QFuture<QByteArray> bitmapTrimEdge(const QByteArray& pixels, int width, int height) override {
        ++calls;
        if (fixedReply) return QtFuture::makeReadyFuture(*fixedReply);
        // Starts as a null rectangle, which a union ignores, so the first pixel with a non-zero
        // alpha byte sets the box and later ones widen it. If there is none, the size stays 0 x 0
        // and the bottom lies above the top, so the loop below copies no row and the reply is the
        // bare header.
        QRect box;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                if (pixels[(y * width + x) * 4 + 3] != 0) box |= QRect(x, y, 1, 1);
        QByteArray reply(8, 0);
        qToBigEndian<quint32>(quint32(box.width()), reply.data());
        qToBigEndian<quint32>(quint32(box.height()), reply.data() + 4);
        for (int y = box.top(); y <= box.bottom(); ++y)
            reply.append(pixels.mid((y * width + box.left()) * 4, box.width() * 4));
        return QtFuture::makeReadyFuture(reply);
    }
};

// A 200 x 100 board with one filled 40 x 20 stroke in the middle.
QByteArray doodlePng() {
    QImage board(200, 100, QImage::Format_RGBA8888);
    board.fill(Qt::transparent);
    // The painter is a temporary and ends with this statement, so the drawing is complete before
    // the board is saved.
    QPainter(&board).fillRect(QRect(80, 40, 40, 20), Qt::black);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    board.save(&buffer, "PNG");
    return png;
}

// makeReadyFuture would take the list as several results.
QFuture<QStringList> readyPaths(const QStringList& paths) {
    // The list goes in as one result, so an empty list is still an answer, that of a cancelled
    // dialog. The future shares the state with the promise and outlives it.
    QPromise<QStringList> promise;
    promise.start();
    promise.addResult(paths);
    promise.finish();
    return promise.future();
}

class BasicsPanelTest : public ContentTest {
protected:
    // Expects exactly one element, so a test that draws twice has to empty the list in between.
    // With an empty list it returns an invalid size instead of reading past the end.
    QSizeF addedSize() {
        EXPECT_EQ(elements().elements().size(), 1u);
        if (elements().elements().empty()) return {};
        return elements().elements()[0]->elementsBounds()->size();
    }
    // Runs one doodle from dialog to canvas; no value stands for a cancelled dialog. The product's
    // native handle has to be set before the call. A failed wait ends only this helper, not the
    // test that called it.
    void doodle(std::optional<QByteArray> png) {
        dialogs.onShowDoodleDialog = [png](QWidget*) { return QtFuture::makeReadyFuture(png); };
        AddDoodleWidget button(product, dialogs);
        ASSERT_TRUE(waitForFuture(button.draw()));
        settle();
    }
    // The add buttons open dialogs only.
    test::FakeDesignDialogs dialogs;
    // Takes part only once a test has assigned it to product.nativeApi.
    TrimmingNativeHandle native;
};

TEST_F(BasicsPanelTest, ThreePicturesBecomeOneSelectedGroupAtTheOrigin) {
    QStringList paths;
    for (int i = 0; i < 3; ++i) {
        QImage picture(30 + i * 10, 20, QImage::Format_RGB32);
        picture.fill(Qt::gray);
        paths << dir.filePath(QStringLiteral("p%1.png").arg(i));
        ASSERT_TRUE(picture.save(paths.last()));
    }
    dialogs.onPickFiles = [paths](QWidget*) { return readyPaths(paths); };
    AddImageWidget button(canvas(), dialogs);
    // Counted before the import: three pictures, added and grouped, must cost a single undo step.
    const size_t steps = undoSteps();
    ASSERT_TRUE(waitForFuture(button.pick()));
    ASSERT_EQ(elements().elements().size(), 1u);
    auto group = std::dynamic_pointer_cast<ElementGroupPainter>(elements().elements()[0]);
    ASSERT_TRUE(group);
    EXPECT_EQ(group->children().size(), 3u);
    EXPECT_EQ(group->elementsBounds()->topLeft(), QPointF(0, 0));
    EXPECT_TRUE(elements().isElementSelected(group));
    EXPECT_EQ(undoSteps(), steps + 1);

    // The same button is used again; the new answer takes effect because the dialog is asked anew
    // at each pick.
    dialogs.onPickFiles = [](QWidget*) { return readyPaths({}); };
    ASSERT_TRUE(waitForFuture(button.pick()));
    EXPECT_EQ(elements().elements().size(), 1u) << "a cancelled dialog adds nothing";
}

// A damaged archive picked from the album adds nothing and shows nothing new; the reason it failed
// goes to "error.log".
TEST_F(BasicsPanelTest, ADamagedArchiveLeavesItsReasonInTheErrorLog) {
    // The three files fail at different depths. The first is no archive, the second is an archive
    // whose project text stops halfway, and the third has whole project text whose data holds
    // arrays within arrays where records belong.
    const QByteArray project = BeanJson::toJsonBytes(KXCanvasProject::createProjectBean().toJson());
    ProjectBean nested = KXCanvasProject::createProjectBean();
    nested.data = QStringLiteral("[[[[]]]]");
    struct Case {
        const char* name;
        std::optional<QByteArray> projectEntry;  // none: the file is no archive at all
    };
    const Case cases[] = {
        {"no archive", std::nullopt},
        {"cut-off project text", project.left(project.size() / 2)},
        {"records nested in arrays", BeanJson::toJsonBytes(nested.toJson())},
    };
    AddImageWidget button(canvas(), dialogs);
    button.show();
    // The button must be on screen and laid out before a point can be matched to a child widget
    // and clicked.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&button, kx::kWaitLimitMs));
    // The widget a click in the middle of the album button meets.
    const QPoint middle = button.rect().center();
    QWidget* album = button.childAt(middle);
    ASSERT_TRUE(album);
    const QString errorLog = fileFolder(LogEx::kLogFolder) + QLatin1Char('/') + LogEx::kErrorLog;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(QString::fromLatin1(c.name) + QStringLiteral(".tq2"));
        if (c.projectEntry) {
            ZipFileEncoder encoder;
            encoder.create(path);
            encoder.addBytes(QStringLiteral(".tqproject"), *c.projectEntry);
            encoder.close();
        } else {
            ASSERT_TRUE(FileEx::writeBytes(path, QByteArrayLiteral("PK not really")));
        }
        // The expected reason comes from reading the same file directly, so the test need not
        // repeat any message. If the file could be read after all, the reason would stay empty and
        // the assertion below would stop the test.
        QString reason;
        try {
            CanvasZipProject::readArchive(path);
        } catch (const std::exception& error) {
            reason = QString::fromUtf8(error.what());
        }
        ASSERT_FALSE(reason.isEmpty());

        dialogs.onPickFiles = [path](QWidget*) { return readyPaths({path}); };
        // The click goes to the child found above, so the point is converted to that child's own
        // coordinates.
        QTest::mouseClick(album, Qt::LeftButton, {}, album->mapFrom(&button, middle));
        // The click waits for nothing; the import ends with its report.
        EXPECT_TRUE(waitUntil([&] {
            // A log that cannot be read yet counts as empty text, and the polling goes on.
            return FileEx::readStringSync(errorLog).value_or(QString()).contains(reason);
        })) << reason.toStdString();
        // Checked only after the reason has reached the log, because before that the import may
        // still be running.
        EXPECT_TRUE(elements().elements().empty());
    }
}

TEST_F(BasicsPanelTest, ADoodleIsTrimmedToItsStrokes) {
    product.nativeApi = &native;
    doodle(doodlePng());
    EXPECT_EQ(native.calls, 1);
    const QSizeF trimmed = addedSize();
    // Makes room for the second doodle, as addedSize() accepts just one element.
    elements().resetElementList({});

    // Without a native handle the whole board is added. It is the yardstick for the trimmed one:
    // 40 of 200 across and 20 of 100 down, a fifth each way, whatever unit the element sizes are
    // in.
    product.nativeApi = nullptr;
    doodle(doodlePng());
    const QSizeF full = addedSize();
    EXPECT_NEAR(trimmed.width() / full.width(), 40.0 / 200, 1e-6);
    EXPECT_NEAR(trimmed.height() / full.height(), 20.0 / 100, 1e-6);
}

TEST_F(BasicsPanelTest, DoodleRepliesWithoutPixelsOrWithoutDrawing) {
    product.nativeApi = &native;
    // A header of 0 x 0 says that the trim worked and kept nothing, so no element is added.
    native.fixedReply = QByteArray(8, 0);
    doodle(doodlePng());
    EXPECT_TRUE(elements().elements().empty()) << "a trim that kept nothing adds nothing";

    // An empty reply is no trim result. The drawing must not be lost for that, so it is added
    // untrimmed.
    native.fixedReply = QByteArray();
    doodle(doodlePng());
    EXPECT_EQ(elements().elements().size(), 1u) << "no trim result: the drawing as it is";

    elements().resetElementList({});
    doodle(std::nullopt);
    EXPECT_TRUE(elements().elements().empty());
}

// The application's end drops the trim's answer queued for the UI thread: the trim ends with no
// answer instead of the process waiting for ever for one. The drop takes every queued call, Qt's own
// too: one that starts an animation, dropped, leaves every later animation of the process standing
// (and every dialog of the tests after this one unshown), so the rest of the queue runs first.
TEST_F(BasicsPanelTest, ATrimWhoseQueuedAnswerTheEndDropsEnds) {
    // As a panel opening just now leaves it: an animation whose start is queued.
    QVariantAnimation opening;
    opening.setDuration(1);
    opening.setStartValue(0.0);
    opening.setEndValue(1.0);
    opening.start();
    // Delivers the queued start now, so that the drop further down does not take it.
    settle();
    // Answers from a thread of its own, as the library does, so the answer is queued.
    class LaterTrim : public TrimmingNativeHandle {
    public:
        QPromise<QByteArray> answer;
        QFuture<QByteArray> bitmapTrimEdge(const QByteArray&, int, int) override {
            // The promise is started but left without a result, so the future handed out is still
            // pending until the thread below fills it.
            answer.start();
            return answer.future();
        }
    } later;
    product.nativeApi = &later;
    // Called directly rather than through the button, to keep hold of the future whose end is
    // checked.
    auto trimmed = AddDoodleWidget::trimDrawing(product, QImage::fromData(doodlePng()));
    // After join() the answer has been given, but this thread has handled no events since, so
    // whatever was queued for it is still waiting when the drop comes.
    std::thread([&] {
        later.answer.addResult(QByteArray());
        later.answer.finish();
    }).join();
    {
        // The guard covers only the drop, the step that would hang if the trim went on waiting for
        // its answer.
        test::HangGuard guard("dropping the trim's queued answer");
        ProgramEnd::dropQueuedWork();
    }
    EXPECT_TRUE(trimmed.isFinished());
    // The number of results is checked rather than the result itself, as there is none to read.
    EXPECT_EQ(trimmed.resultCount(), 0);
    // The handle is a local of this test, so the product must not keep a pointer to it.
    product.nativeApi = nullptr;

    // Shows that the drop left the animations of the process working: a new one must still reach
    // its end.
    QVariantAnimation after;
    after.setDuration(1);
    after.setStartValue(0.0);
    after.setEndValue(1.0);
    bool ran = false;
    QObject::connect(&after, &QVariantAnimation::finished, [&] { ran = true; });
    after.start();
    EXPECT_TRUE(waitUntil([&] { return ran; })) << "an animation started after the drop never ran";
}

TEST_F(BasicsPanelTest, AnSvgMaterialIsLoadedFromTheAssetsAndAdded) {
    struct Case {
        int type;
        size_t added;
    } cases[] = {{2, 1}, {7, 0}};
    // Both cases name the same asset, so the type alone decides: type 2 adds one element, type 7
    // adds none.
    for (const Case& c : cases) {
        elements().resetElementList({});
        dialogs.onPushLocalMaterialsPage = [c](QWidget*) {
            return QtFuture::makeReadyFuture(std::optional<ChosenMaterial>(
                ChosenMaterial{c.type, QStringLiteral("assets/svg/shape_rect.svg")}));
        };
        AddMaterialWidget button(canvas(), dialogs);
        ASSERT_TRUE(waitForFuture(button.choose()));
        EXPECT_EQ(elements().elements().size(), c.added) << c.type;
    }
}

TEST_F(BasicsPanelTest, ShapeButtonOpensAndClosesTheShapePanel) {
    AddShapeWidget button(*controller);
    button.button()->tap();
    EXPECT_TRUE(controller->isShowPropertyType(DesignShowPropertyType::shape));
    // The button's selected state is read only after deferred refreshes have run.
    settle();
    EXPECT_TRUE(button.button()->isSelected());
    button.button()->tap();
    EXPECT_TRUE(controller->isShowPropertyType(DesignShowPropertyType::none));

    elements().resetSelectElement({addShape(ElementKind::rectangle)});
    // The first tap opens the shape panel and the second closes it. With an element selected,
    // closing leads to the edit panel, whereas without a selection it led to none.
    button.button()->tap();
    button.button()->tap();
    EXPECT_TRUE(controller->isShowPropertyType(DesignShowPropertyType::edit));
}

TEST_F(BasicsPanelTest, TheBarScrollsWhenTheWindowIsNarrow) {
    host.chromeTriggerViews = [](KXProduct&) {
        return QList<QWidget*>{canvasIconButton("assets/svg/canvas_basics_edit.svg", "Edit", {}),
                               canvasIconButton("assets/svg/canvas_basics_layer.svg", "Layer", {}),
                               canvasIconButton("assets/svg/canvas_basics_setting.svg", "Setting", {})};
    };
    CanvasDesignBasicsLayoutWidget bar(product, host, host);
    // Three of the eight icons come from the host's trigger views above, the other five from the
    // bar itself.
    EXPECT_EQ(bar.findChildren<CanvasIconWidget*>().size(), 8);
    // Eight icons do not fit into 200 pixels, so the scroll bar must get a range above zero. That
    // range is read after settle(), once the layout has run.
    bar.resize(200, CanvasDesignBasicsLayoutWidget::kHeight);
    bar.show();
    settle();
    QScrollArea* area = bar.findChild<QScrollArea*>();
    ASSERT_TRUE(area);
    EXPECT_GT(area->horizontalScrollBar()->maximum(), 0);
}

}  // namespace
}  // namespace kx
