#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include "canvas/core/canvas_delegate.h"
#include "canvas/manager/canvas_element_manager.h"
#include "foundation/file_log/log_ex.h"
#include "foundation/tests/temp_root.h"
#include "foundation/util/image_ex.h"
#include "project/bean/bean_json.h"
#include "project/io/canvas_folder_project.h"
#include "project/product/kx_product.h"
#include "project/tests/project_test_support.h"

namespace kx::damagedproject {
namespace {

QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeAll(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QByteArray pngOf(QRgb colour) {
    QImage image(5, 3, QImage::Format_RGBA8888);
    image.fill(QColor::fromRgb(colour));
    return ImageEx::toBytes(image).value_or(QByteArray());
}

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

}  // namespace
}  // namespace kx::damagedproject
