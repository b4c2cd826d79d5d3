#include "project/io/canvas_folder_project.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QSaveFile>
#include <QtConcurrent>
#include <functional>
#include <set>

#include "canvas/core/canvas_delegate.h"
#include "canvas/element/element_group_painter.h"
#include "canvas/manager/canvas_element_iterable_ex.h"
#include "canvas/manager/canvas_element_manager.h"
#include "foundation/error/r_exception.h"
#include "foundation/log/l.h"
#include "foundation/log/l_time.h"
#include "foundation/util/file_ex.h"
#include "foundation/util/file_folders.h"
#include "foundation/util/image_ex.h"
#include "foundation/util/png_encoder.h"
#include "foundation/util/uuid.h"
#include "project/bean/bean_json.h"
#include "project/element/kx_image_element.h"
#include "project/element/kx_text_element.h"
#include "project/io/folder_project_saver.h"

namespace kx {

namespace {

// What `write` puts into the file replaces it in one step; a failed write leaves it as it was.
bool writeAtomically(const QString& path, const std::function<bool(QSaveFile&)>& write) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return false;
    if (!write(file)) {
        file.cancelWriting();
        return false;
    }
    return FileEx::commitChecked(file);
}

bool put(QIODevice& file, const char* bytes, qsizetype size) {
    return file.write(bytes, size) == size;
}

bool writeAtomically(const QString& path, const QByteArray& bytes) {
    return writeAtomically(path, [&](QSaveFile& file) { return put(file, bytes.constData(), bytes.size()); });
}

// The bean as BeanJson::toJsonBytes(bean.toJson()) lays it out, its "data" streamed into the file: the
// project file of a large drawing is never held whole beside the text it is made from.
bool writeProjectFile(const QString& path, const ProjectBean& bean) {
    if (!bean.data) return writeAtomically(path, BeanJson::toJsonBytes(bean.toJson()));
    const QString& records = *bean.data;
    // A control character is always escaped, so its printed form stands for the records only here.
    ProjectBean head = bean;
    head.data = QString(QChar(1));
    const QByteArray whole = BeanJson::toJsonBytes(head.toJson());
    const QByteArray standIn = QByteArrayLiteral("\\u0001");
    const qsizetype key = whole.indexOf(QByteArrayLiteral("\n  \"data\": \"") + standIn + '"');
    if (key < 0) return false;
    const qsizetype body = whole.indexOf(standIn, key);
    return writeAtomically(path, [&](QSaveFile& file) {
        if (!put(file, whole.constData(), body)) return false;
        constexpr qsizetype kChunk = 1 << 18;
        std::string escaped;
        for (qsizetype from = 0; from < records.size();) {
            qsizetype to = std::min(records.size(), from + kChunk);
            if (to < records.size() && records.at(to).isLowSurrogate()) ++to;  // whole characters only
            escaped.clear();
            const QByteArray utf8 = QStringView(records).sliced(from, to - from).toUtf8();
            BeanJson::appendStringBody(escaped, std::string_view(utf8.constData(), std::size_t(utf8.size())));
            if (!put(file, escaped.data(), qsizetype(escaped.size()))) return false;
            from = to;
        }
        const qsizetype tail = body + standIn.size();
        return put(file, whole.constData() + tail, whole.size() - tail);
    });
}

// The records as the project's text. They are printed in pieces and the string grows as the pieces go,
// so a large drawing never holds its records, their printed text and the string all at full size. The
// pieces are large enough that the allocator hands each back to the system when it is freed.
QString recordsText(QList<ElementBean>& records) {
    std::vector<std::string> pieces;
    BeanJson::printList(records, std::size_t(64) << 20,
                        [&pieces](std::string&& piece) { pieces.push_back(std::move(piece)); });
    records = {};
    qsizetype length = 0;
    for (const std::string& piece : pieces) {
        for (const char c : piece) {
            const auto byte = static_cast<unsigned char>(c);
            if ((byte & 0xC0) != 0x80) length += byte >= 0xF0 ? 2 : 1;  // four bytes: a surrogate pair
        }
    }
    QString text;
    text.reserve(length);
    for (std::string& piece : pieces) {
        text.append(QString::fromUtf8(piece.data(), qsizetype(piece.size())));
        std::string().swap(piece);
    }
    return text;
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
    auto [data, capture] = beginSave(delegate, saveRes);
    takeRecords(data, capture, -1);
    return {std::move(data), std::move(capture.all)};
}

std::pair<CanvasFolderProject::SaveData, KXCanvasProject::CanvasCapture> CanvasFolderProject::beginSave(
    CanvasDelegate& delegate, bool saveRes) {
    SaveData data;
    data.start = LTime::monotonicNow();
    data.saveRes = saveRes;
    // Always the record in memory: a save still on its way read it before the last option change.
    data.bean = projectBean ? *projectBean : createProjectBean();
    data.baseOptions = data.bean.laserOptions;
    CanvasCapture capture = beginCapture(delegate, data.bean);
    if (!projectPath) projectPath = defaultProjectPath();
    data.folder = *projectPath;
    data.outcome.sequence = ++captured_;
    data.outcome.saveRes = saveRes;
    data.beforePictureWrite = beforePictureWrite;
    return {std::move(data), std::move(capture)};
}

bool CanvasFolderProject::takeRecords(SaveData& data, CanvasCapture& capture, qint64 budgetMs) {
    if (!KXCanvasProject::takeRecords(capture, budgetMs)) return false;
    data.records = std::move(capture.records);
    for (const Source& source : capture.sources) {
        ElementBean& record = data.records[source.record];
        const qint64 key = source.image.cacheKey();
        const auto known = record.imageOriginalUri ? pictureNames_.constFind(*record.imageOriginalUri)
                                                   : pictureNames_.constEnd();
        // A name is kept only for the picture it was written from: an edited picture, or a name that
        // undo brought back for another one, gets a name and a file of its own.
        const bool fresh = data.saveRes || known == pictureNames_.constEnd() || known->pictureKey != key;
        if (fresh) record.imageOriginalUri = QStringLiteral("res/") + uuid() + QStringLiteral(".png");
        data.pictures.append({*record.imageOriginalUri, source.image, fresh});
        pictureNames_.insert(*record.imageOriginalUri, {key, data.outcome.sequence});
        data.outcome.names.append({source.element, *record.imageOriginalUri, key});
    }
    capture.sources = {};
    return true;
}

void CanvasFolderProject::applySaved(const Outcome& outcome, const std::optional<ProjectBean>& saved) {
    if (!saved) return;
    if (outcome.sequence > named_) {
        named_ = outcome.sequence;
        // Only a record still showing the picture that was written takes its name.
        for (const Named& named : outcome.names) {
            auto* image = dynamic_cast<KXImageElement*>(named.element.lock().get());
            if (!image || !image->elementBean() || image->originalImage.cacheKey() != named.pictureKey)
                continue;
            image->elementBean()->imageOriginalUri = named.uri;
        }
        if (outcome.saveRes) {
            // The names older saves gave are gone from the folder now; a record still holding one
            // gets a new one when next saved.
            pictureNames_.removeIf([&](QHash<QString, NameUse>::iterator entry) {
                return entry.value().sequence < outcome.sequence;
            });
        }
    }
    if (outcome.sequence <= applied_) return;
    applied_ = outcome.sequence;
    if (!projectBean) {
        projectBean = *saved;
        return;
    }
    projectBean->width = saved->width;
    projectBean->height = saved->height;
    projectBean->data = saved->data;
    auto layers = projectBean->laserOptionsList();
    const auto counted = saved->laserOptionsList();
    if (!layers || !counted) return;
    bool changed = false;
    for (qsizetype i = 0; i < std::min(layers->size(), counted->size()); ++i) {
        LaserOptionsBean& layer = (*layers)[i];
        if (layer.layerId != (*counted)[i].layerId) continue;
        changed = changed || layer.bSelect != (*counted)[i].bSelect || layer.nCount != (*counted)[i].nCount;
        layer.bSelect = (*counted)[i].bSelect;
        layer.nCount = (*counted)[i].nCount;
    }
    if (changed) projectBean->setLaserOptionsList(layers);
}

void CanvasFolderProject::notePictures(const ElementList& elements) {
    for (const auto& element : CanvasElementIterableEx::getAllSingleElement(elements)) {
        auto* image = dynamic_cast<KXImageElement*>(element.get());
        if (!image || image->originalImage.isNull() || !image->elementBean() ||
            !image->elementBean()->imageOriginalUri)
            continue;
        pictureNames_.insert(*image->elementBean()->imageOriginalUri,
                             {image->originalImage.cacheKey(), captured_});
    }
}

CanvasFolderProject::StoredProjectHold::StoredProjectHold(std::shared_ptr<int> holds)
    : holds_(std::move(holds)) {
    ++*holds_;
}

CanvasFolderProject::StoredProjectHold::~StoredProjectHold() {
    release();
}

void CanvasFolderProject::StoredProjectHold::release() {
    if (!holds_) return;
    --*holds_;
    holds_.reset();
}

std::shared_ptr<CanvasFolderProject::StoredProjectHold> CanvasFolderProject::holdStoredProject() {
    return std::make_shared<StoredProjectHold>(storedHolds_);
}

bool CanvasFolderProject::maySave() const {
    if (!isStoredProjectHeld()) return true;
    L::i(QStringLiteral("恢复工程读取或询问中, 不保存"));
    return false;
}

std::optional<ProjectBean> CanvasFolderProject::saveProject(CanvasDelegate& delegate, bool saveRes) {
    if (!maySave()) return std::nullopt;
    auto replaced = saver().takeOver();
    std::optional<ProjectBean> saved;
    try {
        auto [data, all] = captureSave(delegate, saveRes || replaced.saveRes);
        if (all) data.preview = CanvasDelegate::rasterizeElement(all).result();
        const Outcome outcome = data.outcome;
        saved = writeSave(std::move(data));
        applySaved(outcome, saved);
    } catch (const std::exception& error) {
        // Nothing was written: the stored project stays as it was.
        L::e(QStringLiteral("保存工程失败:") + QString::fromUtf8(error.what()));
        saved.reset();
    }
    FolderProjectSaver::resolve(replaced.promises, saved);
    return saved;
}

QFuture<std::optional<ProjectBean>> CanvasFolderProject::saveProjectAsync(CanvasDelegate& delegate,
                                                                          bool saveRes) {
    return saver().save(delegate, saveRes);
}

void CanvasFolderProject::waitForSaves() {
    if (saver_) saver_->finishAll();
}

namespace {

// What a save has put into the folder so far.
struct Written {
    // Pictures under the names this save gave them.
    std::set<QString> pictures;
    // Once the project file is in place, the pictures are the stored project's.
    bool projectFile = false;
};

// The body of a save; no value when a write failed. A save that fails, by an answer or by throwing,
// leaves in `written` what its caller has to take out again.
std::optional<ProjectBean> writeFolder(CanvasFolderProject::SaveData& data, Written& written) {
    using Project = CanvasFolderProject;
    const QString& folder = data.folder;
    const QDir dir(folder);
    QDir().mkpath(folder);
    // The preview is the largest picture by far; it is encoded beside the rest.
    QFuture<QByteArray> previewBytes = QtConcurrent::run([preview = std::move(data.preview)] {
        return preview.isNull() ? QByteArray() : PngEncoder::encodeAsRgba8888(preview);
    });

    std::set<QString> carried;
    const auto fail = [&] {
        previewBytes.waitForFinished();
        return std::nullopt;
    };
    // Saves are written one after another, so what is on disk here is what the saves before this
    // one left: a name kept from an earlier save whose file has since gone is written again.
    for (const KXCanvasProject::Picture& picture : data.pictures) {
        const std::optional<QString> path = Project::resolveInside(folder, picture.uri);
        if (path) carried.insert(picture.uri);
        if (!picture.fresh && path && QFile::exists(*path)) continue;
        if (written.pictures.empty()) dir.mkpath(QString::fromLatin1(Project::kResFolder));
        const bool allowed = path && (!data.beforePictureWrite || data.beforePictureWrite(*path));
        const QByteArray bytes = allowed ? pngBytes(picture.image) : QByteArray();
        if (bytes.isEmpty() || !writeAtomically(*path, bytes)) {
            L::e(QStringLiteral("保存图片失败:") + folder + QLatin1Char('/') + picture.uri);
            return fail();
        }
        written.pictures.insert(*path);
    }
    data.pictures.clear();
    for (ElementBean& record : data.records) {
        if (!record.imageOriginalUri || carried.contains(*record.imageOriginalUri)) continue;
        // An element without its picture: a name whose file is gone would promise one.
        const auto path = Project::resolveInside(folder, *record.imageOriginalUri);
        if (path && QFile::exists(*path)) continue;
        L::w(QStringLiteral("图片文件不存在, 不再记录:") + *record.imageOriginalUri);
        record.imageOriginalUri.reset();
    }
    // Only the picture names of the records are needed from here on.
    std::vector<QString> recordPictures;
    for (const ElementBean& record : data.records)
        if (record.imageOriginalUri) recordPictures.push_back(*record.imageOriginalUri);
    const bool wroteRecords = !data.records.isEmpty();
    if (wroteRecords) data.bean.data = recordsText(data.records);

    const QByteArray preview = previewBytes.result();
    if (!preview.isEmpty() &&
        !writeAtomically(dir.filePath(QString::fromLatin1(Project::kPreviewFile)), preview))
        L::w(QStringLiteral("保存预览图失败:") + folder);
    if (!writeProjectFile(dir.filePath(QString::fromLatin1(Project::kProjectFile)), data.bean)) {
        L::e(QStringLiteral("保存工程失败:") + folder);
        return std::nullopt;
    }
    written.projectFile = true;
    if (data.saveRes) {
        std::set<QString> referenced = written.pictures;
        const auto referencePicture = [&](const QString& uri) {
            if (const auto path = Project::resolveInside(folder, uri)) referenced.insert(*path);
        };
        // Only now is the new project in place; pictures it no longer names can go. An empty canvas
        // leaves the stored records as they were, so their pictures stay too.
        if (wroteRecords) {
            // The records just written: no need to read them back.
            for (const QString& uri : recordPictures) referencePicture(uri);
        } else if (data.bean.data) {
            try {
                for (const ElementBean& record : BeanJson::listFromJsonText<ElementBean>(*data.bean.data))
                    if (record.imageOriginalUri) referencePicture(*record.imageOriginalUri);
            } catch (const std::exception&) {
                referenced.insert(QString());  // unreadable records: keep every picture
            }
        }
        QDir res(dir.filePath(QString::fromLatin1(Project::kResFolder)));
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

}  // namespace

std::optional<ProjectBean> CanvasFolderProject::writeSave(SaveData data) {
    Written written;
    try {
        if (auto saved = writeFolder(data, written)) return saved;
    } catch (const std::exception& error) {
        // Records that cannot be written (a number JSON has no form for) end the save here.
        L::e(QStringLiteral("保存工程失败:") + data.folder + QLatin1Char(' ') +
             QString::fromUtf8(error.what()));
    } catch (...) {
        L::e(QStringLiteral("保存工程失败:") + data.folder);
    }
    if (written.projectFile) return std::nullopt;
    // The stored project still names only its own pictures; what this save added would stay in
    // "res/" named by nothing.
    for (const QString& picture : written.pictures) {
        QFile::remove(picture);
        L::w(QStringLiteral("保存失败, 已删除本次写入的图片:") + picture);
    }
    return std::nullopt;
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
    if (!file.exists()) return std::nullopt;
    // Anything else there is damage too: left in place it could be neither read nor written over,
    // and every save would fail. A named pipe is not even opened, as that would wait for a writer.
    if (!QFileInfo(file).isFile()) throw RException(QStringLiteral("工程文件不是文件"));
    if (!file.open(QIODevice::ReadOnly))
        throw RException(QStringLiteral("工程文件无法读取: ") + file.errorString());
    StoredProject read;
    QList<ElementBean> records;
    {
        // Scoped: the text and the records are not kept beside the elements made from them.
        const QByteArray text = file.readAll();
        if (file.error() != QFileDevice::NoError)
            throw RException(QStringLiteral("工程文件无法读取: ") + file.errorString());
        if (text.isEmpty()) return std::nullopt;
        read.bean = ProjectBean::fromJson(BeanJson::parse(text, ProjectBean::kRecordName));
    }
    if (read.bean.data) records = BeanJson::listFromJsonText<ElementBean>(*read.bean.data);
    auto elements = parseElementBeanList(records, true, TextLayout::deferred);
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
    KXTextElement::layOutDeferred(read.elements);
    list.insert(list.end(), read.elements.begin(), read.elements.end());
    return read.bean;
}

namespace {

// A name beside the planned one when it is taken.
QString freePath(const QString& planned) {
    QString path = planned;
    for (int n = 2; QFileInfo::exists(path); ++n) path = planned + QLatin1Char('-') + QString::number(n);
    return path;
}

// Copies the project's pictures to `to` and moves its file there; on a failure takes out what it
// made and answers none, leaving the project where it was.
std::optional<QString> keepDamagedIn(const QString& folder, const QString& to,
                                     const std::function<bool(const QString&)>& may) {
    const QString file = QString::fromLatin1(CanvasFolderProject::kProjectFile);
    const QString res = QString::fromLatin1(CanvasFolderProject::kResFolder);
    QDir into(to);
    bool kept = may(into.filePath(res)) && QDir().mkpath(into.filePath(res));
    if (kept) {
        for (const QFileInfo& picture :
             QDir(QDir(folder).filePath(res)).entryInfoList(QDir::Files | QDir::Hidden)) {
            const QString copy = into.filePath(res + QLatin1Char('/') + picture.fileName());
            if (!may(copy) || !QFile::copy(picture.absoluteFilePath(), copy)) {
                kept = false;
                break;
            }
        }
    }
    // The file last: until it goes, the project stays whole where it was.
    const QString moved = into.filePath(file);
    if (kept && may(moved) && QFile::rename(QDir(folder).filePath(file), moved)) return moved;
    into.removeRecursively();
    return std::nullopt;
}

}  // namespace

std::optional<QString> CanvasFolderProject::moveDamagedAside() {
    const QString folder = QDir::cleanPath(projectPath.value_or(defaultProjectPath()));
    const auto may = [this](const QString& path) {
        return !beforeSetAsideWrite || beforeSetAsideWrite(path);
    };
    const QString stamp = QString::number(QDateTime::currentMSecsSinceEpoch());
    const QString beside = freePath(folder + QStringLiteral(".damaged-") + stamp);
    // The whole folder goes, the file with the pictures it names: beside it, no save of the design
    // that replaces it removes them, and the copy opens as the project it was.
    if (may(beside) && QDir().rename(folder, beside))
        return QDir(beside).filePath(QString::fromLatin1(kProjectFile));
    // Something inside is held open: the file moves and its pictures are copied.
    L::w(QStringLiteral("工程目录无法整体移走, 改为复制图片:") + folder);
    if (auto kept = keepDamagedIn(folder, beside, may)) return kept;
    // The folder above takes nothing. The project folder does, or no save could write over the
    // project; the saves clean only its "res", so a folder of its own stays.
    L::w(QStringLiteral("工程目录旁无法保留损坏的工程, 改存工程目录内:") + folder);
    return keepDamagedIn(folder, freePath(QDir(folder).filePath(QStringLiteral("damaged-") + stamp)), may);
}

}  // namespace kx
