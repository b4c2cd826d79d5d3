#include "project/io/canvas_folder_project.h"

#include <QBuffer>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QSaveFile>
#include <set>

#include "canvas/core/canvas_delegate.h"
#include "canvas/manager/canvas_element_iterable_ex.h"
#include "canvas/manager/canvas_element_manager.h"
#include "foundation/log/l.h"
#include "foundation/log/l_time.h"
#include "foundation/util/file_folders.h"
#include "project/bean/bean_json.h"
#include "project/element/kx_image_element.h"

namespace kx {

namespace {

bool writeAtomically(const QString& path, const QByteArray& bytes) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return false;
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

QByteArray pngBytes(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG")) return {};
    return bytes;
}

}  // namespace

QString CanvasFolderProject::defaultProjectPath() {
    return fileFolder(QStringLiteral(".project"));
}

void CanvasFolderProject::ensureProjectPath() {
    if (!projectPath) projectPath = defaultProjectPath();
    QDir().mkpath(*projectPath);
}

QImage CanvasFolderProject::readPicture(const QString& path) {
    QImageReader reader(path);
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    if (size.isValid() && qint64(size.width()) * size.height() > kMaxPicturePixels) {
        L::e(QStringLiteral("图片过大, 未加载:%1").arg(path));
        return {};
    }
    return reader.read();
}

std::optional<ProjectBean> CanvasFolderProject::saveProject(CanvasDelegate& delegate, bool saveRes) {
    const qint64 start = LTime::monotonicNow();
    ProjectBean bean = projectBean ? *projectBean : createProjectBean();
    const QImage preview = updateProjectBean(delegate, bean, saveRes);
    ensureProjectPath();
    const QString folder = *projectPath;
    const QDir dir(folder);

    std::set<QString> referenced;
    if (saveRes) {
        dir.mkpath(QString::fromLatin1(kResFolder));
        for (const auto& element : delegate.canvasElementManager().allSingleElements()) {
            auto* image = dynamic_cast<KXImageElement*>(element.get());
            if (!image || !image->elementBean() || image->originalImage.isNull()) continue;
            const QString uri = image->elementBean()->imageOriginalUri.value_or(QString());
            const auto path = resolveInside(folder, uri);
            const bool allowed = path && (!beforePictureWrite || beforePictureWrite(*path));
            if (!allowed || !writeAtomically(*path, pngBytes(image->originalImage))) {
                L::e(QStringLiteral("保存图片失败:") + folder + QLatin1Char('/') + uri);
                // The stored project still names only its own pictures; drop what this save added.
                for (const QString& written : referenced) QFile::remove(written);
                return std::nullopt;
            }
            referenced.insert(*path);
        }
    }
    if (!preview.isNull() &&
        !writeAtomically(dir.filePath(QString::fromLatin1(kPreviewFile)), pngBytes(preview))) {
        L::w(QStringLiteral("保存预览图失败:") + folder);
    }
    if (!writeAtomically(dir.filePath(QString::fromLatin1(kProjectFile)),
                         BeanJson::toJsonBytes(bean.toJson()))) {
        L::e(QStringLiteral("保存工程失败:") + folder);
        for (const QString& written : referenced) QFile::remove(written);
        return std::nullopt;
    }
    if (saveRes) {
        // Only now is the new project in place; pictures it no longer names can go. An empty canvas
        // leaves the stored records as they were, so their pictures stay too.
        if (bean.data) {
            try {
                for (const ElementBean& record : BeanJson::listFromJsonText<ElementBean>(*bean.data)) {
                    if (!record.imageOriginalUri) continue;
                    if (const auto path = resolveInside(folder, *record.imageOriginalUri))
                        referenced.insert(*path);
                }
            } catch (const std::exception&) {
                referenced.insert(QString());  // unreadable records: keep every picture
            }
        }
        QDir res(dir.filePath(QString::fromLatin1(kResFolder)));
        const bool keepAll = referenced.contains(QString());
        for (const QFileInfo& info :
             keepAll ? QFileInfoList() : res.entryInfoList(QDir::Files | QDir::Hidden)) {
            if (!referenced.contains(QDir::cleanPath(info.absoluteFilePath())))
                QFile::remove(info.absoluteFilePath());
        }
    }
    projectBean = bean;
    L::i(QStringLiteral("保存工程成功，是否存储图片资源[%1], 耗时: %2")
             .arg(saveRes ? QStringLiteral("true") : QStringLiteral("false"), LTime::diffTime(start)));
    return bean;
}

std::optional<ProjectBean> CanvasFolderProject::parseProject(ElementList& list,
                                                             TqNativeImageHandle* nativeApi) {
    const QString folder = projectPath.value_or(defaultProjectPath());
    QFile file(QDir(folder).filePath(QString::fromLatin1(kProjectFile)));
    if (!file.exists() || !file.open(QIODevice::ReadOnly)) return std::nullopt;
    const QByteArray text = file.readAll();
    if (text.isEmpty()) return std::nullopt;
    const ProjectBean bean = ProjectBean::fromJson(BeanJson::parse(text, ProjectBean::kRecordName));
    QList<ElementBean> records;
    if (bean.data) records = BeanJson::listFromJsonText<ElementBean>(*bean.data);
    const auto elements = parseElementBeanList(records, true);
    if (!elements) return bean;
    for (const auto& element : CanvasElementIterableEx::getAllSingleElement(*elements)) {
        auto* image = dynamic_cast<KXImageElement*>(element.get());
        if (!image || !image->elementBean() || !image->elementBean()->imageOriginalUri) continue;
        const auto path = resolveInside(folder, *image->elementBean()->imageOriginalUri);
        if (!path) {
            L::w(QStringLiteral("图片路径不在工程内, 已忽略:") + *image->elementBean()->imageOriginalUri);
            continue;
        }
        if (!QFile::exists(*path)) continue;
        image->originalImage = readPicture(*path);
        image->parseDataFromBean({.parseCacheData = true, .nativeApi = nativeApi});
    }
    list.insert(list.end(), elements->begin(), elements->end());
    return bean;
}

QString CanvasFolderProject::moveDamagedAside() {
    const QString folder = projectPath.value_or(defaultProjectPath());
    const QString from = QDir(folder).filePath(QString::fromLatin1(kProjectFile));
    const QString to =
        from + QStringLiteral(".damaged-") + QString::number(QDateTime::currentMSecsSinceEpoch());
    QFile::rename(from, to);
    return to;
}

}  // namespace kx
