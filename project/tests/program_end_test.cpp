#include "foundation/startup/program_end.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QSemaphore>
#include <QThreadPool>
#include <functional>
#include <string>
#include <vector>

#include "canvas/core/canvas_delegate.h"
#include "canvas/manager/canvas_element_manager.h"
#include "foundation/tests/temp_root.h"
#include "foundation/util/file_ex.h"
#include "project/element/kx_image_element.h"
#include "project/import/import_svg.h"
#include "project/io/canvas_folder_project.h"
#include "project/io/canvas_zip_project.h"
#include "project/io/project_worker.h"
#include "project/product/kx_product.h"
#include "project/tests/project_test_support.h"
#include "test_support/drawings.h"
#include "test_support/hang_guard.h"

namespace kx {
namespace {

// Once the program's end is raised, a read still under way has nobody to give its result to: it
// ends with ReadStopped, and never with part of a drawing or a decoder's half picture.
class ProgramEndTest : public TempRootTest {
protected:
    void TearDown() override {
        ProgramEnd::lowerForTesting();
        TempRootTest::TearDown();
    }

    QString projectFolder() const { return root() + QStringLiteral("/.project"); }

    // A stored project of a rectangle and a picture, as a save writes it.
    void storeProject() {
        CanvasDelegate delegate;
        delegate.canvasElementManager().resetElementList({test::rectElement(0, QStringLiteral("stored"))});
        CanvasFolderProject writer;
        ASSERT_TRUE(writer.saveProject(delegate));
    }

    // A stored project of a picture and enough shapes that each step of its read runs for a while:
    // its texts are far longer than the distance between two checks of the program's end.
    void storeLargeProject() {
        ElementBean picture;
        picture.mtype = ElementKind::bitmap;
        picture.width = 4;
        picture.height = 4;
        picture.imageFilter = 6;
        picture.imageOriginalUri = QStringLiteral("res/p.png");
        QList<ElementBean> records{picture};
        for (int i = 0; i < 2000; ++i) records.append(test::rectangleRecord(2 + i % 7));
        ProjectBean project = KXCanvasProject::createProjectBean();
        project.data = BeanJson::listToJsonText(records);
        ASSERT_TRUE(QDir().mkpath(projectFolder() + QStringLiteral("/res")));
        QFile file(projectFolder() + QStringLiteral("/.tqproject"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        const QByteArray text = BeanJson::toJsonBytes(project.toJson());
        ASSERT_GT(text.size(), 4 * 65536);
        file.write(text);
        file.close();
        ASSERT_TRUE(test::twoToneImage(4, 4, 30, 200).save(projectFolder() + QStringLiteral("/res/p.png")));
    }
};

TEST_F(ProgramEndTest, EveryLongReadEndsWithItsOwnError) {
    storeProject();
    const QString picture = root() + QStringLiteral("/photo.png");
    ASSERT_TRUE(test::twoToneImage(64, 48, 30, 200).save(picture));
    const QString archive = root() + QStringLiteral("/design.tq2");
    test::writeArchive(archive, QList<ElementBean>(20, test::rectangleRecord(2)));

    struct Case {
        const char* name;
        std::function<void()> read;
    };
    const Case cases[] = {
        {"an SVG import",
         [] { ImportSvg::readSvgElements(test::svgOfPaths(50), std::vector<SvgTextBox>()); }},
        {"a picture's decode", [&] { FileEx::toImage(picture); }},
        {"a stored picture's decode", [&] { CanvasFolderProject::readPicture(picture); }},
        {"the stored project", [&] { CanvasFolderProject::readProjectFolder(projectFolder()); }},
        {"an archive", [&] { CanvasZipProject::readArchive(archive); }},
        {"records", [] { KXCanvasProject::parseElementBeanList({test::rectangleRecord(2)}); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each reads when the program goes on: the stop is the only difference.
        ASSERT_NO_THROW(c.read());
        ProgramEnd::raise();
        EXPECT_THROW(c.read(), ReadStopped);
        ProgramEnd::lowerForTesting();
    }
}

// The restore read stopped by the program's end found nothing wrong with the stored project: it is
// neither set aside nor reported damaged, and the next start restores it.
TEST_F(ProgramEndTest, AStoppedRestoreLeavesTheStoredProjectInPlace) {
    storeProject();
    const QString stored = projectFolder() + QStringLiteral("/.tqproject");
    const QByteArray before = [&] {
        QFile file(stored);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();
    ASSERT_FALSE(before.isEmpty());

    KXProduct product;
    bool reported = false;
    ProgramEnd::raise();
    auto read = KXCanvasProject::readStoredProjectAsync(
        product, [&](const QString&, const QString&) { reported = true; });
    ASSERT_TRUE(test::waitForFuture(read, 60000));
    ProgramEnd::lowerForTesting();
    EXPECT_FALSE(read.result());
    EXPECT_FALSE(reported);
    EXPECT_TRUE(product.canvasDelegate().canvasElementManager().elements().empty());
    QFile file(stored);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), before);
    const QStringList aside =
        QDir(root()).entryList({QStringLiteral(".project.damaged-*")}, QDir::AllEntries | QDir::Hidden);
    EXPECT_TRUE(aside.isEmpty()) << aside.join(u' ').toStdString();

    auto again = KXCanvasProject::readStoredProjectAsync(product);
    ASSERT_TRUE(test::waitForFuture(again, 60000));
    ASSERT_TRUE(again.result());
    EXPECT_EQ(again.result()->elements.size(), 1u);
}

// The end raised as a step of the restore read begins is met inside that step: the step never ends.
// A check only between the steps would let each run to its end, seconds for a large design.
TEST_F(ProgramEndTest, ARestoreReadStopsInsideEachOfItsSteps) {
    storeLargeProject();
    std::vector<std::string> seen;
    std::string stopIn;
    CanvasFolderProject::readStepHook() = [&](const char* step, bool ended) {
        seen.push_back(std::string(ended ? "end " : "") + step);
        if (!ended && stopIn == step) ProgramEnd::raise();
    };
    // A read left to its end passes every step and finds the picture.
    const auto whole = CanvasFolderProject::readProjectFolder(projectFolder());
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->pictures.size(), 1u);
    const std::vector<std::string> steps{"file", "project", "records", "compare", "elements", "pictures"};
    std::vector<std::string> expected;
    for (const std::string& step : steps) expected.insert(expected.end(), {step, "end " + step});
    EXPECT_EQ(seen, expected);
    for (const std::string& step : steps) {
        SCOPED_TRACE(step);
        seen.clear();
        stopIn = step;
        EXPECT_THROW(CanvasFolderProject::readProjectFolder(projectFolder()), ReadStopped);
        ProgramEnd::lowerForTesting();
        ASSERT_FALSE(seen.empty());
        EXPECT_EQ(seen.back(), step);
    }
    CanvasFolderProject::readStepHook() = nullptr;
}

// A named pipe where the project names a picture would wait for a writer for ever, and with it the
// restore and every save after it: it is a missing picture.
TEST_F(ProgramEndTest, APictureThatIsNotAFileReadsAsMissing) {
    storeLargeProject();
    const QString picture = projectFolder() + QStringLiteral("/res/p.png");
    ASSERT_TRUE(QFile::remove(picture));
    ASSERT_EQ(::mkfifo(QFile::encodeName(picture).constData(), 0600), 0);
    test::HangGuard guard("the read of a stored project whose picture is a named pipe");
    const auto read = CanvasFolderProject::readProjectFolder(projectFolder());
    ASSERT_TRUE(read);
    EXPECT_TRUE(read->pictures.empty());
    EXPECT_EQ(read->elements.size(), 2001u);
    EXPECT_TRUE(CanvasFolderProject::readPicture(picture).isNull());
}

// The application's end drops the restore's answer queued for the UI thread: the read ends with no
// answer instead of the process waiting for ever for one.
TEST_F(ProgramEndTest, ARestoreWhoseQueuedAnswerTheEndDropsEnds) {
    storeProject();
    KXProduct product;
    bool reported = false;
    // The read waits until its answer is handed over: one that ended first would be taken at once,
    // with nothing queued to drop.
    QSemaphore handedOver;
    ProjectWorker::gate() = [&](const char*) { handedOver.acquire(); };
    auto read = KXCanvasProject::readStoredProjectAsync(
        product, [&](const QString&, const QString&) { reported = true; });
    ProjectWorker::gate() = nullptr;
    handedOver.release();
    // The worker's answer is queued once it ends; the UI thread never takes it.
    QThreadPool::globalInstance()->waitForDone();
    {
        test::HangGuard guard("dropping the restore's queued answer");
        ProgramEnd::dropQueuedWork();
    }
    EXPECT_TRUE(read.isFinished());
    EXPECT_EQ(read.resultCount(), 0);
    EXPECT_FALSE(reported);
    EXPECT_TRUE(QFile::exists(projectFolder() + QStringLiteral("/.tqproject")));
}

}  // namespace
}  // namespace kx
