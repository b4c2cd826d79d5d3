#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <functional>
#include <optional>

#include "canvas/core/canvas_delegate.h"
#include "canvas/manager/canvas_element_manager.h"
#include "foundation/file_log/log_ex.h"
#include "foundation/tests/temp_root.h"
#include "project/bean/bean_json.h"
#include "project/io/canvas_folder_project.h"
#include "project/product/kx_product.h"
#include "project/tests/folder_project_fixture.h"
#include "project/tests/project_test_support.h"

namespace kx::damagedproject {
namespace {

using folderproject::pngOf;
using folderproject::readAll;
using folderproject::writeAll;

// Every file below the root with these bytes, the live project folder left out.
QStringList copiesOf(const QString& root, const QString& live, const QByteArray& bytes) {
    QStringList found;
    QDirIterator files(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString path = files.next();
        if (!path.startsWith(live + QLatin1Char('/')) && readAll(path) == bytes) found << path;
    }
    return found;
}

class DamagedProjectTest : public TempRootTest {
protected:
    QString folder() const { return root() + QStringLiteral("/.project"); }
};

// A stored project that cannot be read is set aside with the pictures it names, where the saves of
// the design made instead never remove them, and the reason is in "error.log".
TEST_F(DamagedProjectTest, ItIsSetAsideWithItsPicturesWhereNoSaveRemovesThem) {
    struct Case {
        const char* name;
        QByteArray damage;
    };
    const Case cases[] = {
        {"a width beyond a double", QByteArrayLiteral("1e400")},
        {"a bare NaN", QByteArrayLiteral("NaN")},
    };
    const QString errorLog = fileFolder(LogEx::kLogFolder) + QLatin1Char('/') + LogEx::kErrorLog;
    QRgb colour = 0xff336699;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QList<ElementBean> records;
        QList<QByteArray> pictures;
        for (int i = 0; i < 2; ++i, colour += 0x101010) {
            ElementBean picture;
            picture.mtype = ElementKind::bitmap;
            picture.width = 5;
            picture.height = 3;
            picture.imageFilter = 6;
            picture.imageOriginalUri = QStringLiteral("res/%1.png").arg(records.size());
            records << picture;
            pictures << pngOf(colour);
            ASSERT_TRUE(writeAll(folder() + QLatin1Char('/') + *picture.imageOriginalUri, pictures.back()));
        }
        ElementBean odd = test::rectangleRecord(10);
        odd.width = 4242.25;
        records << odd;
        ProjectBean project = KXCanvasProject::createProjectBean();
        project.data = BeanJson::listToJsonText(records);
        QByteArray stored = BeanJson::toJsonBytes(project.toJson());
        ASSERT_EQ(stored.count("4242.25"), 1);
        stored.replace("4242.25", c.damage);
        ASSERT_TRUE(writeAll(folder() + QStringLiteral("/.tqproject"), stored));
        const qsizetype loggedBefore = readAll(errorLog).size();

        KXProduct product;
        QString reported;
        auto opened = KXCanvasProject::openProject(
            product, [](const ProjectBean&, const ElementList&) { return true; },
            [&](const QString& movedTo, const QString&) { reported = movedTo; });
        EXPECT_FALSE(opened.result());
        EXPECT_TRUE(readAll(reported) == stored) << reported.toStdString();
        EXPECT_TRUE(readAll(errorLog).mid(loggedBefore).contains(reported.toUtf8()));

        // The user goes on with a new design and saves it with its pictures.
        CanvasDelegate& canvas = product.canvasDelegate();
        canvas.canvasElementManager().addElement(test::rectElement(0));
        ASSERT_TRUE(product.canvasProject().saveProject(canvas, true));
        ASSERT_TRUE(product.canvasProject().saveProject(canvas, true));
        EXPECT_EQ(copiesOf(root(), folder(), stored).size(), 1);
        // Beside the set-aside file, as it names them.
        for (qsizetype i = 0; i < pictures.size(); ++i) {
            EXPECT_EQ(copiesOf(root(), folder(), pictures[i]).join(QLatin1Char(' ')).toStdString(),
                      QFileInfo(reported).dir().filePath(*records[i].imageOriginalUri).toStdString());
        }
        QDir(folder()).removeRecursively();
    }
}

// The project "cut off half-way" while it was written, naming its picture.
struct CutProject {
    QByteArray stored;
    QByteArray picture;
};

CutProject writeCutProject(const QString& folder) {
    ElementBean image;
    image.mtype = ElementKind::bitmap;
    image.width = 5;
    image.height = 3;
    image.imageFilter = 6;
    image.imageOriginalUri = QStringLiteral("res/p0.png");
    ProjectBean project = KXCanvasProject::createProjectBean();
    project.data = BeanJson::listToJsonText(QList<ElementBean>{image, test::rectangleRecord(10)});
    const QByteArray whole = BeanJson::toJsonBytes(project.toJson());
    CutProject cut{whole.left(whole.size() / 2), pngOf(0xff336699)};
    EXPECT_TRUE(cut.stored.contains("res/p0.png"));
    EXPECT_TRUE(writeAll(folder + QStringLiteral("/.tqproject"), cut.stored));
    EXPECT_TRUE(writeAll(folder + QStringLiteral("/res/p0.png"), cut.picture));
    return cut;
}

// The paths below the root that the text names (the temporary root has no blanks in it).
QStringList pathsNamed(const QString& root, const QByteArray& text) {
    QStringList paths;
    const QRegularExpression path(QRegularExpression::escape(root) + QStringLiteral("[^ \\n]*"));
    for (auto match = path.globalMatch(QString::fromUtf8(text)); match.hasNext();)
        paths << match.next().captured();
    return paths;
}

// Where the folder above the project cannot be written, the damaged project is kept where the
// program can still write and no save cleans: the project folder itself. Only when nothing can be
// written is it lost, and then "error.log" says so and names no place it is not; the saves go on.
TEST_F(DamagedProjectTest, ItIsKeptWhereverItCanBeAndTheLogNamesOnlyWhatExists) {
    enum class Kept { beside, insideTheProjectFolder, nowhere };
    struct Case {
        const char* name;
        // Whether the set-aside may make this path.
        std::function<bool(const QString& root, const QString& path)> writable;
        Kept kept;
    };
    const Case cases[] = {
        {"everything writable", [](const QString&, const QString&) { return true; }, Kept::beside},
        {"the folder cannot move as a whole",
         [](const QString& root, const QString& path) { return QFileInfo(path).absolutePath() != root; },
         Kept::beside},
        {"the folder above read-only",
         // Nothing new in the root: only inside folders that are there already.
         [](const QString& root, const QString& path) {
             const QString first = QDir(root).relativeFilePath(path).section(QLatin1Char('/'), 0, 0);
             return QFileInfo(QDir(root).filePath(first)).isDir();
         },
         Kept::insideTheProjectFolder},
        {"nothing writable", [](const QString&, const QString&) { return false; }, Kept::nowhere},
    };
    const QString errorLog = fileFolder(LogEx::kLogFolder) + QLatin1Char('/') + LogEx::kErrorLog;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CutProject cut = writeCutProject(folder());
        const qsizetype loggedBefore = readAll(errorLog).size();

        KXProduct product;
        product.canvasProject().beforeSetAsideWrite = [&](const QString& path) {
            return c.writable(root(), path);
        };
        std::optional<QString> reported;
        auto opened = KXCanvasProject::openProject(
            product, [](const ProjectBean&, const ElementList&) { return true; },
            [&](const QString& movedTo, const QString&) { reported = movedTo; });
        EXPECT_FALSE(opened.result());
        ASSERT_TRUE(reported);
        // The user goes on with a new design and saves it with its pictures.
        CanvasDelegate& canvas = product.canvasDelegate();
        canvas.canvasElementManager().addElement(test::rectElement(0, QStringLiteral("new")));
        ASSERT_TRUE(product.canvasProject().saveProject(canvas, true));

        const QByteArray logged = readAll(errorLog).mid(loggedBefore);
        for (const QString& path : pathsNamed(root(), logged))
            EXPECT_TRUE(QFileInfo::exists(path)) << path.toStdString();
        const QDir keptIn = QFileInfo(*reported).dir();
        // The folder that holds the kept copy's own folder.
        const std::string keptUnder = QFileInfo(keptIn.absolutePath()).absolutePath().toStdString();
        switch (c.kept) {
            case Kept::beside:
                EXPECT_EQ(keptUnder, root().toStdString());
                break;
            case Kept::insideTheProjectFolder:
                EXPECT_EQ(keptUnder, folder().toStdString());
                break;
            case Kept::nowhere:
                EXPECT_TRUE(reported->isEmpty()) << reported->toStdString();
                EXPECT_TRUE(logged.contains("无法保留")) << logged.toStdString();
                EXPECT_TRUE(pathsNamed(root(), logged).isEmpty()) << logged.toStdString();
                break;
        }
        if (c.kept != Kept::nowhere) {
            EXPECT_TRUE(logged.contains(reported->toUtf8())) << logged.toStdString();
            EXPECT_EQ(readAll(*reported), cut.stored);
            EXPECT_EQ(readAll(keptIn.filePath(QStringLiteral("res/p0.png"))), cut.picture);
        }
        // What was saved is the new design.
        CanvasFolderProject reader;
        ElementList restored;
        ASSERT_TRUE(reader.parseProject(restored, nullptr));
        ASSERT_EQ(restored.size(), 1u);
        EXPECT_EQ(restored.front()->paintState().elementName.value_or(QString()), QStringLiteral("new"));
        for (const QFileInfo& entry :
             QDir(root()).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden))
            if (entry.fileName() != LogEx::kLogFolder) QDir(entry.absoluteFilePath()).removeRecursively();
    }
}

// Something at the project file's place that is not a file cannot be read, nor written over by a
// save: it is set aside as a damaged project is, and the saves after it store the new design.
TEST_F(DamagedProjectTest, WhatIsNotAFileAtTheProjectFilesPlaceIsSetAside) {
    struct Case {
        const char* name;
        std::function<bool(const QString& path)> make;
    };
    const Case cases[] = {
        {"a folder", [](const QString& path) { return QDir().mkpath(path); }},
        // Opened to be read, it would wait for a writer for ever.
        {"a named pipe",
         [](const QString& path) { return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0; }},
    };
    const QString errorLog = fileFolder(LogEx::kLogFolder) + QLatin1Char('/') + LogEx::kErrorLog;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(QDir().mkpath(folder()));
        ASSERT_TRUE(c.make(folder() + QStringLiteral("/.tqproject")));
        const qsizetype loggedBefore = readAll(errorLog).size();

        KXProduct product;
        QString reported;
        auto opened = KXCanvasProject::openProject(
            product, [](const ProjectBean&, const ElementList&) { return true; },
            [&](const QString& movedTo, const QString&) { reported = movedTo; });
        EXPECT_FALSE(opened.result());
        EXPECT_TRUE(product.canvasDelegate().canvasElementManager().elements().empty());
        EXPECT_FALSE(reported.isEmpty());
        EXPECT_TRUE(QFileInfo::exists(reported)) << reported.toStdString();
        EXPECT_FALSE(QFileInfo::exists(folder() + QStringLiteral("/.tqproject")));
        EXPECT_TRUE(readAll(errorLog).mid(loggedBefore).contains(reported.toUtf8()));

        CanvasDelegate& canvas = product.canvasDelegate();
        canvas.canvasElementManager().addElement(test::rectElement(0, QStringLiteral("new")));
        ASSERT_TRUE(product.canvasProject().saveProject(canvas, true));
        CanvasFolderProject reader;
        ElementList restored;
        ASSERT_TRUE(reader.parseProject(restored, nullptr));
        ASSERT_EQ(restored.size(), 1u);
        EXPECT_EQ(restored.front()->paintState().elementName.value_or(QString()), QStringLiteral("new"));
        QDir(folder()).removeRecursively();
    }
}

}  // namespace
}  // namespace kx::damagedproject
