#include "foundation/startup/program_end.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <functional>

#include "canvas/core/canvas_delegate.h"
#include "canvas/manager/canvas_element_manager.h"
#include "foundation/tests/temp_root.h"
#include "foundation/util/file_ex.h"
#include "project/import/import_svg.h"
#include "project/io/canvas_folder_project.h"
#include "project/io/canvas_zip_project.h"
#include "project/product/kx_product.h"
#include "project/tests/project_test_support.h"
#include "test_support/drawings.h"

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

}  // namespace
}  // namespace kx
