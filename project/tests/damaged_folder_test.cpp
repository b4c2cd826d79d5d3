#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QMap>
#include <functional>
#include <optional>

#include "canvas/core/canvas_delegate.h"
#include "canvas/manager/canvas_element_control_manager.h"
#include "canvas/manager/canvas_element_manager.h"
#include "foundation/file_log/log_ex.h"
#include "foundation/tests/temp_root.h"
#include "foundation/util/png_encoder.h"
#include "project/bean/bean_json.h"
#include "project/bean/project_text_reader.h"
#include "project/element/kx_image_element.h"
#include "project/io/canvas_folder_project.h"
#include "project/product/kx_product.h"
#include "project/tests/folder_project_fixture.h"
#include "project/tests/project_test_support.h"

namespace kx::damagedfolder {
namespace {

using folderproject::pngOf;
using folderproject::readAll;
using folderproject::writeAll;

std::shared_ptr<KXImageElement> pictureElement(QRgb colour) {
    ElementBean bean;
    bean.mtype = ElementKind::bitmap;
    bean.left = 2;
    bean.top = 4;
    bean.width = 5;
    bean.height = 3;
    bean.imageFilter = 6;  // leaves the picture as it is: no filter run to wait for
    auto element = std::make_shared<KXImageElement>();
    element->originalImage.loadFromData(pngOf(colour));
    element->initElementFromBean(bean);
    return element;
}

// Every file below the folder with its bytes, by path relative to it.
QMap<QString, QByteArray> filesBelow(const QString& folder) {
    QMap<QString, QByteArray> files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        files.insert(QDir(folder).relativeFilePath(path), readAll(path));
    }
    return files;
}

// A stored project of one picture and one rectangle, its picture file written only when asked.
QByteArray storedProject(std::optional<QString> laserOptions = std::nullopt) {
    ElementBean picture;
    picture.mtype = ElementKind::bitmap;
    picture.width = 5;
    picture.height = 3;
    picture.imageFilter = 6;
    picture.imageOriginalUri = QStringLiteral("res/a.png");
    ProjectBean project = KXCanvasProject::createProjectBean();
    if (laserOptions) project.laserOptions = laserOptions;
    project.data = BeanJson::listToJsonText(QList<ElementBean>{picture, test::rectangleRecord(10)});
    return BeanJson::toJsonBytes(project.toJson());
}

class DamagedFolderTest : public TempRootTest {
protected:
    QString folder() const { return root() + QStringLiteral("/.project"); }
    QString res() const { return folder() + QStringLiteral("/res"); }
    // A folder of someone else's beside the project.
    QString outside() const { return root() + QStringLiteral("/holiday"); }

    // Opens the stored project as the program does; answers where a damaged one was moved to.
    std::optional<QString> open(KXProduct& product) {
        std::optional<QString> reported;
        KXCanvasProject::openProject(
            product, [](const ProjectBean&, const ElementList&) { return true; },
            [&](const QString& movedTo, const QString&) { reported = movedTo; });
        return reported;
    }
};

// A "res" that is not a folder of the project's own (a link to the user's other files, a file, a link
// to nothing) is damage: a project stored with it is set aside as a damaged one is, a save meeting it
// moves it aside inside the project, and no file outside the project is ever written or removed.
TEST_F(DamagedFolderTest, AResThatIsNotAFolderOfItsOwnIsSetAsideAndNothingOutsideIsTouched) {
    struct Case {
        const char* name;
        std::function<bool(const QString& res, const QString& outside)> make;
    };
    const Case cases[] = {
        {"a link to another folder",
         [](const QString& res, const QString& outside) { return QFile::link(outside, res); }},
        {"a file", [](const QString& res, const QString&) { return writeAll(res, "not pictures"); }},
        {"a link to nothing",
         [](const QString& res, const QString& outside) {
             return QFile::link(outside + QStringLiteral("/gone"), res);
         }},
    };
    const QByteArray stored = storedProject();
    for (const Case& c : cases) {
        for (const bool withProject : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (withProject ? ", with a stored project" : ", alone"));
            ASSERT_TRUE(writeAll(outside() + QStringLiteral("/a.png"), pngOf(0xff102030)));
            ASSERT_TRUE(writeAll(outside() + QStringLiteral("/letter.txt"), "dear"));
            ASSERT_TRUE(writeAll(outside() + QStringLiteral("/sub/tax.pdf"), "numbers"));
            const QMap<QString, QByteArray> others = filesBelow(outside());
            ASSERT_TRUE(QDir().mkpath(folder()));
            if (withProject) ASSERT_TRUE(writeAll(folder() + QStringLiteral("/.tqproject"), stored));
            ASSERT_TRUE(c.make(res(), outside()));
            const QByteArray resBytes = readAll(res());

            KXProduct product;
            const std::optional<QString> reported = open(product);
            EXPECT_TRUE(product.canvasDelegate().canvasElementManager().elements().empty());
            if (withProject) {
                ASSERT_TRUE(reported);
                EXPECT_EQ(readAll(*reported), stored);
            } else {
                EXPECT_FALSE(reported);
            }

            // The user goes on with a design of one picture, moves it and saves again.
            CanvasDelegate& canvas = product.canvasDelegate();
            const auto picture = pictureElement(0xff336699);
            canvas.canvasElementManager().addElement(picture);
            const auto saved = product.canvasProject().saveProject(canvas, true);
            ASSERT_TRUE(saved);
            canvas.canvasElementManager().canvasElementControlManager().translateElement(picture, 3, 0);
            ASSERT_TRUE(product.canvasProject().saveProject(canvas, true));

            EXPECT_EQ(filesBelow(outside()), others);
            EXPECT_TRUE(CanvasFolderProject::isOwnFolder(res()));
            const QString uri = picture->elementBean()->imageOriginalUri.value_or(QString());
            EXPECT_TRUE(uri.startsWith(QStringLiteral("res/"))) << uri.toStdString();
            EXPECT_EQ(readAll(folder() + QLatin1Char('/') + uri), pngOf(0xff336699));
            // A file there is kept, moved aside where the saves leave it.
            if (!resBytes.isEmpty()) EXPECT_TRUE(filesBelow(root()).values().contains(resBytes));

            CanvasFolderProject reader;
            ElementList restored;
            ASSERT_TRUE(reader.parseProject(restored, nullptr));
            ASSERT_EQ(restored.size(), 1u);
            const auto* back = dynamic_cast<KXImageElement*>(restored.front().get());
            ASSERT_TRUE(back);
            EXPECT_FALSE(back->originalImage.isNull());

            for (const QFileInfo& entry :
                 QDir(root()).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden))
                if (entry.fileName() != LogEx::kLogFolder) {
                    if (entry.isSymLink() || entry.isFile())
                        QFile::remove(entry.absoluteFilePath());
                    else
                        QDir(entry.absoluteFilePath()).removeRecursively();
                }
        }
    }
}

// The links below the folder that lead to `target`, found without going through any.
int linksTo(const QString& folder, const QString& target) {
    int links = 0;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo entry(it.next());
        if (entry.isSymLink() && entry.symLinkTarget() == target) ++links;
    }
    return links;
}

// A link where a save writes (the preview, the project file) leads out of the project: a project file
// that is one is set aside as damage when the project is opened, with the folder, and a save meeting
// one moves the link itself aside and writes a file of the project's own; what it leads to is never
// written, renamed or removed. The project folder may itself be a link: its entries are checked where
// it leads.
TEST_F(DamagedFolderTest, ALinkWhereASaveWritesIsSetAsideAndWhatItLeadsToIsNeverTouched) {
    struct Case {
        const char* name;
        const char* entry;
        const char* target;
    };
    const Case cases[] = {
        {"the preview, a link to a photo", "preview.png", "photo.png"},
        {"the preview, a link to nothing", "preview.png", "gone.png"},
        {"the project file, a link to a project elsewhere", ".tqproject", "other.tqproject"},
        {"the project file, a link to nothing", ".tqproject", "gone.tqproject"},
    };
    const QString real = root() + QStringLiteral("/real");
    for (const Case& c : cases) {
        for (const bool linkedFolder : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (linkedFolder ? ", the project folder a link" : ""));
            ASSERT_TRUE(writeAll(outside() + QStringLiteral("/photo.png"), pngOf(0xff102030)));
            ASSERT_TRUE(writeAll(outside() + QStringLiteral("/other.tqproject"), storedProject()));
            const QMap<QString, QByteArray> others = filesBelow(outside());
            if (linkedFolder) {
                ASSERT_TRUE(QDir().mkpath(real) && QFile::link(real, folder()));
            }
            {
                // The stored project, one of whose files is then a link.
                KXProduct first;
                first.canvasDelegate().canvasElementManager().addElement(pictureElement(0xff445566));
                ASSERT_TRUE(first.canvasProject().saveProject(first.canvasDelegate(), true));
            }
            const QString entry = folder() + QLatin1Char('/') + QString::fromLatin1(c.entry);
            const QString target = outside() + QLatin1Char('/') + QString::fromLatin1(c.target);
            ASSERT_TRUE(QFile::remove(entry) && QFile::link(target, entry));

            KXProduct product;
            const std::optional<QString> reported = open(product);
            CanvasDelegate& canvas = product.canvasDelegate();
            // A project file that is a link is damage, set aside, never restored from.
            const bool restores = QString::fromLatin1(c.entry) == QLatin1String("preview.png");
            EXPECT_EQ(reported.has_value(), !restores);
            EXPECT_EQ(canvas.canvasElementManager().elements().size(), restores ? 1u : 0u);

            // The user goes on with a picture, saves, moves it and saves again as the design page does.
            const auto picture = pictureElement(0xff336699);
            canvas.canvasElementManager().addElement(picture);
            ASSERT_TRUE(product.canvasProject().saveProject(canvas, true));
            canvas.canvasElementManager().canvasElementControlManager().translateElement(picture, 3, 0);
            ASSERT_TRUE(test::waitForFuture(product.canvasProject().saveProjectAsync(canvas, true)));

            EXPECT_EQ(filesBelow(outside()), others);
            // Kept, moved aside, not removed.
            EXPECT_EQ(linksTo(root(), target), 1);
            EXPECT_FALSE(QFileInfo(entry).isSymLink());
            EXPECT_FALSE(QFileInfo(folder() + QStringLiteral("/preview.png")).isSymLink());
            EXPECT_FALSE(QImage(folder() + QStringLiteral("/preview.png")).isNull());
            CanvasFolderProject reader;
            ElementList restored;
            ASSERT_TRUE(reader.parseProject(restored, nullptr));
            EXPECT_EQ(restored.size(), restores ? 2u : 1u);

            for (const QFileInfo& at : QDir(root()).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot |
                                                                  QDir::Hidden | QDir::System))
                if (at.fileName() != LogEx::kLogFolder) {
                    if (at.isSymLink() || at.isFile())
                        QFile::remove(at.absoluteFilePath());
                    else
                        QDir(at.absoluteFilePath()).removeRecursively();
                }
        }
    }
}

// The same for a picture's name, made a link the moment before the save writes it.
TEST_F(DamagedFolderTest, APictureNameThatIsALinkIsSetAsideAndWhatItLeadsToIsNeverWritten) {
    const QString target = outside() + QStringLiteral("/photo.png");
    ASSERT_TRUE(writeAll(target, pngOf(0xff102030)));
    const QMap<QString, QByteArray> others = filesBelow(outside());
    KXProduct product;
    CanvasDelegate& canvas = product.canvasDelegate();
    const auto picture = pictureElement(0xff336699);
    canvas.canvasElementManager().addElement(picture);
    int linked = 0;
    product.canvasProject().beforePictureWrite = [&](const QString& path) {
        linked += QFile::link(target, path) ? 1 : 0;
        return true;
    };
    ASSERT_TRUE(product.canvasProject().saveProject(canvas, true));
    product.canvasProject().beforePictureWrite = nullptr;
    EXPECT_EQ(linked, 1);
    EXPECT_EQ(filesBelow(outside()), others);
    const QString written =
        folder() + QLatin1Char('/') + picture->elementBean()->imageOriginalUri.value_or(QString());
    EXPECT_FALSE(QFileInfo(written).isSymLink());
    EXPECT_EQ(readAll(written), pngOf(0xff336699));
}

// A path inside the project by name may still lead out of it, through a link on the way.
TEST_F(DamagedFolderTest, APicturePathThroughALinkOutOfTheProjectIsNotInsideIt) {
    ASSERT_TRUE(QDir().mkpath(res()));
    ASSERT_TRUE(QDir().mkpath(outside()));
    ASSERT_TRUE(QFile::link(outside(), res() + QStringLiteral("/away")));
    ASSERT_TRUE(QFile::link(outside() + QStringLiteral("/a.png"), res() + QStringLiteral("/b.png")));
    ASSERT_TRUE(QFile::link(res(), folder() + QStringLiteral("/pictures")));
    struct Case {
        const char* uri;
        bool inside;
    };
    const Case cases[] = {
        {"res/a.png", true},         {"pictures/a.png", true},  // a link that stays inside
        {"res/away/a.png", false},   {"res/away/new/deeper.png", false},
        {"res/b.png", false},  // a link to a file outside, not there yet
        {"../holiday/a.png", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.uri);
        EXPECT_EQ(KXCanvasProject::resolveInside(folder(), QString::fromLatin1(c.uri)).has_value(), c.inside);
    }
}

// Layers that are no list of layers restore as the default ones: the saves after the restore, which
// count the elements into them, store the edits instead of failing one after another.
TEST_F(DamagedFolderTest, UnreadableLayersRestoreAsTheDefaultOnesAndTheEditsAreSaved) {
    const char* const texts[] = {"null", "xyz", "5", R"([{"version": "one"}])", "{}"};
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        ASSERT_TRUE(writeAll(res() + QStringLiteral("/a.png"), pngOf(0xff102030)));
        ASSERT_TRUE(
            writeAll(folder() + QStringLiteral("/.tqproject"), storedProject(QString::fromLatin1(text))));

        KXProduct product;
        EXPECT_FALSE(open(product));
        CanvasDelegate& canvas = product.canvasDelegate();
        ASSERT_EQ(canvas.canvasElementManager().elements().size(), 2u);
        canvas.canvasElementManager().addElement(test::rectElement(30));
        ASSERT_TRUE(product.canvasProject().saveProject(canvas, true));

        CanvasFolderProject reader;
        ElementList restored;
        const auto bean = reader.parseProject(restored, nullptr);
        ASSERT_TRUE(bean);
        EXPECT_EQ(restored.size(), 3u);
        const auto layers = bean->laserOptionsList();
        ASSERT_TRUE(layers);
        ASSERT_EQ(layers->size(), LaserOptionsBean::defaultLayerList().size());
        int counted = 0;
        for (const LaserOptionsBean& layer : *layers) counted += int(layer.nCount);
        EXPECT_EQ(counted, 3);
        QDir(folder()).removeRecursively();
    }
}

// A save that cannot put its project file in place (a full disk) leaves the stored project whole:
// the old preview beside the old project file, not the new design's preview beside it.
TEST_F(DamagedFolderTest, ASaveThatCannotPutItsProjectInPlaceLeavesTheOldPreview) {
    KXProduct product;
    CanvasDelegate& canvas = product.canvasDelegate();
    canvas.canvasElementManager().addElement(test::rectElement(0));
    CanvasFolderProject& project = product.canvasProject();
    ASSERT_TRUE(project.saveProject(canvas, true));
    const QString preview = folder() + QStringLiteral("/preview.png");
    const QByteArray oldPreview = readAll(preview);
    const QByteArray oldProject = readAll(folder() + QStringLiteral("/.tqproject"));
    ASSERT_FALSE(oldPreview.isEmpty());

    canvas.canvasElementManager().addElement(test::rectElement(40));
    project.beforeProjectCommit = [](const QString&) { return false; };
    EXPECT_FALSE(project.saveProject(canvas, true));
    EXPECT_EQ(readAll(preview), oldPreview);
    EXPECT_EQ(readAll(folder() + QStringLiteral("/.tqproject")), oldProject);
    EXPECT_EQ(QDir(folder()).entryList(QDir::Files | QDir::Hidden),
              (QStringList{QStringLiteral(".tqproject"), QStringLiteral("preview.png")}));

    project.beforeProjectCommit = nullptr;
    ASSERT_TRUE(project.saveProject(canvas, true));
    EXPECT_NE(readAll(preview), oldPreview);
    EXPECT_NE(readAll(folder() + QStringLiteral("/.tqproject")), oldProject);
}

// A preview that cannot be encoded, for want of memory to convert it, ends the save with no result
// before anything is put in place: the stored design stays whole with its own preview, and the next
// save writes the design.
TEST_F(DamagedFolderTest, ASaveWhosePreviewCannotBeEncodedLeavesTheStoredDesign) {
    KXProduct product;
    CanvasDelegate& canvas = product.canvasDelegate();
    CanvasFolderProject& project = product.canvasProject();
    canvas.canvasElementManager().addElement(pictureElement(0xff336699));
    // Wide enough for the encoder to write the preview itself, a band of rows at a time.
    canvas.canvasElementManager().addElement(test::rectElement(100));
    ASSERT_TRUE(project.saveProject(canvas, true));
    const QMap<QString, QByteArray> stored = filesBelow(folder());
    ASSERT_TRUE(PngEncoder::coversItself(QImage(folder() + QStringLiteral("/preview.png"))));
    for (const bool async : {false, true}) {
        SCOPED_TRACE(async ? "saved on a worker" : "saved on the calling thread");
        canvas.canvasElementManager().addElement(pictureElement(0xff102030 + (async ? 1 : 0)));
        PngEncoder::conversionHook() = [](int) { return false; };
        std::optional<ProjectBean> saved;
        if (async) {
            const auto saving = project.saveProjectAsync(canvas, true);
            EXPECT_TRUE(test::waitForFuture(saving));
            saved = saving.result();
        } else {
            saved = project.saveProject(canvas, true);
        }
        PngEncoder::conversionHook() = nullptr;
        EXPECT_FALSE(saved);
        EXPECT_EQ(filesBelow(folder()), stored);
    }
    ASSERT_TRUE(project.saveProject(canvas, true));
    ElementList restored;
    ASSERT_TRUE(CanvasFolderProject().parseProject(restored, nullptr));
    EXPECT_EQ(restored.size(), 4u);
}

// Nesting deeper than the readers take, in a key no record reads, is refused with its reason and the
// project set aside, before the general reader builds a tree of it.
TEST_F(DamagedFolderTest, AProjectNestedTooDeepIsSetAside) {
    const int depth = int(BeanJson::kMaxJsonDepth) + 10;
    QByteArray stored = storedProject();
    stored.insert(1, "\"extra\": " + QByteArray(depth, '[') + QByteArray(depth, ']') + ",");
    ASSERT_TRUE(writeAll(folder() + QStringLiteral("/.tqproject"), stored));
    KXProduct product;
    QString reason;
    KXCanvasProject::openProject(
        product, [](const ProjectBean&, const ElementList&) { return true; },
        [&](const QString&, const QString& error) { reason = error; });
    EXPECT_TRUE(product.canvasDelegate().canvasElementManager().elements().empty());
    EXPECT_TRUE(reason.contains(QStringLiteral("nested deeper"))) << reason.toStdString();
    EXPECT_FALSE(QFileInfo::exists(folder() + QStringLiteral("/.tqproject")));
}

// The fast reader refuses nesting past its depth, and the general one it then falls back to refuses
// the same: both read a text alike at the limit and past it, and a text of nothing but brackets ends
// at the limit, not at its end.
TEST(DeepNesting, BothReadersTakeTheSameDepth) {
    const auto nested = [](int depth, bool closed) {
        // The project record itself is one level.
        QByteArray text = "{\"version\": 2, \"extra\": " + QByteArray(depth - 1, '[');
        if (closed) text += QByteArray(depth - 1, ']') + "}";
        return text;
    };
    const int limit = int(BeanJson::kMaxJsonDepth);
    struct Case {
        int depth;
        bool closed;
        bool read;
    };
    const Case cases[] = {{limit, true, true}, {limit + 1, true, false}, {200'000, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.depth);
        const QByteArray text = nested(c.depth, c.closed);
        std::string general;
        std::string fast;
        try {
            ProjectBean::fromJson(BeanJson::parse(text, ProjectBean::kRecordName));
        } catch (const BeanJsonError& error) {
            general = error.what();
        }
        try {
            ProjectTextReader().readProject(text);
        } catch (const BeanJsonError& error) {
            fast = error.what();
        }
        EXPECT_EQ(general, fast);
        EXPECT_EQ(general.empty(), c.read) << general;
        if (!c.read) EXPECT_NE(general.find("nested deeper than 1024 levels"), std::string::npos) << general;
    }
}

}  // namespace
}  // namespace kx::damagedfolder
