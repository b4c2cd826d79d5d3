/*
 * Checks the filters on the CPU, first as bare programs and then through ImageHandle, which
 * answers with a future and logs its time. The program tests build uniforms for the picture's
 * size, run them over known or noise pixels and compare packed RGBA values. The handle tests point
 * the file directory at a temporary folder, so the performance log starts empty and can be counted
 * line by line. Uniforms and picture must agree in size throughout.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "foundation/util/file_folders.h"
#include "image_tools/filter/filter_programs.h"
#include "image_tools/filter/image_handle.h"
#include "image_tools/tests/test_app.h"

using namespace kx;
using FilterPrograms::Program;

namespace {

// pixel is packed as 0xRRGGBBAA, so 0xFF0000FF is opaque red. The uniforms must be built for 1 x
// 1, as gray() and threshold() do.
quint32 one(Program program, const FilterPrograms::Uniforms& u, quint32 pixel) {
    return test::rgbaAt(FilterPrograms::runSingleThreaded(program, u, test::fromPixels(1, 1, {pixel})), 0, 0);
}

FilterPrograms::Uniforms gray(bool invert = false, double contrast = 0, double brightness = 0) {
    return FilterPrograms::grayUniforms(1, 1, invert, contrast, brightness);
}

FilterPrograms::Uniforms threshold(bool invert, double t = 128) {
    return FilterPrograms::thresholdUniforms(1, 1, invert, t);
}

}  // namespace

TEST(FilterPrograms, PixelValues) {
    constexpr quint32 empty = 0;
    constexpr quint32 ink = 0x000000FF;
    struct Case {
        const char* name;
        Program program;
        FilterPrograms::Uniforms u;
        quint32 in;
        quint32 out;
    };
    // Red gives 0.299 * 255 = 76 = 0x4C, and invert takes 0x64 = 100 to 155 = 0x9B. Contrast +1
    // takes 50 to 100, so it scales from zero and not around mid grey. Black at alpha 0x80 over
    // white is 255 - 128 = 127 = 0x7F, which is ink at a threshold of 128 but empty at 100. Ink
    // lies strictly below the threshold, so 128 itself is empty.
    const Case cases[] = {
        {"grey: white is empty", Program::gray, gray(), 0xFFFFFFFF, empty},
        {"grey: black stays black", Program::gray, gray(), 0x000000FF, 0x000000FF},
        {"grey: luminance of red", Program::gray, gray(), 0xFF0000FF, 0x4C4C4CFF},
        {"grey: invert turns black empty", Program::gray, gray(true), 0x000000FF, empty},
        {"grey: invert of mid grey", Program::gray, gray(true), 0x646464FF, 0x9B9B9BFF},
        {"grey: contrast +1 doubles", Program::gray, gray(false, 1.0), 0x323232FF, 0x646464FF},
        {"grey: brightness +0.2 adds 51", Program::gray, gray(false, 0, 0.2), 0x323232FF, 0x656565FF},
        {"grey: half-transparent black over white", Program::gray, gray(), 0x00000080, 0x7F7F7FFF},
        {"grey: transparent stays empty even inverted", Program::gray, gray(true), 0x12345600, empty},
        {"bw: dark is ink", Program::bw, threshold(false), 0x7F7F7FFF, ink},
        {"bw: at the threshold is empty", Program::bw, threshold(false), 0x808080FF, empty},
        {"bw: invert flips", Program::bw, threshold(true), 0x7F7F7FFF, empty},
        {"bw: half-transparent black reads as mid grey", Program::bw, threshold(false, 128), 0x00000080, ink},
        {"bw: ... and is light below that", Program::bw, threshold(false, 100), 0x00000080, empty},
        {"bw: transparent stays empty even inverted", Program::bw, threshold(true), 0x00000000, empty},
        {"seal: transparent stays empty even inverted", Program::seal, threshold(true), 0x00000000, empty},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The second run only supplies the value in hex for the failure message.
        EXPECT_EQ(one(c.program, c.u, c.in), c.out) << std::hex << one(c.program, c.u, c.in);
    }
}

TEST(FilterPrograms, ThresholdFiltersAreBinaryAndInvertIsTheirComplement) {
    // Only the opaque picture can show the complement: a fully transparent pixel is empty with and
    // without invert, so the two results would be equal there.
    const QImage opaque = test::noise(37, 23, true);
    const QImage mixed = test::noise(37, 23, false);
    for (Program program : {Program::bw, Program::seal}) {
        SCOPED_TRACE(program == Program::bw ? "bw" : "seal");
        const auto u = FilterPrograms::thresholdUniforms(37, 23, false, 128);
        const auto inv = FilterPrograms::thresholdUniforms(37, 23, true, 128);
        const QImage plain = FilterPrograms::runSingleThreaded(program, u, opaque);
        const QImage inverted = FilterPrograms::runSingleThreaded(program, inv, opaque);
        const QImage partly = FilterPrograms::runSingleThreaded(program, u, mixed);
        for (int y = 0; y < 23; ++y) {
            for (int x = 0; x < 37; ++x) {
                const quint32 a = test::rgbaAt(plain, x, y);
                const quint32 b = test::rgbaAt(inverted, x, y);
                // ASSERT ends the test at the first bad pixel instead of reporting up to 37 * 23 =
                // 851 of them.
                ASSERT_TRUE(a == 0 || a == 0xFF) << x << "," << y;
                ASSERT_TRUE(b == 0 || b == 0xFF) << x << "," << y;
                // Both values are known to be 0 or 0xFF here, so being unequal makes them exact
                // opposites.
                ASSERT_NE(a, b) << x << "," << y;
                const quint32 p = test::rgbaAt(partly, x, y);
                ASSERT_TRUE(p == 0 || p == 0xFF);
                if (mixed.pixelColor(x, y).alpha() == 0) {
                    ASSERT_EQ(p, 0u);
                }
            }
        }
    }
}

TEST(FilterPrograms, SealDropsSpecksAndFillsPinholes) {
    std::vector<quint32> speck(25, 0xFFFFFFFF);
    // Index 12 is 2 * 5 + 2, the centre of the 5 x 5 picture, with two pixels of the other colour
    // on every side.
    speck[12] = 0x000000FF;
    std::vector<quint32> pinhole(25, 0x000000FF);
    pinhole[12] = 0xFFFFFFFF;
    const auto u = FilterPrograms::thresholdUniforms(5, 5, false, 128);
    EXPECT_EQ(test::rgbaAt(FilterPrograms::runSingleThreaded(Program::seal, u, test::fromPixels(5, 5, speck)),
                           2, 2),
              0u);
    EXPECT_EQ(test::rgbaAt(
                  FilterPrograms::runSingleThreaded(Program::seal, u, test::fromPixels(5, 5, pinhole)), 2, 2),
              0xFFu);
    // The bw program keeps the same speck, which shows that seal's result comes from the
    // surrounding pixels and not from the threshold alone.
    EXPECT_EQ(
        test::rgbaAt(FilterPrograms::runSingleThreaded(Program::bw, u, test::fromPixels(5, 5, speck)), 2, 2),
        0xFFu);
}

TEST(FilterPrograms, ParallelRowsGiveTheSinglePassPicture) {
    // 257 is prime, so the rows cannot be divided into several equal shares. The comparison is
    // exact, and as seal depends on neighbouring pixels, a wrong result where two shares meet
    // would show.
    const QImage input = test::noise(301, 257, false);
    const auto g = FilterPrograms::grayUniforms(301, 257, false, 0.3, -0.1);
    const auto t = FilterPrograms::thresholdUniforms(301, 257, true, 90);
    EXPECT_EQ(FilterPrograms::runParallel(Program::gray, g, input),
              FilterPrograms::runSingleThreaded(Program::gray, g, input));
    EXPECT_EQ(FilterPrograms::runParallel(Program::bw, t, input),
              FilterPrograms::runSingleThreaded(Program::bw, t, input));
    EXPECT_EQ(FilterPrograms::runParallel(Program::seal, t, input),
              FilterPrograms::runSingleThreaded(Program::seal, t, input));
}

class ImageHandleTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp keeps the test body from running, so nothing is logged to an
        // invalid folder.
        ASSERT_TRUE(dir_.isValid());
        setFileDirectoryForTesting(dir_.path());
    }
    // Runs before dir_ is destroyed, so the override does not outlive the folder it names.
    void TearDown() override { setFileDirectoryForTesting({}); }

    // A log that does not exist yet reads as no lines, which gives the first filter a starting
    // count of 0.
    QStringList perfLines() const {
        QFile file(QDir(dir_.path()).filePath(QStringLiteral("log/perf.log")));
        if (!file.open(QIODevice::ReadOnly)) return {};
        return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    QTemporaryDir dir_;
};

TEST_F(ImageHandleTest, EachFilterAnswersRawRgbaOfTheInputSizeAndLogsItsTime) {
    // 33 * 17 pixels of 4 bytes are 2244 bytes, and 2244 / 1024 is the 2.19KB expected in the log.
    // Another size changes that text.
    const ImageMeta input = ImageMeta::fromImage(test::noise(33, 17, false));
    struct Case {
        const char* name;
        std::function<QFuture<ImageMeta>()> run;
        int lines;
        const char* text;
    };
    const Case cases[] = {
        {"grey", [&] { return ImageHandle::grayImageShader(input).start(); }, 2, "着色器灰度化图片["},
        {"seal", [&] { return ImageHandle::sealImageShader(input, false, 128).start(); }, 1,
         "着色器印章化图片["},
        {"bw", [&] { return ImageHandle::bwImageShader(input, true, 128).start(); }, 1, "着色器黑白化图片["},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int before = int(perfLines().size());
        // result() blocks until the filter is done, and the log is read right after it, so the
        // line must be written before the future finishes.
        const ImageMeta out = c.run().result();
        EXPECT_EQ(out.image.size(), QSize(33, 17));
        EXPECT_EQ(out.image.format(), QImage::Format_RGBA8888);
        EXPECT_EQ(out.format, ImageByteFormat::rawRgba);
        EXPECT_FALSE(out.bytes.has_value());
        const QStringList lines = perfLines();
        ASSERT_EQ(lines.size() - before, c.lines);
        EXPECT_TRUE(lines.last().contains(QString::fromUtf8(c.text) + QStringLiteral("2.19KB]耗时:")))
            << lines.last().toStdString();
    }
    // Relies on grey being the first case: its extra line, the one not covered by the check of the
    // last line, opens the log.
    EXPECT_TRUE(perfLines().first().contains(QStringLiteral("grayImageShader 着色器灰度化图片[2.19KB]}")));
}

TEST_F(ImageHandleTest, NoPictureFailsTheFuture) {
    // start() itself must not throw, as it stands outside EXPECT_THROW; the missing picture is
    // reported through the future.
    QFuture<ImageMeta> run = ImageHandle::bwImageShader(ImageMeta{}, false, 128).start();
    EXPECT_THROW(run.waitForFinished(), ImageFilterError);
}
