#include "design/engrave/job_gcode_assembler.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QSemaphore>
#include <QThreadPool>
#include <QTimer>
#include <atomic>
#include <thread>

#include "canvas/element/element_group_painter.h"
#include "canvas/manager/element_picture_cache.h"
#include "canvas/vector/gcode_parser.h"
#include "canvas/vector/gcode_write_handle.h"
#include "canvas/vector/vector_path_ex.h"
#include "design/engrave/tests/engrave_test_support.h"
#include "design/engrave/tests/job_gcode_fake_native.h"
#include "device/tests/tq_status_fixture.h"
#include "foundation/util/file_folders.h"
#include "project/element/kx_text_element.h"

namespace kx {
namespace {

using test::LayerNumbers;

// Runs one generation to its end; answers the failure text, empty when it succeeded.
struct Generation {
    // The number of pieces start announced; done is expected to reach it when nothing fails.
    int count = 0;
    int done = 0;
    QString failure;
    bool failed = false;

    // Both callbacks keep a pointer to this object, so it has to stay in place for as long as the
    // assembler may still report.
    bool run(JobGcodeAssembler& assembler, const QString& path, int expectDone) {
        count = assembler.start(
            path, [this] { ++done; },
            [this](const QString& message) {
                failed = true;
                failure = message;
            });
        // The wait ends on a failure as well as on the last report, so true means only that the
        // run ended. Callers check failed separately.
        return waitUntil([&] { return failed || done == expectDone; });
    }
};

// Looks only at files whose names begin with 20 in the cache directory. The tests call it after a
// run to see that the conversions' intermediate files are gone.
QStringList cacheLeftovers() {
    return QDir(cacheDirectory()).entryList({QStringLiteral("20*")}, QDir::Files);
}

// The parameter is the device pixel ratio. Each ratio is compared with the same data file, so a
// job that changed with the screen's scaling would fail for at least one of them.
class JobGcodeGolden : public test::EngraveStoreTest, public ::testing::WithParamInterface<double> {};

TEST_P(JobGcodeGolden, SegmentAndBitmapGiveTheKnownJobByteForByte) {
    const double ratio = GetParam();
    // Set before the elements are made, so that lengths converted while building them already use
    // this ratio. The fixture's TearDown puts it back to 1.
    DisplayMetrics::setDevicePixelRatioSource([ratio] { return ratio; });
    test::TqStatusFixture::set(TqHelper::deviceName, QStringLiteral("LaserM16-KX0001"));
    test::TqStatusFixture::set(TqHelper::deviceMode, DeviceMode::DEVICE_MODE_XY);

    CanvasDelegate delegate;
    const ElementList list{test::strokedSegment(10, 30, 5), test::bitmap(0, 0, 0.3, 0.1, 3)};
    // A bitmap has no picture until its first filter run is done, and that run ends on a later
    // turn of the event loop. The job is started only after it.
    ASSERT_TRUE(test::picturesReady(list));
    test::selectOnCanvas(delegate, list);
    const ProjectBean project = test::projectWith(
        {{kLayerLine, 20, 100, 400}, {kLayerFill, 13, 100, 400}, {kLayerPicture, 10, 100, 10}});
    // The assembler asks for the project through this callback, which refers to the local
    // variable, so project has to outlive the assembler.
    JobGcodeAssembler assembler(
        delegate.canvasElementManager(), [&] { return project; }, &test::nativeLibrary());
    const QString path = root() + QStringLiteral("/job.nc");
    Generation generation;
    // Two reports are expected: the stroked segment is one vector piece and the grey bitmap one
    // raster piece.
    ASSERT_TRUE(generation.run(assembler, path, 2)) << generation.failure.toStdString();
    ASSERT_FALSE(generation.failed) << generation.failure.toStdString();
    EXPECT_EQ(generation.count, 2);
    // The footer is a separate step after the run. The tests that stop at the last done report
    // compare files that end with the last block.
    ASSERT_TRUE(assembler.appendFooter(path));

    EXPECT_EQ(readAll(path).toStdString(),
              readData(QStringLiteral("job_gcode_segment_and_bitmap.nc")).toStdString());
    EXPECT_TRUE(cacheLeftovers().isEmpty()) << cacheLeftovers().join(',').toStdString();
}

INSTANTIATE_TEST_SUITE_P(DevicePixelRatio, JobGcodeGolden, ::testing::Values(1.0, 1.25));

class JobGcodeText : public test::EngraveStoreTest {};

// Outlined letters burn their edges only, so their job burns less than the same letters filled.
TEST_F(JobGcodeText, AnOutlinedTextBurnsLessThanTheSameTextFilled) {
    test::TqStatusFixture::set(TqHelper::deviceName, QStringLiteral("LaserM16-KX0001"));
    test::TqStatusFixture::set(TqHelper::deviceMode, DeviceMode::DEVICE_MODE_XY);
    const ProjectBean project = test::projectWith(
        {{kLayerLine, 20, 100, 400}, {kLayerFill, 13, 100, 400}, {kLayerPicture, 10, 100, 10}});
    // Writes one job for the text and measures it. A text is a raster element whether filled or
    // outlined, so both jobs take the same way through the converter and differ only in the pixels
    // drawn.
    const auto burnedMm = [&](int paintStyle) {
        CanvasDelegate delegate;
        test::selectOnCanvas(delegate, {test::boldText(QStringLiteral("KXM"), paintStyle, 20)});
        JobGcodeAssembler assembler(
            delegate.canvasElementManager(), [&] { return project; }, &test::nativeLibrary());
        const QString path = root() + QStringLiteral("/job-%1.nc").arg(paintStyle);
        Generation generation;
        // An ASSERT returns without a value, which a lambda returning a double cannot do, so a
        // failed run is only recorded here and the measuring goes on.
        EXPECT_TRUE(generation.run(assembler, path, 1) && !generation.failed)
            << generation.failure.toStdString();
        const QByteArray job = readAll(path);
        const auto burned = GCodeParser().parse(std::string_view(job.constData(), size_t(job.size())));
        // The parsed path is measured in dp and turned into millimetres. A job that cannot be
        // parsed counts as 0 mm, which fails below either way: 0 outlined is not greater than 0,
        // and no length is less than 0.75 times 0.
        return burned ? UnitNumEx::toMmFromDp(burned->length()) : 0.0;
    };
    const double filled = burnedMm(0);
    const double outlined = burnedMm(1);
    EXPECT_GT(outlined, 0);
    // The margin of a quarter keeps a tiny difference between the two jobs from passing as proof
    // that only the edges are burned.
    EXPECT_LT(outlined, filled * 0.75) << outlined << " mm outlined, " << filled << " mm filled";
}

// An element hidden after it was selected stays in the selection, but the engraver never burns
// what the canvas does not show.
TEST_F(JobGcodeText, AHiddenElementOfTheSelectionIsLeftOutOfTheJob) {
    test::TqStatusFixture::set(TqHelper::deviceName, QStringLiteral("LaserM16-KX0001"));
    test::TqStatusFixture::set(TqHelper::deviceMode, DeviceMode::DEVICE_MODE_XY);
    const ProjectBean project = test::projectWith(
        {{kLayerLine, 20, 100, 400}, {kLayerFill, 13, 100, 400}, {kLayerPicture, 10, 100, 10}});
    CanvasDelegate delegate;
    const auto shown = test::strokedSegment(10, 30, 5);
    const auto hidden = test::strokedSegment(60, 90, 5);
    test::selectOnCanvas(delegate, {shown, hidden});
    // Hidden only after the selection was made, because the case under test is an element that is
    // still selected but no longer visible.
    hidden->setIsVisible(false);
    JobGcodeAssembler assembler(
        delegate.canvasElementManager(), [&] { return project; }, &test::nativeLibrary());
    // The lists hold shared pointers, so this compares identity: the job must hold the very
    // element that was selected, not an equal copy.
    EXPECT_EQ(assembler.jobElements(), ElementList{shown});

    const QString path = root() + QStringLiteral("/job.nc");
    Generation generation;
    ASSERT_TRUE(generation.run(assembler, path, 1) && !generation.failed) << generation.failure.toStdString();
    EXPECT_EQ(generation.count, 1);
    const QString job = QString::fromUtf8(readAll(path));
    // The shown segment runs from x = 10 to 30 and the hidden one from 60 to 90, so their
    // coordinates cannot be confused in the job's text.
    EXPECT_TRUE(job.contains(QLatin1String("X30"))) << job.toStdString();
    EXPECT_FALSE(job.contains(QLatin1String("X60")) || job.contains(QLatin1String("X90")))
        << job.toStdString();
}

// classify is called without an assembler, a canvas or a store, so this is a plain TEST without
// the fixture.
TEST(JobGcodeClassify, StrokedRecordsAreVectorsAndEverythingElseIsRasterOnItsLayer) {
    auto text = std::make_shared<KXTextElement>();
    ElementBean textBean;
    textBean.mtype = ElementKind::text;
    textBean.paintStyle = 1;
    text->setElementBean(textBean);
    auto group = std::make_shared<ElementGroupPainter>();
    // Both children would be vectors on their own. Inside a group they are expected to become one
    // raster on the fill layer, since the group is classified as a whole.
    group->resetChildren({test::strokedSegment(0, 5, 1), test::strokedSegment(0, 5, 2)});

    struct Case {
        const char* name;
        ElementPtr element;
        JobGcodeAssembler::Kind kind;
        const char* layer;
    };
    using K = JobGcodeAssembler::Kind;
    // The bitmaps differ only in the last argument, the filter: 3 and 5 belong to the picture
    // layer, while 1 goes to the fill layer with the shapes.
    const Case cases[] = {
        {"stroked rectangle", test::shape(ElementKind::rectangle, 1, 0, 0, 5, 5), K::vector, kLayerLine},
        {"filled rectangle", test::shape(ElementKind::rectangle, 0, 0, 0, 5, 5), K::raster, kLayerFill},
        {"text even when stroked", text, K::raster, kLayerFill},
        {"grey bitmap", test::bitmap(0, 0, 1, 1, 3), K::raster, kLayerPicture},
        {"dithered bitmap", test::bitmap(0, 0, 1, 1, 5), K::raster, kLayerPicture},
        {"black and white bitmap", test::bitmap(0, 0, 1, 1, 1), K::raster, kLayerFill},
        {"group of stroked paths", group, K::raster, kLayerFill},
    };
    for (const Case& c : cases) {
        const auto [kind, layer] = JobGcodeAssembler::classify(c.element.get());
        EXPECT_EQ(kind, c.kind) << c.name;
        EXPECT_EQ(layer, QString::fromLatin1(c.layer)) << c.name;
    }
}

// Millimetres times pixels per millimetre can land a hair below a whole number: 7 mm at 13 px/mm
// should be 91 but may arrive as 90.99999999999999, and plain truncation would lose a pixel. Only
// noise of that size is lifted, so 2.999 still gives 2, and negative values are cut towards zero,
// so -2.5 gives -2.
TEST(JobGcodeMath, WholePixelsSurviveFloatingPointNoise) {
    EXPECT_EQ(JobGcodeMath::intPart(2.9999999999999996), 3);
    EXPECT_EQ(JobGcodeMath::intPart(90.99999999999999), 91);
    EXPECT_EQ(JobGcodeMath::intPart(2.5), 2);
    EXPECT_EQ(JobGcodeMath::intPart(2.999), 2);
    EXPECT_EQ(JobGcodeMath::intPart(-2.5), -2);
    EXPECT_EQ(JobGcodeMath::intPart(0), 0);
}

TEST(JobLayerSettings, AbsentValuesTakeTheParameterViewsDefaultsAndPowerAndSpeedAreClamped) {
    struct Case {
        const char* name;
        // A 0 in these numbers leaves the field out of the bean altogether, so it stands for an
        // absent value and not for a setting of zero.
        LayerNumbers layer;
        int dpi, powerCode, feedRate;
    };
    // The power code is ten times the percentage and the feed rate sixty times the speed. 150 is
    // held at 100 and gives 1000, and -5 is raised to 1 and gives 10. A speed of 5000 is held at
    // 800 and gives 48000, and -1 is raised to 1 and gives 60.
    const Case cases[] = {
        {"all absent on line", {kLayerLine, 0, 0, 0}, 20, 1000, 48000},
        {"all absent on fill", {kLayerFill, 0, 0, 0}, 13, 1000, 48000},
        {"all absent on picture", {kLayerPicture, 0, 0, 0}, 13, 1000, 48000},
        {"too strong and too fast", {kLayerFill, 10, 150, 5000}, 10, 1000, 48000},
        {"below the least", {kLayerFill, 10, -5, -1}, 10, 10, 60},
    };
    for (const Case& c : cases) {
        const auto list = test::projectWith({c.layer}).laserOptionsList();
        ASSERT_TRUE(list && list->size() == 1) << c.name;
        const JobLayerSettings s = JobLayerSettings::from(list->first());
        EXPECT_EQ(s.dpi, c.dpi) << c.name;
        EXPECT_EQ(s.powerCode(), c.powerCode) << c.name;
        EXPECT_EQ(s.feedRate(), c.feedRate) << c.name;
    }
}

}  // namespace
}  // namespace kx

namespace kx {
namespace {

// The members are public because the lost-piece test changes project and path through a reference
// to this class, which a derived test class may not do with protected members.
class JobGcodeConversion : public test::EngraveStoreTest {
public:
    // Read through the assembler's callback at the time of the call, so a test can replace it
    // between cases and the next run sees the new layers.
    ProjectBean project = test::projectWith(
        {{kLayerLine, 20, 100, 400}, {kLayerFill, 13, 50, 200}, {kLayerPicture, 10, 100, 10}});
    CanvasDelegate delegate;
    test::RecordingNative native;
    QString path = root() + QStringLiteral("/job.nc");

    // A null api is allowed and stands for a native library that did not load.
    std::unique_ptr<JobGcodeAssembler> assembler(TqNativeImageHandle* api) {
        return std::make_unique<JobGcodeAssembler>(
            delegate.canvasElementManager(), [this] { return project; }, api);
    }
};

TEST_F(JobGcodeConversion, ConverterGetsPositionSizeCodesAndTheWorkAreaOfTheMode) {
    struct Case {
        const char* name;
        double ratio;
        DeviceMode mode;
        const char* deviceName;
        // A function rather than a finished element, so that it is built only after the case's
        // pixel ratio and device status have been set.
        std::function<ElementPtr()> element;
        int left, top, width, height, power, speed;
        bool roller;
        double dpi, heightMm;
    };
    // Positions and sizes are millimetres times the layer's pixels per millimetre, cut to whole
    // pixels: in the last case the top is 0.3 * 13 = 3.9, so 3. The speed carries sixty times the
    // layer's speed in its low digits: 10 gives the 600 in 100600 on the picture layer, and 200
    // gives the 12000 in 212000 on the fill layer. Outside roller mode heightMm depends on the
    // device name, 100 or 80 here.
    const Case cases[] = {
        {"picture layer in XY mode", 1, DeviceMode::DEVICE_MODE_XY, "LaserM16-KX0001",
         [] { return test::bitmap(2, 3, 1, 0.5, 5); }, 20, 30, 10, 5, 1000, 100600, false, 10, 100},
        {"fill layer on the small engraver", 1, DeviceMode::DEVICE_MODE_XY, "LaserM12-KX0001",
         [] { return test::shape(ElementKind::rectangle, 0, 1, 1, 10, 2); }, 13, 13, 130, 26, 500, 212000,
         false, 13, 80},
        {"roller mode keeps the top at 0 and the image's own height", 1, DeviceMode::DEVICE_MODE_Y_ROLLER1,
         "LaserM12-KX0001", [] { return test::bitmap(2, 3, 1, 0.5, 3); }, 20, 0, 10, 5, 1000, 100600, true,
         10, 0.5},
        {"7 mm at 13 px/mm is 91 px at ratio 1.25", 1.25, DeviceMode::DEVICE_MODE_XY, "LaserM16-KX0001",
         [] { return test::shape(ElementKind::rectangle, 0, 7, 0.3, 7, 7); }, 91, 3, 91, 91, 500, 212000,
         false, 13, 100},
    };
    for (const Case& c : cases) {
        DisplayMetrics::setDevicePixelRatioSource([r = c.ratio] { return r; });
        test::TqStatusFixture::set(TqHelper::deviceMode, c.mode);
        test::TqStatusFixture::set(TqHelper::deviceName, QString::fromLatin1(c.deviceName));
        // The recorder is shared by the cases, so the calls of the one before are dropped;
        // otherwise calls[0] would be an old one.
        native.calls.clear();
        const ElementList list{c.element()};
        ASSERT_TRUE(test::picturesReady(list)) << c.name;
        test::selectOnCanvas(delegate, list);
        auto writer = assembler(&native);
        writer->start(
            path, [] {}, [&](const QString& m) { ADD_FAILURE() << c.name << m.toStdString(); });
        ASSERT_TRUE(waitUntil([&] { return !native.calls.empty(); }, 60000)) << c.name;
        ASSERT_EQ(native.calls.size(), 1u) << c.name;
        const auto& call = native.calls[0];
        EXPECT_EQ(call.left, c.left) << c.name;
        EXPECT_EQ(call.top, c.top) << c.name;
        EXPECT_EQ(call.width, c.width) << c.name;
        EXPECT_EQ(call.height, c.height) << c.name;
        EXPECT_EQ(call.power, c.power) << c.name;
        EXPECT_EQ(call.speed, c.speed) << c.name;
        EXPECT_EQ(call.roller, c.roller) << c.name;
        EXPECT_DOUBLE_EQ(call.dpi, c.dpi) << c.name;
        EXPECT_DOUBLE_EQ(call.heightMm, c.heightMm) << c.name;
        // Only the converter's arguments matter here, so nothing waits for the done report, and
        // the writer ends with this pass of the loop.
        native.answer(0, "G1\n");
    }
}

// The selection puts a bitmap before the segment, so selection order and file order differ on
// purpose.
TEST_F(JobGcodeConversion, RasterBlocksFollowVectorsInTheOrderTheirConversionsFinish) {
    const ElementList list{test::bitmap(0, 0, 1, 1, 3), test::strokedSegment(0, 1, 1),
                           test::bitmap(2, 0, 1, 1, 3)};
    ASSERT_TRUE(test::picturesReady(list));
    test::selectOnCanvas(delegate, list);
    auto writer = assembler(&native);
    Generation generation;
    generation.count = writer->start(
        path, [&] { ++generation.done; }, [&](const QString& m) { generation.failure = m; });
    EXPECT_EQ(generation.count, 3);
    // Both conversions have to be open at the same time. An assembler that ran them one after
    // another would never make the second call, because the first is not answered yet.
    ASSERT_TRUE(waitUntil([&] { return native.calls.size() == 2; }, 60000));
    // Answered before the vector block is written: they still follow it.
    native.answer(1, "second\n");
    native.answer(0, "first\n");
    ASSERT_TRUE(waitUntil([&] { return generation.done == 3; }));
    // The segment at 1 mm from the top is written at Y99, since the job's y runs upwards from 100.
    // S1000 is the line layer's power of 100 times ten and F24000 its speed of 400 times sixty.
    EXPECT_EQ(readAll(path), QByteArray("G90\nG21\nM03\nS0\nG0X0Y99\nG1X1Y99S1000F24000\nsecond\nfirst\n"));
    EXPECT_TRUE(cacheLeftovers().isEmpty());
}

// The vector blocks leave the UI thread: start answers before any is written, and the file holds
// them in selection order with the bytes each element writes. A second start while the first is
// still writing begins the file afresh.
TEST_F(JobGcodeConversion, VectorBlocksAreWrittenAfterStartInSelectionOrder) {
    ElementList list;
    // No two segments share both start and row, and lengths run from 1 to 7 mm, so a swapped, lost
    // or doubled block changes the file. Segment 43, for example, runs from x = 3 to 5 at y = 1.
    for (int i = 0; i < 3000; ++i) list.push_back(test::strokedSegment(i % 40, i % 40 + 1 + i % 7, i / 40));
    test::selectOnCanvas(delegate, list);
    QByteArray expected(JobGcodeAssembler::kHeader);
    for (const ElementPtr& element : list) {
        // A new handle for each element: a block must not depend on what the block before it
        // wrote.
        GCodeWriteHandle handle;
        const auto text =
            VectorListPathEx::toGCodeString(element->elementOutputPathList(), handle, QString(), 1000, 24000);
        ASSERT_TRUE(text);
        expected += text->toUtf8();
    }
    auto writer = assembler(&native);
    Generation first;
    first.count = writer->start(
        path, [&] { ++first.done; }, [&](const QString& m) { first.failure = m; });
    EXPECT_EQ(first.done, 0);
    // The header is already on disk when start returns, and no block is. This is what shows that
    // the vector writing does not happen inside start.
    EXPECT_EQ(readAll(path), QByteArray(JobGcodeAssembler::kHeader));
    // Gives the first run one turn of the event loop, so that the second start meets a run that is
    // under way.
    QCoreApplication::processEvents();
    Generation second;
    second.count = writer->start(
        path, [&] { ++second.done; }, [&](const QString& m) { second.failure = m; });
    EXPECT_EQ(second.done, 0);
    // The first run may have reported some blocks by now, so its count is noted rather than
    // expected to be 0. Any rise after this point would be a report from a stopped run.
    const int firstDone = first.done;
    ASSERT_TRUE(waitUntil([&] { return second.done == 3000; })) << second.failure.toStdString();
    EXPECT_EQ(first.done, firstDone);
    EXPECT_TRUE(second.failure.isEmpty()) << second.failure.toStdString();
    // Compared as a plain truth value, so a mismatch does not print two files of thousands of
    // lines.
    EXPECT_TRUE(readAll(path) == expected);
}

// Every thread of the global pool held at a gate, so a task queued behind them waits until the
// test lets them go; on a free pool nothing is held.
class GlobalPoolHold {
public:
    // Queues one task for each thread the pool may have. Each task reports that it has entered and
    // then blocks, so once held_ tasks have entered, no thread is left for other work.
    explicit GlobalPoolHold(bool hold) {
        if (!hold) return;
        QThreadPool& pool = *QThreadPool::globalInstance();
        held_ = pool.maxThreadCount();
        for (int i = 0; i < held_; ++i) {
            pool.start([gate = gate_] {
                gate->entered.release();
                gate->open.acquire();
            });
        }
        // Tasks of earlier tests may still hold a thread; they end on their own.
        all_ = gate_->entered.tryAcquire(held_, 60000);
    }
    ~GlobalPoolHold() { release(); }
    bool allHeld() const { return all_; }
    // Opens the gate for exactly the tasks that were queued and then forgets them, so the
    // destructor's second call after an explicit release adds nothing.
    void release() {
        gate_->open.release(held_);
        held_ = 0;
    }

private:
    // Shared with the tasks, which may still be leaving the gate when the hold goes.
    struct Gate {
        QSemaphore entered;
        QSemaphore open;
    };
    std::shared_ptr<Gate> gate_ = std::make_shared<Gate>();
    int held_ = 0;
    // Starts as true so that allHeld also passes when no hold was asked for.
    bool all_ = true;
};

// A stroked zigzag of short strokes from (x, y) in millimetres. Its many points make its copy for
// the job cost, while its few millimetres of strokes keep its text short.
std::shared_ptr<KXPathElement> strokedZigzag(double x, double y) {
    ElementBean bean;
    bean.mtype = ElementKind::path;
    bean.paintStyle = 1;
    // Path text keeps y as 100 - y.
    QString path = QStringLiteral("M%1 %2").arg(x).arg(100 - y);
    // The x alternates between 0.05 and 0 mm beyond the start while y moves down by 0.01 mm a
    // step, so 40 strokes of about 0.051 mm each add up to roughly 2 mm and cover the 0.05 by 0.4
    // mm box set below.
    for (int i = 1; i <= 40; ++i)
        path += QStringLiteral(" L%1 %2").arg(x + (i % 2) * 0.05).arg(100 - y - i * 0.01);
    bean.path = path;
    bean.left = x;
    bean.top = y;
    bean.width = 0.05;
    bean.height = 0.4;
    auto element = std::make_shared<KXPathElement>();
    element->initElementFromBean(bean);
    return element;
}

// A run stopped by a second start or by the assembler's end, while the writer of its first slice
// waits behind a busy pool or runs on a free one: the stop returns, the stopped run reports
// nothing more, and the next run's file is the file a single start writes.
TEST_F(JobGcodeConversion, AStoppedWriterReturnsAndLeavesTheNextRunItsFileWhateverThePoolDoes) {
    ElementList list;
    for (int i = 0; i < 3000; ++i) list.push_back(strokedZigzag(i % 40, i / 40));
    test::selectOnCanvas(delegate, list);
    const int count = int(list.size());
    // The file of one undisturbed run, which each stopped and restarted run below has to
    // reproduce.
    QByteArray single;
    {
        auto writer = assembler(&native);
        Generation generation;
        const QString alone = root() + QStringLiteral("/alone.nc");
        ASSERT_TRUE(generation.run(*writer, alone, count)) << generation.failure.toStdString();
        ASSERT_FALSE(generation.failed) << generation.failure.toStdString();
        single = readAll(alone);
    }

    struct Case {
        const char* name;
        bool busyPool;
        bool destroy;
    };
    const Case cases[] = {
        {"restart on a busy pool", true, false},
        {"destroy on a busy pool", true, true},
        {"restart on a free pool", false, false},
        {"destroy on a free pool", false, true},
    };
    for (const Case& c : cases) {
        // Each case gets its own file, so a late write by the writer of one case cannot spoil
        // another's result.
        path = root() + QStringLiteral("/job-") + QString::fromLatin1(c.name).replace(' ', '-') + ".nc";
        GlobalPoolHold pool(c.busyPool);
        ASSERT_TRUE(pool.allHeld()) << c.name;
        auto writer = assembler(&native);
        Generation first;
        writer->start(
            path, [&] { ++first.done; }, [&](const QString& m) { first.failure = m; });
        // The first slices are copied, one a turn of the event loop; the first is handed to the writer.
        for (int turn = 0; turn < 3; ++turn) QCoreApplication::processEvents();
        // On a free pool the first run may already have reported blocks, so later checks compare
        // with this number instead of 0. On a busy pool its writer cannot have run at all.
        const int doneAtStop = first.done;
        if (c.busyPool) {
            EXPECT_EQ(doneAtStop, 0) << c.name;
        }

        if (c.destroy) {
            // The pool is still held here. If the destructor waited for the queued writer task, it
            // would hang, because the gate is opened only further down.
            writer.reset();
            writer = assembler(&native);
        }
        Generation next;
        // The same holds for a restart: this call has to stop the first run and return while that
        // run's task is still stuck in the queue.
        writer->start(
            path, [&] { ++next.done; }, [&](const QString& m) { next.failure = m; });
        EXPECT_EQ(first.done, doneAtStop) << c.name;

        // Only now can the stopped run's task get a thread, together with the next run's. It must
        // then neither report nor write into the file, which both runs share.
        pool.release();
        ASSERT_TRUE(waitUntil([&] { return next.done == count || !next.failure.isEmpty(); }, 60000))
            << c.name << ": " << next.done << " of " << count;
        EXPECT_TRUE(next.failure.isEmpty()) << c.name << ": " << next.failure.toStdString();
        EXPECT_EQ(first.done, doneAtStop) << c.name;
        EXPECT_TRUE(first.failure.isEmpty()) << c.name << ": " << first.failure.toStdString();
        EXPECT_TRUE(readAll(path) == single) << c.name;
    }
}

TEST_F(JobGcodeConversion, AConversionThatOutlivesItsAssemblerLeavesNoCacheFile) {
    const ElementList list{test::bitmap(0, 0, 1, 1, 3), test::bitmap(2, 0, 1, 1, 3)};
    ASSERT_TRUE(test::picturesReady(list));
    test::selectOnCanvas(delegate, list);
    auto writer = assembler(&native);
    writer->start(
        path, [] {}, [](const QString&) {});
    ASSERT_TRUE(waitUntil([&] { return native.calls.size() == 2; }, 60000));
    // The layer closes while both conversions still run; they write their files afterwards.
    writer.reset();
    native.answer(0, "late\n");
    // Puts a file where the second conversion would write and then reports that conversion as
    // failed, so clean-up is also checked for a failure that left something behind.
    QFile(native.calls[1].output).open(QIODevice::WriteOnly);
    native.fail(1);
    // The files may be removed on a later turn of the event loop, so the check waits instead of
    // looking once.
    EXPECT_TRUE(waitUntil([] { return cacheLeftovers().isEmpty(); }))
        << cacheLeftovers().join(',').toStdString();
}

TEST_F(JobGcodeConversion, AnyLostPieceEndsTheRunWithAMessageAndNoMoreReports) {
    struct Case {
        const char* name;
        std::function<void(JobGcodeConversion&)> arrange;
        // Left empty for cases that must fail without any reply from the converter.
        std::function<void(test::RecordingNative&)> answer;
        const char* message;
    };
    const Case cases[] = {
        {"missing layer",
         [](JobGcodeConversion& t) {
             // Only the line layer remains, while the grey bitmap used by every case needs the
             // picture layer.
             t.project = test::projectWith({{kLayerLine, 20, 1, 1}});
         },
         {},
         "no laser layer layerPicture"},
        {"no native library", [](JobGcodeConversion&) {}, {}, "not loaded"},
        {"failed conversion", [](JobGcodeConversion&) {}, [](test::RecordingNative& n) { n.fail(0); },
         "conversion failed"},
        {"unreadable cache file", [](JobGcodeConversion&) {}, [](test::RecordingNative& n) { n.complete(0); },
         "could not be read"},
        {"job file cannot be written",
         [](JobGcodeConversion& t) {
             QDir().mkpath(t.path);  // a folder where the file should go
         },
         {},
         "could not be written"},
    };
    // The previous case may have replaced the project or turned its path into a folder, so both
    // are set anew before arrange changes them again.
    for (const Case& c : cases) {
        project = test::projectWith(
            {{kLayerLine, 20, 100, 400}, {kLayerFill, 13, 50, 200}, {kLayerPicture, 10, 100, 10}});
        path = root() + QStringLiteral("/job-") + QString::fromLatin1(c.name).replace(' ', '-') + ".nc";
        native.calls.clear();
        c.arrange(*this);
        const ElementList list{test::bitmap(0, 0, 1, 1, 3)};
        ASSERT_TRUE(test::picturesReady(list)) << c.name;
        test::selectOnCanvas(delegate, list);
        // The case is recognised by its name, so renaming it in the table would silently give it a
        // native library.
        const bool withNative = QString::fromLatin1(c.name) != QLatin1String("no native library");
        auto writer = assembler(withNative ? &native : nullptr);
        Generation generation;
        generation.count = writer->start(
            path, [&] { ++generation.done; },
            [&](const QString& m) {
                generation.failed = true;
                generation.failure = m;
            });
        if (c.answer) {
            ASSERT_TRUE(waitUntil([&] { return !native.calls.empty(); }, 60000)) << c.name;
            ASSERT_EQ(native.calls.size(), 1u) << c.name;
            c.answer(native);
        }
        ASSERT_TRUE(waitUntil([&] { return generation.failed; }, 60000)) << c.name;
        EXPECT_TRUE(generation.failure.contains(QString::fromLatin1(c.message)))
            << c.name << ": " << generation.failure.toStdString();
        // The job has a single piece and that piece is lost, so nothing may be reported as done.
        EXPECT_EQ(generation.done, 0) << c.name;
        EXPECT_TRUE(cacheLeftovers().isEmpty()) << c.name;
    }
}

// The picture the converter gets for a raster element, as the element's single drawing gives it
// at the layer's resolution: the same size, format and pixels whether drawn in steps or at once.
QByteArray pixelsOfSingleDrawing(ElementPainter& element, int dpi, QSize& size) {
    // The factor just above 1 outweighs rounding noise without adding a visible amount: on 91
    // pixels it adds about 0.00000009 of a pixel, enough to lift 90.99999999999999 over the whole
    // number.
    const QImage image =
        element.elementOutputImageScale(dpi / UnitNumEx::toDpFromMm(1) * (1 + 1e-9)).result();
    size = image.size();
    // An empty result makes the caller's ink check fail, so a drawing that gave no image cannot
    // count as a match.
    if (image.isNull()) return {};
    EXPECT_EQ(image.format(), QImage::Format_RGBA8888);
    // Rows without padding mean that the buffer is pixels only and can be compared byte for byte
    // with the one the converter got.
    EXPECT_EQ(image.bytesPerLine(), image.width() * 4);
    return QByteArray(reinterpret_cast<const char*>(image.constBits()), image.sizeInBytes());
}

// Looks at the alpha byte, the fourth of each RGBA pixel. Without this check two blank pictures
// would be equal and the comparison would prove nothing.
bool anyInk(const QByteArray& rgba) {
    for (qsizetype i = 3; i < rgba.size(); i += 4) {
        if (rgba[i] != 0) return true;
    }
    return false;
}

TEST_F(JobGcodeConversion, ARasterIsThePictureOfTheElementsSingleDrawing) {
    struct Case {
        const char* name;
        double ratio;
        std::function<ElementPtr()> element;
        int dpi;
    };
    // Mixes a rotated shape, a text, a bitmap and a group within the group, so that different ways
    // of drawing have to meet in one picture, in the right order and place.
    const auto mixedGroup = [] {
        auto turned = test::shape(ElementKind::oval, 0, 12, 3, 20, 8);
        turned->rotateBy(0.4);
        auto nested = ElementGroupPainter::createGroup(
            {test::shape(ElementKind::rectangle, 1, 2, 12, 6, 14), test::strokedSegment(1, 30, 20)});
        return ElementGroupPainter::createGroup({test::shape(ElementKind::rectangle, 0, 1, 1, 10, 6), turned,
                                                 test::boldText(QStringLiteral("KX"), 0, 6),
                                                 test::bitmap(20, 10, 4, 3, 3, Qt::darkGray), nested});
    };
    const Case cases[] = {
        {"a group of shapes, a text, a bitmap and a nested group", 1, mixedGroup, 13},
        {"the same group at ratio 1.25", 1.25, mixedGroup, 13},
        {"a group of 3,000 shapes, drawn over several steps", 1,
         [] {
             ElementList shapes;
             // The division is done in whole numbers first, giving rows of 50: shape 149 lands in
             // column 49 of row 2, at 1.4 mm. Every third shape is filled and neighbours overlap
             // by half a millimetre.
             for (int i = 0; i < 3000; ++i)
                 shapes.push_back(
                     test::shape(ElementKind::oval, i % 3 ? 1 : 0, i % 50, i / 50 * 0.7, 1.5, 1));
             return ElementGroupPainter::createGroup(shapes);
         },
         13},
        {"a filled shape alone", 1, [] { return test::shape(ElementKind::heart, 0, 3, 4, 12, 9); }, 20},
        {"a text alone, which only the UI thread draws", 1.25,
         [] { return test::boldText(QStringLiteral("Job"), 0, 8); }, 10},
        {"a bitmap on the picture layer", 1, [] { return test::bitmap(2, 3, 5, 4, 3, Qt::gray); }, 10},
    };
    for (const Case& c : cases) {
        DisplayMetrics::setDevicePixelRatioSource([r = c.ratio] { return r; });
        // The resolution goes to both raster layers, because a case's element may belong to either
        // one.
        project = test::projectWith(
            {{kLayerLine, 20, 100, 400}, {kLayerFill, c.dpi, 50, 200}, {kLayerPicture, c.dpi, 100, 10}});
        native.calls.clear();
        const ElementPtr element = c.element();
        // Asks for the single elements, so that a bitmap deep inside a group is waited for as
        // well.
        ASSERT_TRUE(test::picturesReady(element->getSingleElementList())) << c.name;
        test::selectOnCanvas(delegate, {element});
        QSize size;
        const QByteArray golden = pixelsOfSingleDrawing(*element, c.dpi, size);
        ASSERT_TRUE(anyInk(golden)) << c.name;

        auto writer = assembler(&native);
        Generation generation;
        writer->start(
            path, [&] { ++generation.done; }, [&](const QString& m) { generation.failure = m; });
        ASSERT_TRUE(waitUntil([&] { return !native.calls.empty() || !generation.failure.isEmpty(); }, 60000))
            << c.name;
        ASSERT_EQ(native.calls.size(), 1u) << c.name << ": " << generation.failure.toStdString();
        EXPECT_EQ(QSize(native.calls[0].width, native.calls[0].height), size) << c.name;
        EXPECT_TRUE(native.calls[0].pixels == golden) << c.name;
        // Answered and waited for, so the run is finished before the next case changes the pixel
        // ratio and the project.
        native.answer(0, "G1\n");
        EXPECT_TRUE(waitUntil([&] { return generation.done == 1; }, 60000)) << c.name;
    }
}

// Where a drawing off the UI thread waits until the test lets it through.
struct DrawGate {
    // Raised as a drawing arrives at the gate, which tells the test that a worker is now blocked
    // there.
    QSemaphore entered;
    QSemaphore open;
    // Raised after the drawing is complete, so a test can wait for a stopped drawing that reports
    // to nobody else.
    QSemaphore left;
};

// Lets every drawing through when the test ends, or after a minute if the test waits on the UI
// thread for a drawing that waits at the gate: the test then fails instead of hanging.
class GateOpener {
public:
    explicit GateOpener(std::shared_ptr<DrawGate> gate)
        : gate_(std::move(gate)), watchdog_([this] {
              // The destructor's release ends this wait early; a timeout marks the opener as
              // fired. Either way the gate is then opened with far more permits than a test has
              // drawings.
              if (!done_.tryAcquire(1, 60000)) fired_ = true;
              gate_->open.release(1000);
          }) {}
    // The join is required, since destroying a std::thread that is still joinable terminates the
    // program. The release before it keeps the join from lasting the full minute.
    ~GateOpener() {
        done_.release();
        watchdog_.join();
    }
    bool fired() const { return fired_; }

private:
    std::shared_ptr<DrawGate> gate_;
    QSemaphore done_;
    // Written by the watchdog thread and read by the test, hence atomic.
    std::atomic_bool fired_ = false;
    // Declared last: the thread starts during construction and uses the members above, which have
    // to exist by then.
    std::thread watchdog_;
};

// A filled shape whose drawing off the UI thread waits at the gate; on the UI thread it is counted.
// It costs as much as the canvas draws from a picture, so it and any group holding it go to the worker.
class GatedShape : public KXPathElement {
public:
    // Has to be set before the shape is drawn off the UI thread, because the returned function
    // uses it without a check.
    std::shared_ptr<DrawGate> gate;
    int drawnOnUiThread = 0;
    qint64 paintCost() const override { return ElementPictureCache::defaultCostlyPaintCost; }
    void onPaintingSelf(QPainter& canvas, const PaintMeta& paintMeta) override {
        ++drawnOnUiThread;
        KXPathElement::onPaintingSelf(canvas, paintMeta);
    }
    std::function<void(QPainter&)> paintingOffThread(const PaintMeta& paintMeta) override {
        // The base class prepares its drawing here, on the calling thread, and the gate is
        // captured by value. The function holds no pointer to the shape, so it can still run after
        // the shape is gone.
        return [draw = KXPathElement::paintingOffThread(paintMeta), gate = gate](QPainter& canvas) {
            gate->entered.release();
            gate->open.acquire();
            draw(canvas);
            gate->left.release();
        };
    }
};

// A group with a shape, the gated shape and a text after it, which waits for the gated drawing.
std::pair<ElementPtr, std::shared_ptr<GatedShape>> groupWithGatedShape(
    const std::shared_ptr<DrawGate>& gate) {
    ElementBean bean;
    bean.mtype = ElementKind::oval;
    bean.paintStyle = 0;
    bean.left = 8;
    bean.top = 2;
    bean.width = 14;
    bean.height = 9;
    auto gated = std::make_shared<GatedShape>();
    gated->gate = gate;
    gated->initElementFromBean(bean);
    auto group = ElementGroupPainter::createGroup({test::shape(ElementKind::rectangle, 0, 0, 0, 12, 12),
                                                   gated, test::boldText(QStringLiteral("W"), 0, 10)});
    // The gated shape is returned beside its group so that a test can read its count of drawings
    // on the UI thread.
    return {group, gated};
}

TEST_F(JobGcodeConversion, StartReturnsAndTheEventLoopRunsWhileTheRasterIsDrawn) {
    auto gate = std::make_shared<DrawGate>();
    // Made before the writer and so destroyed after it. If an assertion leaves the test early, the
    // writer goes first and the gate is opened for the waiting drawing afterwards.
    GateOpener opener(gate);
    const auto [group, gated] = groupWithGatedShape(gate);
    test::selectOnCanvas(delegate, {group});
    auto writer = assembler(&native);
    Generation generation;
    generation.count = writer->start(
        path, [&] { ++generation.done; }, [&](const QString& m) { generation.failure = m; });
    EXPECT_EQ(generation.count, 1);
    // start must not have drawn the shape itself, nor called the converter before there is a
    // picture.
    ASSERT_EQ(gated->drawnOnUiThread, 0);
    ASSERT_TRUE(native.calls.empty());

    ASSERT_TRUE(waitUntil([&] { return gate->entered.available() > 0; }, 60000));
    bool turned = false;
    // The worker is blocked at the gate at this moment, so this timer can fire only if the UI
    // thread is not waiting for it.
    QTimer::singleShot(0, [&] { turned = true; });
    ASSERT_TRUE(waitUntil([&] { return turned; }, 60000));
    EXPECT_TRUE(native.calls.empty());
    EXPECT_EQ(generation.done, 0);

    gate->open.release();
    ASSERT_TRUE(waitUntil([&] { return !native.calls.empty() || !generation.failure.isEmpty(); }, 60000));
    EXPECT_TRUE(generation.failure.isEmpty()) << generation.failure.toStdString();
    // Read before the comparison drawing below, whose own painting of the group must not enter
    // this count.
    EXPECT_EQ(gated->drawnOnUiThread, 0);
    QSize size;
    // 13 is the fill layer's resolution in the fixture's project, the layer a group belongs to.
    const QByteArray golden = pixelsOfSingleDrawing(*group, 13, size);
    ASSERT_EQ(native.calls.size(), 1u);
    EXPECT_EQ(QSize(native.calls[0].width, native.calls[0].height), size);
    EXPECT_TRUE(native.calls[0].pixels == golden);
    native.answer(0, "G1\n");
    ASSERT_TRUE(waitUntil([&] { return generation.done == 1; }, 60000));
    EXPECT_EQ(readAll(path), QByteArray(JobGcodeAssembler::kHeader) + "G1\n");
    // If the watchdog had opened the gate, the UI thread would have been waiting for the worker,
    // and the checks above would have passed only through that rescue.
    EXPECT_FALSE(opener.fired());
}

// A second start, or the assembler's end, while a worker draws the first run's raster: neither
// waits for the worker, the stopped run converts and reports nothing, and the next run writes
// the file a single start writes.
TEST_F(JobGcodeConversion, ARasterDrawingStoppedByARestartOrTheAssemblersEndReportsNothing) {
    struct Case {
        const char* name;
        bool destroy;
    };
    const Case cases[] = {{"restart", false}, {"destroy", true}};
    for (const Case& c : cases) {
        auto gate = std::make_shared<DrawGate>();
        GateOpener opener(gate);
        const auto [group, gated] = groupWithGatedShape(gate);
        test::selectOnCanvas(delegate, {group});
        native.calls.clear();
        path = root() + QStringLiteral("/job-") + QString::fromLatin1(c.name) + ".nc";
        auto writer = assembler(&native);
        Generation first;
        writer->start(
            path, [&] { ++first.done; }, [&](const QString& m) { first.failure = m; });
        // The first run has to be stopped in the middle of a drawing, so the test goes on only
        // when the worker is known to be at the gate.
        ASSERT_TRUE(waitUntil([&] { return gate->entered.available() > 0; }, 60000)) << c.name;

        if (c.destroy) {
            // The gate is still closed, so a destructor or a restart that waited for the worker
            // would be stuck until the watchdog fires, which the last check of the case reports.
            writer.reset();
            writer = assembler(&native);
        }
        Generation next;
        writer->start(
            path, [&] { ++next.done; }, [&](const QString& m) { next.failure = m; });
        // The stopped drawing and the next run's.
        gate->open.release(2);
        ASSERT_TRUE(waitUntil([&] { return !native.calls.empty() || !next.failure.isEmpty(); }, 60000))
            << c.name;
        // Both drawings have to be complete before the calls are counted; otherwise the stopped
        // one could still ask for a conversion after the check.
        ASSERT_TRUE(gate->left.tryAcquire(2, 60000)) << c.name;
        native.answer(0, "G1\n");
        ASSERT_TRUE(waitUntil([&] { return next.done == 1; }, 60000)) << c.name;
        // Whatever the stopped drawing would still hand back has had its turns.
        bool turned = false;
        QTimer::singleShot(0, [&] { turned = true; });
        ASSERT_TRUE(waitUntil([&] { return turned; }, 60000));
        // The one call belongs to the next run. A second would mean that the stopped run went on
        // to convert its picture.
        EXPECT_EQ(native.calls.size(), 1u) << c.name;
        EXPECT_EQ(first.done, 0) << c.name;
        EXPECT_TRUE(first.failure.isEmpty()) << c.name << ": " << first.failure.toStdString();
        EXPECT_TRUE(next.failure.isEmpty()) << c.name << ": " << next.failure.toStdString();
        EXPECT_EQ(readAll(path), QByteArray(JobGcodeAssembler::kHeader) + "G1\n") << c.name;
        EXPECT_FALSE(opener.fired()) << c.name;
    }
}

}  // namespace
}  // namespace kx
