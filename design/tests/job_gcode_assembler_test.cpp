/*
 * Tests the making of a job file from the outside in: a whole run against a stored file, then the
 * choice between vector and raster, the cutting to whole pixels and the translation of layer
 * numbers. A run is asynchronous. start() returns how many parts to expect, the callbacks then
 * report finished parts or a failure, and the footer is added by a separate call once the parts
 * are done. The smaller tests call the static helpers directly and need no canvas or native
 * library.
 */
#include "design/engrave/job_gcode_assembler.h"

#include <gtest/gtest.h>

#include <QDir>

#include "canvas/element/element_group_painter.h"
#include "design/tests/engrave_test_support.h"
#include "foundation/util/file_folders.h"
#include "project/element/kx_text_element.h"

namespace kx {
namespace {

using test::LayerNumbers;

// Runs one generation to its end; answers the failure text, empty when it succeeded.
struct Generation {
    int count = 0;
    int done = 0;
    QString failure;
    // Kept apart from the text, so a failure that comes with an empty message still ends the wait.
    bool failed = false;

    // Waits up to 20 seconds for expectDone parts or a failure. It returns true for a failure too,
    // so the caller must check failed as well; false means that time ran out. The callbacks hold
    // this object's address, so it has to outlive the run.
    bool run(JobGcodeAssembler& assembler, const QString& path, int expectDone) {
        count = assembler.start(
            path, [this] { ++done; },
            [this](const QString& message) {
                failed = true;
                failure = message;
            });
        return waitUntil([&] { return failed || done == expectDone; }, 20000);
    }
};

// Looks at plain files directly in the cache directory whose names begin with 20; anything else
// there goes unnoticed.
QStringList cacheLeftovers() {
    return QDir(cacheDirectory()).entryList({QStringLiteral("20*")}, QDir::Files);
}

// The parameter is the device pixel ratio. Each value is held against the same stored file, so the
// job must not change with the screen.
class JobGcodeGolden : public test::EngraveStoreTest, public ::testing::WithParamInterface<double> {};

TEST_P(JobGcodeGolden, SegmentAndBitmapGiveTheKnownJobByteForByte) {
    const double ratio = GetParam();
    // The function is kept beyond this statement, so it captures the ratio by value and not by
    // reference to a local.
    DisplayMetrics::setDevicePixelRatioSource([ratio] { return ratio; });
    TqHelper::deviceName = QStringLiteral("LaserM16-KX0001");
    TqHelper::deviceMode = DeviceMode::DEVICE_MODE_XY;

    CanvasDelegate delegate;
    const ElementList list{test::strokedSegment(10, 30, 5), test::bitmap(0, 0, 0.3, 0.1, 3)};
    // The bitmap's picture must be there before the run, or the output would hang on how fast it
    // loads.
    ASSERT_TRUE(test::picturesReady(list));
    test::selectOnCanvas(delegate, list);
    // Each entry gives a layer its resolution, power and speed. The stroked segment uses the line
    // entry and the grey bitmap the picture entry, so a mix-up between layers would change the
    // file.
    const ProjectBean project = test::projectWith({{kLayerLine, 20, 100, 400},
                                                   {kLayerFill, 13, 100, 400},
                                                   {kLayerPicture, 10, 100, 10}});
    // The lambda refers to the local project, which is declared earlier and therefore outlives the
    // assembler.
    JobGcodeAssembler assembler(delegate.canvasElementManager(), [&] { return project; },
                                &test::nativeLibrary());
    const QString path = root() + QStringLiteral("/job.nc");
    Generation generation;
    ASSERT_TRUE(generation.run(assembler, path, 2)) << generation.failure.toStdString();
    ASSERT_FALSE(generation.failed) << generation.failure.toStdString();
    EXPECT_EQ(generation.count, 2);
    // Comes after both parts have been reported, so the footer lands at the end; the comparison
    // below covers it too.
    ASSERT_TRUE(assembler.appendFooter(path));

    EXPECT_EQ(readAll(path).toStdString(), readData(QStringLiteral("job_gcode_segment_and_bitmap.nc")).toStdString());
    // A successful run must also clear away its intermediate files.
    EXPECT_TRUE(cacheLeftovers().isEmpty()) << cacheLeftovers().join(',').toStdString();
}

INSTANTIATE_TEST_SUITE_P(DevicePixelRatio, JobGcodeGolden, ::testing::Values(1.0, 1.25));

TEST(JobGcodeClassify, StrokedRecordsAreVectorsAndEverythingElseIsRasterOnItsLayer) {
    auto text = std::make_shared<KXTextElement>();
    ElementBean textBean;
    textBean.mtype = 10001;
    // The same paint style that makes a rectangle a vector; for text it must make no difference.
    textBean.paintStyle = 1;
    text->setElementBean(textBean);
    auto group = std::make_shared<ElementGroupPainter>();
    // Either child alone would be a vector on the line layer, but the group is classified as a
    // whole and becomes raster on the fill layer.
    group->resetChildren({test::strokedSegment(0, 5, 1), test::strokedSegment(0, 5, 2)});

    struct Case {
        const char* name;
        ElementPtr element;
        JobGcodeAssembler::Kind kind;
        const char* layer;
    };
    using K = JobGcodeAssembler::Kind;
    // For a bitmap the last argument, its filter, picks the layer: 3 and 5 go to the picture
    // layer, 1 goes to fill.
    const Case cases[] = {
        {"stroked rectangle", test::shape(ElementBean::kRectangle, 1, 0, 0, 5, 5), K::vector, kLayerLine},
        {"filled rectangle", test::shape(ElementBean::kRectangle, 0, 0, 0, 5, 5), K::raster, kLayerFill},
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

TEST(JobGcodeMath, WholePixelsSurviveFloatingPointNoise) {
    // A value within floating point noise of a whole number counts as that number, and others are
    // cut toward zero: 90.99999999999999 gives 91, but 2.999 gives 2 and -2.5 gives -2.
    EXPECT_EQ(JobGcodeMath::intPart(2.9999999999999996), 3);
    EXPECT_EQ(JobGcodeMath::intPart(90.99999999999999), 91);
    EXPECT_EQ(JobGcodeMath::intPart(2.5), 2);
    EXPECT_EQ(JobGcodeMath::intPart(2.999), 2);
    EXPECT_EQ(JobGcodeMath::intPart(-2.5), -2);
    EXPECT_EQ(JobGcodeMath::intPart(0), 0);
}

TEST(JobLayerSettings, AbsentValuesTakeNewProjectDefaultsAndPowerAndSpeedAreClamped) {
    struct Case {
        const char* name;
        LayerNumbers layer;
        int dpi, powerCode, feedRate;
    };
    // Zero counts as absent and takes power 100 and speed 400, while a negative number is clamped.
    // The power code is ten times the percentage and the feed rate sixty times the speed: 400 * 60
    // = 24000. So 5000 is held at 800 and gives 48000, and -1 is raised to 1 and gives 60.
    const Case cases[] = {
        {"all absent on line", {kLayerLine, 0, 0, 0}, 20, 1000, 24000},
        {"all absent on fill", {kLayerFill, 0, 0, 0}, 13, 1000, 24000},
        {"all absent on picture", {kLayerPicture, 0, 0, 0}, 13, 1000, 24000},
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
