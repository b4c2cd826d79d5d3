// The filters as fragment shaders. These run against a real OpenGL context (Xvfb with Mesa's
// software renderer in CI, see image_tools/CMakeLists.txt) and fail when none can be made, so a
// machine without one never passes them by skipping.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <functional>

#include "foundation/util/file_folders.h"
#include "image_tools/filter/filter_programs.h"
#include "image_tools/filter/gpu_filter_renderer.h"
#include "image_tools/filter/image_handle.h"
#include "image_tools/tests/test_app.h"
#include "test_support/wait_until.h"

using namespace kx;
using FilterPrograms::Program;

namespace {

// One renderer serves all the tests here, so compiled shaders and load counts carry over from one
// to the next. Counts are therefore compared with an earlier reading and not with a fixed number.
GpuFilterRenderer& gpu() {
    return GpuFilterRenderer::instance();
}

// Every grey level once opaque, then black and white through every alpha, then a colour ramp: each
// threshold meets pixels right at it, just below and just above.
QImage ramps() {
    std::vector<quint32> px;
    for (quint32 row = 0; row < 4; ++row) {
        for (quint32 v = 0; v < 256; ++v) {
            // For v = 100 the four rows get opaque grey 100, black at alpha 100, white at alpha
            // 100 and the colour (100, 155, 50). Black at alpha 127 over white reads as 128, so
            // the second row crosses a threshold of 128 as well.
            const quint32 pixel[] = {v << 24 | v << 16 | v << 8 | 255u, v, 0xFFFFFF00u | v,
                                     v << 24 | (255 - v) << 16 | (v / 2) << 8 | 255u};
            px.push_back(pixel[row]);
        }
    }
    return test::fromPixels(256, 4, px);
}

// Largest difference of any channel of any pixel, and where it is.
int largestDifference(const QImage& a, const QImage& b, QPoint* at) {
    // Both pictures need the same size and 4 bytes per pixel, as raw rows are compared. Equal
    // pictures leave *at untouched; otherwise it holds the first place with the largest
    // difference, byte i belonging to pixel i / 4.
    int worst = 0;
    for (int y = 0; y < a.height(); ++y) {
        const uchar* p = a.constScanLine(y);
        const uchar* q = b.constScanLine(y);
        for (int i = 0; i < a.width() * 4; ++i) {
            const int d = std::abs(int(p[i]) - int(q[i]));
            if (d > worst) {
                worst = d;
                *at = QPoint(i / 4, y);
            }
        }
    }
    return worst;
}

// Reads the log in the current file directory, which this fixture does not redirect, so older
// lines may be present. Callers count before and after.
QString perfLog() {
    QFile file(QDir(fileDirectory()).filePath(QStringLiteral("log/perf.log")));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

class GpuFilters : public ::testing::Test {
protected:
    void SetUp() override {
        QString why;
        // Asks for the smallest size, so that a refusal does not come from the picture being too
        // large.
        ASSERT_TRUE(gpu().canRun(QSize(1, 1), &why))
            << "no OpenGL context: " << why.toStdString() << " (run under xvfb-run with QT_QPA_PLATFORM=xcb)";
    }
};

TEST_F(GpuFilters, AgreeWithTheCpuProgramsWithinOneGreyLevel) {
    struct Picture {
        const char* name;
        QImage image;
    };
    // Pictures one pixel wide or high have no neighbours on some sides, which puts the edge
    // handling of seal to the test on both paths.
    const Picture pictures[] = {
        {"opaque noise", test::noise(37, 23, true)},
        {"noise with transparent pixels", test::noise(64, 48, false)},
        {"ramps of grey, alpha and colour", ramps()},
        {"one pixel", test::fromPixels(1, 1, {0x404040FFu})},
        {"one column", test::noise(1, 17, false)},
        {"one row", test::noise(19, 1, true)},
    };
    // uniforms is a function because the values depend on the picture's size, which is known only
    // inside the loop.
    struct Run {
        const char* name;
        Program program;
        std::function<FilterPrograms::Uniforms(int, int)> uniforms;
    };
    const auto gray = [](bool invert, double contrast, double brightness) {
        return [=](int w, int h) { return FilterPrograms::grayUniforms(w, h, invert, contrast, brightness); };
    };
    const auto threshold = [](bool invert, double t) {
        return [=](int w, int h) { return FilterPrograms::thresholdUniforms(w, h, invert, t); };
    };
    // The thresholds include the ends of the range: at 0 no level lies below, at 255 all but white
    // do. 90.5 falls between two levels, so 90 is ink and 91 is empty without any pixel being
    // exactly at the limit.
    const Run runs[] = {
        {"grey defaults", Program::gray, gray(false, 0, 0)},
        {"grey inverted", Program::gray, gray(true, 0, 0)},
        {"grey more contrast, darker", Program::gray, gray(false, 0.5, -0.2)},
        {"grey less contrast, lighter, inverted", Program::gray, gray(true, -0.7, 0.3)},
        {"black and white at 128", Program::bw, threshold(false, 128)},
        {"black and white inverted", Program::bw, threshold(true, 128)},
        {"black and white at 0", Program::bw, threshold(false, 0)},
        {"black and white at 255", Program::bw, threshold(false, 255)},
        {"black and white between levels", Program::bw, threshold(false, 90.5)},
        {"seal at 128", Program::seal, threshold(false, 128)},
        {"seal inverted", Program::seal, threshold(true, 128)},
        {"seal at 200", Program::seal, threshold(false, 200)},
    };
    for (const Picture& p : pictures) {
        for (const Run& r : runs) {
            SCOPED_TRACE(std::string(p.name) + ", " + r.name);
            const auto u = r.uniforms(p.image.width(), p.image.height());
            const QImage cpu = FilterPrograms::runSingleThreaded(r.program, u, p.image);
            const QImage shaded = gpu().run(r.program, u, p.image);
            // Size and format have to be settled before largestDifference() reads the raw rows; a
            // smaller picture would be read past its end.
            ASSERT_EQ(shaded.size(), p.image.size());
            ASSERT_EQ(shaded.format(), QImage::Format_RGBA8888);
            QPoint at;
            // One level allows for rounding in the grey program. For bw and seal it means an exact
            // match, since their channels are 0 or 255 and a flipped pixel would differ by 255.
            EXPECT_LE(largestDifference(shaded, cpu, &at), 1) << "at " << at.x() << "," << at.y();
        }
    }
}

TEST_F(GpuFilters, EachFilterAnswersOnReturnReadsItsAssetOnceAndLogsItsTime) {
    const QImage input = test::noise(33, 17, false);
    const ImageMeta meta = ImageMeta::fromImage(input);
    struct Case {
        const char* name;
        Program program;
        std::function<QFuture<ImageMeta>()> run;
        FilterPrograms::Uniforms uniforms;
        int lines;
        const char* text;
    };
    // The uniforms repeat the arguments of the call beside them, as the CPU result made from them
    // is the reference. Changing one, such as bw's inverted threshold of 100, means changing both.
    const Case cases[] = {
        {"grey", Program::gray, [&] { return ImageHandle::grayImageShader(meta).start(); },
         FilterPrograms::grayUniforms(33, 17, false, 0, 0), 2, "着色器灰度化图片[2.19KB]耗时:"},
        {"seal", Program::seal, [&] { return ImageHandle::sealImageShader(meta, false, 128).start(); },
         FilterPrograms::thresholdUniforms(33, 17, false, 128), 1, "着色器印章化图片[2.19KB]耗时:"},
        {"bw", Program::bw, [&] { return ImageHandle::bwImageShader(meta, true, 100).start(); },
         FilterPrograms::thresholdUniforms(33, 17, true, 100), 1, "着色器黑白化图片[2.19KB]耗时:"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int before = int(perfLog().count(QLatin1Char('\n')));
        const QFuture<ImageMeta> first = c.run();
        ASSERT_TRUE(first.isFinished()) << "the shader runs on the calling (UI) thread";
        // Read after the first run, since an earlier test may already have compiled this shader.
        // Only the second run must leave the count unchanged.
        const int loads = gpu().loadCount(c.program);
        EXPECT_TRUE(gpu().isCached(c.program));
        const ImageMeta out = c.run().result();
        EXPECT_EQ(gpu().loadCount(c.program), loads) << "the second run reuses the compiled shader";
        EXPECT_EQ(out.image.size(), input.size());
        EXPECT_EQ(out.format, ImageByteFormat::rawRgba);
        EXPECT_FALSE(out.bytes.has_value());
        QPoint at;
        EXPECT_LE(largestDifference(out.image,
                                    FilterPrograms::runSingleThreaded(c.program, c.uniforms, input), &at),
                  1);
        const QStringList lines = perfLog().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        // The filter ran twice since the count was taken, so twice its lines are expected: 4 for
        // grey, 2 for the others.
        ASSERT_EQ(lines.size() - before, 2 * c.lines);
        EXPECT_TRUE(lines.last().contains(QString::fromUtf8(c.text))) << lines.last().toStdString();
    }
}

TEST_F(GpuFilters, AShaderThatCannotBeLoadedFailsTheRunAndIsTriedAgainNextTime) {
    const ImageMeta meta = ImageMeta::fromImage(test::noise(8, 8, true));
    struct Case {
        const char* name;
        QString key;
        const char* error;
    };
    // The two cases fail at different stages: the first has no file to read, the second is read
    // but is not shader source.
    const Case cases[] = {
        {"missing asset", QStringLiteral("packages/kx_algorithm/shaders/none.frag"), "cannot be read"},
        {"not a shader", QStringLiteral(":/assets/tq_setting_config.json"), "does not compile"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        gpu().setAssetKeyForTesting(Program::bw, c.key);
        // The second attempt shows that a failure is not remembered: the asset is loaded again and
        // the count rises by one each time.
        for (int attempt = 0; attempt < 2; ++attempt) {
            const int loads = gpu().loadCount(Program::bw);
            QFuture<ImageMeta> run = ImageHandle::bwImageShader(meta, false, 128).start();
            // Even a failed run is finished on return, and the error comes out of
            // waitForFinished(), not out of start().
            ASSERT_TRUE(run.isFinished());
            try {
                run.waitForFinished();
                ADD_FAILURE() << "the run did not fail";
            } catch (const ShaderFilterError& error) {
                EXPECT_TRUE(QString::fromUtf8(error.what()).contains(QLatin1String(c.error))) << error.what();
            }
            EXPECT_FALSE(gpu().isCached(Program::bw));
            EXPECT_EQ(gpu().loadCount(Program::bw), loads + 1);
        }
    }
    // Clearing the key brings the working shader back, both for the check below and for later
    // tests on the shared renderer.
    gpu().setAssetKeyForTesting(Program::bw, {});
    const QFuture<ImageMeta> healed = ImageHandle::bwImageShader(meta, false, 128).start();
    ASSERT_TRUE(healed.isFinished());
    EXPECT_EQ(healed.result().image.size(), QSize(8, 8));
    EXPECT_TRUE(gpu().isCached(Program::bw));
}

TEST_F(GpuFilters, APictureWiderThanTheLargestTextureRunsOnTheCpu) {
    const int wide = gpu().maxTextureSize() + 1;
    EXPECT_FALSE(gpu().canRun(QSize(wide, 2)));
    const QImage input = test::noise(wide, 2, false);
    // The handle takes brightness before contrast, while grayUniforms() takes contrast first: 0.1,
    // 0.2 here matches 0.2, 0.1 in the expected picture.
    const QFuture<ImageMeta> run =
        ImageHandle::grayImageShader(ImageMeta::fromImage(input), 0.1, 0.2, false).start();
    // Unlike a shader run, this one may still be going when start() returns, so it has to be
    // waited for.
    ASSERT_TRUE(waitForFuture(run));
    // Compared exactly, without the tolerance of one level, because both sides are computed by the
    // CPU programs.
    EXPECT_EQ(run.result().image,
              FilterPrograms::runSingleThreaded(
                  Program::gray, FilterPrograms::grayUniforms(wide, 2, false, 0.2, 0.1), input));
}

}  // namespace
