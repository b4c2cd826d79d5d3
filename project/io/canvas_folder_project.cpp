#include "project/io/canvas_folder_project.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QSaveFile>
#include <QtConcurrent>
#include <set>

#include "canvas/core/canvas_delegate.h"
#include "canvas/element/element_group_painter.h"
#include "canvas/manager/canvas_element_iterable_ex.h"
#include "canvas/manager/canvas_element_manager.h"
#include "foundation/log/l.h"
#include "foundation/log/l_time.h"
#include "foundation/util/file_folders.h"
#include "foundation/util/image_ex.h"
#include "foundation/util/png_encoder.h"
#include "project/bean/bean_json.h"
#include "project/element/kx_image_element.h"
#include "project/io/folder_project_saver.h"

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
    return ImageEx::toBytes(image).value_or(QByteArray());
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

CanvasFolderProject::CanvasFolderProject() = default;

CanvasFolderProject::~CanvasFolderProject() = default;

FolderProjectSaver& CanvasFolderProject::saver() {
    if (!saver_) saver_ = std::make_unique<FolderProjectSaver>(*this);
    return *saver_;
}

std::pair<CanvasFolderProject::SaveData, std::shared_ptr<ElementGroupPainter>>
CanvasFolderProject::captureSave(CanvasDelegate& delegate, bool saveRes) {
    SaveData data;
    data.start = LTime::monotonicNow();
    data.saveRes = saveRes;
    // A save still on its way starts from the record it took, as it would once finished.
    const bool pending = saver_ && saver_->isBusy() && lastCaptured_;
    data.bean = pending ? *lastCaptured_ : projectBean ? *projectBean : createProjectBean();
    CanvasCapture capture = captureProjectBean(delegate, data.bean, saveRes);
    if (!projectPath) projectPath = defaultProjectPath();
    data.folder = *projectPath;
    data.records = std::move(capture.records);
    data.pictures = std::move(capture.pictures);
    data.sequence = ++captured_;
    data.beforePictureWrite = beforePictureWrite;
    lastCaptured_ = data.bean;
    return {std::move(data), std::move(capture.all)};
}

void CanvasFolderProject::applySaved(quint64 sequence, const std::optional<ProjectBean>& saved) {
    if (!saved || sequence <= applied_) return;
    applied_ = sequence;
    projectBean = *saved;
}

std::optional<ProjectBean> CanvasFolderProject::saveProject(CanvasDelegate& delegate, bool saveRes) {
    auto replaced = saver().takeOver();
    auto [data, all] = captureSave(delegate, saveRes);
    if (all) data.preview = CanvasDelegate::rasterizeElement(all).result();
    const quint64 sequence = data.sequence;
    const std::optional<ProjectBean> saved = writeSave(std::move(data));
    applySaved(sequence, saved);
    FolderProjectSaver::resolve(replaced, saved);
    return saved;
}

QFuture<std::optional<ProjectBean>> CanvasFolderProject::saveProjectAsync(CanvasDelegate& delegate,
                                                                          bool saveRes) {
    return saver().save(delegate, saveRes);
}

void CanvasFolderProject::waitForSaves() {
    if (saver_) saver_->finishAll();
}

std::optional<ProjectBean> CanvasFolderProject::writeSave(SaveData data) {
    const QString& folder = data.folder;
    const QDir dir(folder);
    QDir().mkpath(folder);
    // The preview is the largest picture by far; it is encoded beside the rest.
    QFuture<QByteArray> previewBytes = QtConcurrent::run([preview = std::move(data.preview)] {
        return preview.isNull() ? QByteArray() : PngEncoder::encodeAsRgba8888(preview);
    });
    struct Pending {
        QString uri;
        std::optional<QString> path;
        QByteArray bytes;
    };
    std::vector<Pending> pictures;
    for (const Picture& picture : data.pictures)
        pictures.push_back({picture.uri, resolveInside(folder, picture.uri), pngBytes(picture.image)});
    data.pictures.clear();
    if (!data.records.isEmpty()) data.bean.data = BeanJson::listToJsonText(data.records);
    const QByteArray projectBytes = BeanJson::toJsonBytes(data.bean.toJson());

    std::set<QString> referenced;
    const auto dropWritten = [&] {
        // The stored project still names only its own pictures; drop what this save added.
        for (const QString& written : referenced) QFile::remove(written);
    };
    if (data.saveRes) {
        dir.mkpath(QString::fromLatin1(kResFolder));
        for (const Pending& picture : pictures) {
            const bool allowed =
                picture.path && (!data.beforePictureWrite || data.beforePictureWrite(*picture.path));
            if (!allowed || picture.bytes.isEmpty() || !writeAtomically(*picture.path, picture.bytes)) {
                L::e(QStringLiteral("保存图片失败:") + folder + QLatin1Char('/') + picture.uri);
                dropWritten();
                previewBytes.waitForFinished();
                return std::nullopt;
            }
            referenced.insert(*picture.path);
        }
    }
    const QByteArray preview = previewBytes.result();
    if (!preview.isEmpty() && !writeAtomically(dir.filePath(QString::fromLatin1(kPreviewFile)), preview))
        L::w(QStringLiteral("保存预览图失败:") + folder);
    if (!writeAtomically(dir.filePath(QString::fromLatin1(kProjectFile)), projectBytes)) {
        L::e(QStringLiteral("保存工程失败:") + folder);
        dropWritten();
        return std::nullopt;
    }
    if (data.saveRes) {
        const auto referencePicture = [&](const ElementBean& record) {
            if (!record.imageOriginalUri) return;
            if (const auto path = resolveInside(folder, *record.imageOriginalUri)) referenced.insert(*path);
        };
        // Only now is the new project in place; pictures it no longer names can go. An empty canvas
        // leaves the stored records as they were, so their pictures stay too.
        if (!data.records.isEmpty()) {
            // The records just written: no need to read them back.
            for (const ElementBean& record : data.records) referencePicture(record);
        } else if (data.bean.data) {
            try {
                for (const ElementBean& record : BeanJson::listFromJsonText<ElementBean>(*data.bean.data))
                    referencePicture(record);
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
    L::i(QStringLiteral("保存工程成功，是否存储图片资源[%1], 耗时: %2")
             .arg(data.saveRes ? QStringLiteral("true") : QStringLiteral("false"),
                  LTime::diffTime(data.start)));
    return data.bean;
}

std::optional<ProjectBean> CanvasFolderProject::parseProject(ElementList& list,
                                                             TqNativeImageHandle* nativeApi) {
    auto read = readProjectFolder(projectPath.value_or(defaultProjectPath()));
    if (!read) return std::nullopt;
    return finishStoredProject(std::move(*read), list, nativeApi);
}

std::optional<CanvasFolderProject::StoredProject> CanvasFolderProject::readProjectFolder(
    const QString& folder) {
    QFile file(QDir(folder).filePath(QString::fromLatin1(kProjectFile)));
    if (!file.exists() || !file.open(QIODevice::ReadOnly)) return std::nullopt;
    StoredProject read;
    QList<ElementBean> records;
    {
        // Scoped: the text and the records are not kept beside the elements made from them.
        const QByteArray text = file.readAll();
        if (text.isEmpty()) return std::nullopt;
        read.bean = ProjectBean::fromJson(BeanJson::parse(text, ProjectBean::kRecordName));
    }
    if (read.bean.data) records = BeanJson::listFromJsonText<ElementBean>(*read.bean.data);
    auto elements = parseElementBeanList(records, true);
    records.clear();
    if (!elements) return read;
    for (const auto& element : CanvasElementIterableEx::getAllSingleElement(*elements)) {
        auto image = std::dynamic_pointer_cast<KXImageElement>(element);
        if (!image || !image->elementBean() || !image->elementBean()->imageOriginalUri) continue;
        const auto path = resolveInside(folder, *image->elementBean()->imageOriginalUri);
        if (!path) {
            L::w(QStringLiteral("图片路径不在工程内, 已忽略:") + *image->elementBean()->imageOriginalUri);
            continue;
        }
        if (!QFile::exists(*path)) continue;
        read.pictures.emplace_back(image, readPicture(*path));
    }
    read.elements = std::move(*elements);
    return read;
}

ProjectBean CanvasFolderProject::finishStoredProject(StoredProject read, ElementList& list,
                                                     TqNativeImageHandle* nativeApi) {
    for (auto& [image, picture] : read.pictures) {
        image->originalImage = picture;
        image->parseDataFromBean({.parseCacheData = true, .nativeApi = nativeApi});
    }
    list.insert(list.end(), read.elements.begin(), read.elements.end());
    return read.bean;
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
