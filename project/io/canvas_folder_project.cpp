#include "project/io/canvas_folder_project.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <filesystem>
#include <functional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

#include "canvas/core/canvas_delegate.h"
#include "canvas/element/element_group_painter.h"
#include "canvas/manager/canvas_element_iterable_ex.h"
#include "canvas/manager/canvas_element_manager.h"
#include "foundation/error/r_exception.h"
#include "foundation/log/l.h"
#include "foundation/log/l_time.h"
#include "foundation/startup/program_end.h"
#include "foundation/util/file_folders.h"
#include "foundation/util/stoppable_file.h"
#include "foundation/util/uuid.h"
#include "project/bean/bean_json.h"
#include "project/bean/project_text_reader.h"
#include "project/element/kx_element_ex.h"
#include "project/element/kx_image_element.h"
#include "project/element/kx_text_element.h"
#include "project/io/folder_project_saver.h"
#include "project/io/record_feed.h"

namespace kx {

QString CanvasFolderProject::defaultProjectPath() {
    return fileFolder(QStringLiteral(".project"));
}

void CanvasFolderProject::ensureProjectPath() {
    if (!projectPath) projectPath = defaultProjectPath();
    QDir().mkpath(*projectPath);
}

QImage CanvasFolderProject::readPicture(const QString& path) {
    // Only a regular file: a named pipe would wait for a writer for ever.
    if (!QFileInfo(path).isFile()) return {};
    StoppableFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    QImageReader reader(&file);
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    if (size.isValid() && qint64(size.width()) * size.height() > kMaxPicturePixels) {
        L::e(QStringLiteral("图片过大, 未加载:%1").arg(path));
        return {};
    }
    QImage picture = reader.read();
    ProgramEnd::checkStop();
    return picture;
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
    data.outcome.counted = data.bean;
    if (!projectPath) projectPath = defaultProjectPath();
    data.folder = *projectPath;
    data.outcome.sequence = ++captured_;
    data.outcome.saveRes = saveRes;
    data.outcome.stored = std::make_shared<Stored>();
    if (!data.bean.data) data.kept = recordsAt_;
    data.beforePictureWrite = beforePictureWrite;
    data.beforePreviewWrite = beforePreviewWrite;
    data.beforeProjectCommit = beforeProjectCommit;
    capture.printing = true;
    return {std::move(data), std::move(capture)};
}

bool CanvasFolderProject::readRecords(SaveData& data, CanvasCapture& capture, qint64 budgetMs) {
    if (capture.printing && !capture.printed) {
        if (!KXCanvasProject::printRecords(capture, budgetMs)) return false;
        data.prints = std::move(capture.prints);
        // The same records make the same design: its size is the one the stored project was written
        // with, not the bounds worked out again, which a restore or a move and its undo may leave a
        // unit off in the last place.
        if (stored_ && stored_->complete && data.prints == stored_->prints && stored_->bean.width &&
            stored_->bean.height) {
            data.bean.width = stored_->bean.width;
            data.bean.height = stored_->bean.height;
            data.outcome.counted->width = data.bean.width;
            data.outcome.counted->height = data.bean.height;
        }
        if (isStored(data, capture)) {
            data.unchanged = true;
            // The pictures keep their names and files, now as this save's.
            for (const Source& source : capture.sources) {
                const auto element = source.element.lock();
                const ElementBean* record = KXElementEx::elementBean(element.get());
                pictureNames_.insert(*record->imageOriginalUri,
                                     {source.image.cacheKey(), data.outcome.sequence});
            }
            capture.walk = {};
            capture.sources = {};
            return true;
        }
        // The records differ. Those unchanged since the last write keep the text it printed for them;
        // the others are copied, from the next step on.
        // Only from a file as the write left it: the worker reads the text there.
        if (stored_ && stored_->spans.size() == stored_->prints.size() && stored_->folder == data.folder &&
            FileStamp::of(stored_->projectFilePath()) == stored_->projectFile)
            data.base = stored_;
        if (budgetMs >= 0) return false;
    }
    if (data.base && data.reused.size() < data.prints.size()) {
        if (!matchStored(data, capture, budgetMs) || budgetMs >= 0) return false;
    }
    if (capture.printed && !data.named) nameSources(data, capture);
    return true;
}

void CanvasFolderProject::nameSources(SaveData& data, const CanvasCapture& capture) {
    // Before any record is copied: the worker that prints the records learns which pictures this
    // save writes as it starts, and a record goes out with its picture's name.
    data.named = true;
    for (const Source& source : capture.sources) {
        const auto element = source.element.lock();
        const ElementBean* record = KXElementEx::elementBean(element.get());
        const qint64 key = source.image.cacheKey();
        const auto known = record && record->imageOriginalUri
                               ? pictureNames_.constFind(*record->imageOriginalUri)
                               : pictureNames_.constEnd();
        // A name is kept only for the picture it was written from: an edited picture, or a name that
        // undo brought back for another one, gets a name and a file of its own.
        const bool fresh = data.saveRes || known == pictureNames_.constEnd() || known->pictureKey != key;
        const QString uri = fresh ? QStringLiteral("res/") + uuid() + QStringLiteral(".png") : known.key();
        data.sourceNames.push_back(uri);
        data.pictures.append({uri, source.image, fresh});
        data.shown.push_back(source.shown);
        pictureNames_.insert(uri, {key, data.outcome.sequence});
        data.outcome.names.append({source.element, uri, key});
    }
}

void CanvasFolderProject::nameCopies(SaveData& data, CanvasCapture& capture, qsizetype passedBefore) {
    // The sources among the records just copied (the last ones of `records`) take their names; the
    // fingerprint is of the record as it is written.
    while (data.namedCopies < capture.sources.size()) {
        const Source& source = capture.sources[data.namedCopies];
        if (source.print >= capture.passed) break;
        if (source.print >= passedBefore) {
            ElementBean& copy = capture.records[source.record];
            copy.imageOriginalUri = data.sourceNames[std::size_t(data.namedCopies)];
            if (std::size_t(source.print) < data.prints.size())
                data.prints[std::size_t(source.print)] = copy.fingerprint();
        }
        ++data.namedCopies;
    }
}

bool CanvasFolderProject::takeRecords(SaveData& data, CanvasCapture& capture, qint64 budgetMs) {
    if (!data.named && !readRecords(data, capture, budgetMs)) return false;
    if (data.unchanged) return true;
    const qsizetype passedBefore = capture.passed;
    capture.prints = std::move(data.prints);
    const bool taken = KXCanvasProject::takeRecords(capture, budgetMs);
    data.prints = std::move(capture.prints);
    nameCopies(data, capture, passedBefore);
    if (!taken) return false;
    data.records = std::move(capture.records);
    capture.sources = {};
    return true;
}

CanvasFolderProject::Fed CanvasFolderProject::feedRecords(SaveData& data, CanvasCapture& capture,
                                                          RecordFeed& feed, qint64 budgetMs) {
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        if (capture.records.capacity() == 0) {
            auto block = feed.takeEmpty();
            if (!block) return Fed::waiting;
            capture.records = std::move(*block);
        }
        capture.recordsLimit = RecordFeed::kBlockRecords;
        const qsizetype passedBefore = capture.passed;
        capture.prints = std::move(data.prints);
        const qint64 left = budgetMs < 0 ? -1 : std::max<qint64>(0, budgetMs - clock.elapsed());
        const bool taken = KXCanvasProject::takeRecords(capture, left);
        data.prints = std::move(capture.prints);
        nameCopies(data, capture, passedBefore);
        const bool full = capture.records.size() >= RecordFeed::kBlockRecords;
        if (full || (taken && !capture.records.isEmpty())) feed.push(std::exchange(capture.records, {}));
        if (taken) {
            feed.close();
            capture.sources = {};
            return Fed::all;
        }
        if (budgetMs >= 0 && clock.elapsed() >= budgetMs) return Fed::more;
    }
}

bool CanvasFolderProject::matchStored(SaveData& data, CanvasCapture& capture, qint64 budgetMs) {
    QElapsedTimer clock;
    clock.start();
    const auto& recordOf = data.base->recordOf;
    if (data.reused.empty()) {
        data.reused.reserve(data.prints.size());
        capture.skip.reserve(data.prints.size());
    }
    while (data.reused.size() < data.prints.size()) {
        const std::size_t at = data.reused.size();
        // A record with a picture is always copied: a save may rename it, or find its file gone.
        const auto found = capture.pictured[at] ? recordOf.end() : recordOf.find(data.prints[at]);
        data.reused.push_back(found == recordOf.end() ? -1 : found->second);
        capture.skip.push_back(found != recordOf.end());
        if (budgetMs >= 0 && at % 1024 == 1023 && clock.elapsed() >= budgetMs) break;
    }
    return data.reused.size() == data.prints.size();
}

CanvasFolderProject::FileStamp CanvasFolderProject::FileStamp::of(const QString& path) {
    FileStamp stamp;
#ifdef Q_OS_UNIX
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0) return stamp;
    stamp.size = qint64(info.st_size);
    stamp.modifiedNs = qint64(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec;
    stamp.changedNs = qint64(info.st_ctim.tv_sec) * 1'000'000'000 + info.st_ctim.tv_nsec;
    stamp.node = quint64(info.st_ino);
#else
    const QFileInfo info(path);
    if (!info.exists()) return stamp;
    stamp.size = info.size();
    stamp.modifiedNs = info.lastModified().toMSecsSinceEpoch() * 1'000'000;
    stamp.changedNs = info.metadataChangeTime().toMSecsSinceEpoch() * 1'000'000;
#endif
    stamp.exists = true;
    return stamp;
}

CanvasFolderProject::FileStamp CanvasFolderProject::FileStamp::ofOpen(const QFile& file) {
#ifdef Q_OS_UNIX
    FileStamp stamp;
    struct stat info {};
    if (file.handle() < 0 || ::fstat(file.handle(), &info) != 0) return stamp;
    stamp.size = qint64(info.st_size);
    stamp.modifiedNs = qint64(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec;
    stamp.changedNs = qint64(info.st_ctim.tv_sec) * 1'000'000'000 + info.st_ctim.tv_nsec;
    stamp.node = quint64(info.st_ino);
    stamp.exists = true;
    return stamp;
#else
    return of(file.fileName());
#endif
}

std::optional<std::pair<QByteArray, QByteArray>> CanvasFolderProject::projectJsonAround(ProjectBean bean) {
    // A control character is always escaped, so its printed form stands for the records only here.
    bean.data = QString(QChar(1));
    const QByteArray whole = BeanJson::toJsonBytes(bean.toJson());
    const QByteArray standIn = QByteArrayLiteral("\\u0001");
    const qsizetype key = whole.indexOf(QByteArrayLiteral("\n  \"data\": \"") + standIn + '"');
    if (key < 0) return std::nullopt;
    const qsizetype body = whole.indexOf(standIn, key);
    return std::pair{whole.first(body), whole.sliced(body + standIn.size())};
}

QString CanvasFolderProject::Stored::projectFilePath() const {
    return QDir(folder).filePath(QString::fromLatin1(kProjectFile));
}

std::optional<QString> CanvasFolderProject::Stored::readRecords() const {
    if (!recordsBody) return std::nullopt;
    QFile file(projectFilePath());
    const auto changed = [] { return RException(QStringLiteral("工程文件已改变, 无法读回元素")); };
    if (!file.open(QIODevice::ReadOnly) || FileStamp::ofOpen(file) != projectFile) throw changed();
    const qint64 size = recordsBody->end - recordsBody->begin;
    QByteArray quoted(size + 2, '"');
    if (!file.seek(recordsBody->begin) || file.read(quoted.data() + 1, size) != size) throw changed();
    const Json text = BeanJson::parse(quoted, ProjectBean::kRecordName);
    if (!text.is_string()) throw changed();
    const std::string& utf8 = text.get_ref<const std::string&>();
    return QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
}

std::optional<QString> CanvasFolderProject::recordsText() const {
    if (projectBean && projectBean->data) return projectBean->data;
    if (!projectBean || !recordsAt_) return std::nullopt;
    return recordsAt_->readRecords();
}

qsizetype CanvasFolderProject::heldRecordTextBytes() const {
    qsizetype bytes = 0;
    const auto add = [&](const std::optional<QString>& text) {
        if (text) bytes += text->size() * qsizetype(sizeof(QChar));
    };
    if (projectBean) add(projectBean->data);
    for (const auto& stored : {stored_, recordsAt_, restored_})
        if (stored) add(stored->bean.data);
    add(restoredBean_.data);
    return bytes;
}

void CanvasFolderProject::keepLearned(const StoredProject& read) {
    restored_ = read.stored;
    restoredBean_ = read.bean;
}

bool CanvasFolderProject::takeRestored(const ProjectBean& bean, const ElementList& elements) {
    projectBean = bean;
    notePictures(elements);
    auto learned = std::exchange(restored_, {});
    const ProjectBean read = std::exchange(restoredBean_, {});
    if (!learned || read != bean) return false;
    // As if this process had written the file: a save finds what it holds, and takes its records'
    // text from it. The record holds none of its own, so the file is where its text is.
    stored_ = learned;
    if (!bean.data) recordsAt_ = learned;
    return learned->asPrinted;
}

namespace {

bool sameButRecords(ProjectBean a, ProjectBean b) {
    a.data.reset();
    b.data.reset();
    return a == b;
}

bool pictureExists(const QString& folder, const QString& uri) {
    const auto path = KXCanvasProject::resolveInside(folder, uri);
    return path && QFile::exists(*path);
}

}  // namespace

bool CanvasFolderProject::isStored(const SaveData& data, const CanvasCapture& capture) const {
    const Stored* stored = stored_.get();
    // A save of the pictures also removes those no record names, which one without them left.
    if (!stored || stored->folder != data.folder || (data.saveRes && !stored->saveRes)) return false;
    if (!stored->asPrinted) return false;
    if (data.prints != stored->prints || !sameButRecords(data.bean, stored->bean)) return false;
    // Without records a save writes the records the record names again: its own text, which the file
    // may not hold, or the text of the last write, which must be this one.
    if (data.prints.empty() && (data.bean.data || data.kept != stored_)) return false;
    if (std::size_t(capture.sources.size()) != stored->shown.size()) return false;
    for (std::size_t at = 0; const Source& source : capture.sources) {
        // The preview would not draw the picture as the stored one does.
        if (source.shown != stored->shown[at++]) return false;
        const auto element = source.element.lock();
        const ElementBean* record = KXElementEx::elementBean(element.get());
        if (!record || !record->imageOriginalUri || data.saveRes) return false;
        // As takeRecords decides: a picture whose name is not its own is written afresh.
        const auto known = pictureNames_.constFind(*record->imageOriginalUri);
        if (known == pictureNames_.constEnd() || known->pictureKey != source.image.cacheKey()) return false;
        if (!pictureExists(data.folder, *record->imageOriginalUri)) return false;
    }
    // A name whose file has gone would be dropped from its record.
    for (const QString& uri : capture.namedPictures)
        if (!pictureExists(data.folder, uri)) return false;
    const QDir dir(data.folder);
    return stored->preview &&
           FileStamp::of(dir.filePath(QString::fromLatin1(kProjectFile))) == stored->projectFile &&
           FileStamp::of(dir.filePath(QString::fromLatin1(kPreviewFile))) == *stored->preview;
}

ProjectBean CanvasFolderProject::answerUnchanged(const SaveData& data) const {
    L::i(QStringLiteral("工程未改动, 无需写入, 耗时: %1").arg(LTime::diffTime(data.start)));
    return stored_->bean;
}

void CanvasFolderProject::applySaved(const Outcome& outcome, const std::optional<ProjectBean>& saved) {
    if (saved && outcome.sequence > named_) {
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
    // The engraving layer and the job read the laser layers from the record: a save that found no
    // room still counted them from the canvas, and they are as true as after a save that was written.
    const std::optional<ProjectBean>& record = saved ? saved : outcome.counted;
    if (!record || outcome.sequence <= applied_) return;
    applied_ = outcome.sequence;
    if (outcome.stored && outcome.stored->complete) stored_ = outcome.stored;
    // The record's text is where the write put it.
    if (saved && outcome.stored && outcome.stored->written) recordsAt_ = outcome.stored;
    if (!projectBean) {
        projectBean = *record;
        return;
    }
    if (saved) {
        projectBean->width = saved->width;
        projectBean->height = saved->height;
        projectBean->data = saved->data;
    }
    auto layers = projectBean->laserOptionsList();
    const auto counted = record->laserOptionsList();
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
        const Outcome outcome = data.outcome;
        if (data.unchanged) {
            saved = answerUnchanged(data);
        } else {
            if (all) data.preview = CanvasDelegate::rasterizeElement(all).result();
            saved = writeSave(std::move(data));
        }
        applySaved(outcome, saved);
    } catch (const std::exception& error) {
        // Nothing was written: the stored project stays as it was.
        L::e(QStringLiteral("保存工程失败:") + QString::fromUtf8(error.what()));
        saved.reset();
    }
    FolderProjectSaver::resolve(replaced.promises, saved);
    saver().answerIdle();
    return saved;
}

QFuture<std::optional<ProjectBean>> CanvasFolderProject::saveProjectAsync(CanvasDelegate& delegate,
                                                                          bool saveRes) {
    return saver().save(delegate, saveRes);
}

void CanvasFolderProject::waitForSaves() {
    if (saver_) saver_->finishAll();
}

QFuture<void> CanvasFolderProject::whenSaved() {
    return saver().whenIdle();
}

std::optional<ProjectBean> CanvasFolderProject::parseProject(ElementList& list,
                                                             TqNativeImageHandle* nativeApi) {
    auto read = readProjectFolder(projectPath.value_or(defaultProjectPath()));
    if (!read) return std::nullopt;
    keepLearned(*read);
    return finishStoredProject(std::move(*read), list, nativeApi);
}

std::function<void(const char* step, bool ended)>& CanvasFolderProject::readStepHook() {
    static std::function<void(const char*, bool)> hook;
    return hook;
}

namespace {

void beginReadStep(const char* step) {
    if (const auto& hook = CanvasFolderProject::readStepHook()) hook(step, false);
}

void endReadStep(const char* step) {
    if (const auto& hook = CanvasFolderProject::readStepHook()) hook(step, true);
}

}  // namespace

std::optional<CanvasFolderProject::StoredProject> CanvasFolderProject::readProjectFolder(
    const QString& folder) {
    QFile file(QDir(folder).filePath(QString::fromLatin1(kProjectFile)));
    if (!file.exists()) return std::nullopt;
    const FileStamp stamp = FileStamp::of(file.fileName());
    // Anything else there is damage too: left in place it could be neither read nor written over,
    // and every save would fail. A named pipe is not even opened, as that would wait for a writer.
    // A link is another file's, elsewhere, which every save would write over.
    if (!QFileInfo(file).isFile() || isLink(file.fileName()))
        throw RException(QStringLiteral("工程文件不是文件"));
    // The pictures are read through "res", and a save removes from it what no record names: a link
    // there leads both out of the project.
    if (const QFileInfo res(QDir(folder).filePath(QString::fromLatin1(kResFolder)));
        (res.exists() || res.isSymLink()) && !isOwnFolder(res.filePath()))
        throw RException(QStringLiteral("工程图片目录不是目录"));
    if (!file.open(QIODevice::ReadOnly))
        throw RException(QStringLiteral("工程文件无法读取: ") + file.errorString());
    // Every step checks the program's end as it goes, not only between steps: each takes seconds
    // for a large design, and the process may not end before the read does.
    StoredProject read;
    QList<ElementBean> records;
    {
        // Scoped: the text, the decoded file and the records are not kept beside the elements made
        // from them. The text stays until the compare, which learns what the file holds from it.
        ProjectTextReader reader;
        beginReadStep("file");
        const QByteArray text = readAllStoppable(file);
        endReadStep("file");
        if (file.error() != QFileDevice::NoError)
            throw RException(QStringLiteral("工程文件无法读取: ") + file.errorString());
        if (text.isEmpty()) return std::nullopt;
        // Changed while it was read, or another file than the one stamped: the text may be of neither.
        const bool whole = FileStamp::ofOpen(file) == stamp && stamp.size == text.size();
        file.close();
        ProgramEnd::checkStop();
        beginReadStep("project");
        read.bean = reader.readProject(text, ProjectTextReader::RecordsText::apart);
        endReadStep("project");
        ProgramEnd::checkStop();
        beginReadStep("records");
        records = reader.readRecords();
        endReadStep("records");
        // What a save would learn writing this file; the records' text then stays there. Only a file
        // that cannot tell it leaves the text to the record, as the general reader gives it.
        if (reader.hasRecordsText()) {
            beginReadStep("compare");
            if (whole)
                read.stored =
                    learnStored(folder, stamp, std::string_view(text.constData(), std::size_t(text.size())),
                                read.bean, records);
            // Rewritten since it was read: a later save could not take the records' text from it.
            if (read.stored && !(FileStamp::of(file.fileName()) == stamp)) read.stored.reset();
            endReadStep("compare");
        }
        if (!read.stored) read.bean.data = reader.recordsText();
    }
    ProgramEnd::checkStop();
    beginReadStep("elements");
    auto elements = parseElementBeanList(std::move(records), true, TextLayout::deferred);
    endReadStep("elements");
    records.clear();
    if (!elements) return read;
    ProgramEnd::checkStop();
    beginReadStep("pictures");
    for (const auto& element : CanvasElementIterableEx::getAllSingleElement(*elements)) {
        ProgramEnd::checkStop();
        auto image = std::dynamic_pointer_cast<KXImageElement>(element);
        if (!image || !image->elementBean() || !image->elementBean()->imageOriginalUri) continue;
        const auto path = resolveInside(folder, *image->elementBean()->imageOriginalUri);
        if (!path) {
            L::w(QStringLiteral("图片路径不在工程内, 已忽略:") + *image->elementBean()->imageOriginalUri);
            continue;
        }
        // A named pipe or a device there would block the read, and every save after it, for ever.
        if (!QFileInfo(*path).isFile()) continue;
        read.pictures.emplace_back(image, readPicture(*path));
    }
    endReadStep("pictures");
    read.elements = std::move(*elements);
    return read;
}

namespace {

// Layers that cannot be read would fail every save after the restore, where they are counted, and
// every engraving: the project takes the default ones, as a new one does. The record then differs
// from the one the read learned the file from, and the next save writes it.
void keepReadableLayers(ProjectBean& bean) {
    if (!bean.laserOptions) return;
    try {
        bean.laserOptionsList();
    } catch (const BeanJsonError& error) {
        L::w(QStringLiteral("工程的激光图层无法读取, 改用默认图层: ") + QString::fromUtf8(error.what()));
        bean.setLaserOptionsList(LaserOptionsBean::defaultLayerList());
    }
}

}  // namespace

ProjectBean CanvasFolderProject::finishStoredProject(StoredProject read, ElementList& list,
                                                     TqNativeImageHandle* nativeApi) {
    keepReadableLayers(read.bean);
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
    // A link that leads nowhere does not exist, but takes the name all the same.
    for (int n = 2; QFileInfo::exists(path) || QFileInfo(path).isSymLink(); ++n)
        path = planned + QLatin1Char('-') + QString::number(n);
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
    // Pictures behind a link are not the project's to copy.
    if (kept && CanvasFolderProject::isOwnFolder(QDir(folder).filePath(res))) {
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

bool CanvasFolderProject::isOwnFolder(const QString& path) {
    const QFileInfo info(path);
    return info.isDir() && !info.isSymLink() && !info.isJunction();
}

namespace {

// Moves the entry at `path` to a free name beside it; the new name, none when it stays.
std::optional<QString> renameAside(const QString& path) {
    // Renamed, a link is moved itself, never what it points to; QFile would refuse one that leads
    // nowhere.
    const QString aside =
        freePath(path + QStringLiteral(".damaged-") + QString::number(QDateTime::currentMSecsSinceEpoch()));
    std::error_code failed;
    std::filesystem::rename(std::filesystem::path(path.toStdU16String()),
                            std::filesystem::path(aside.toStdU16String()), failed);
    if (failed) return std::nullopt;
    return aside;
}

}  // namespace

bool CanvasFolderProject::setResDamageAside(const QString& folder) {
    const QString res = QDir(folder).filePath(QString::fromLatin1(kResFolder));
    const QFileInfo info(res);
    // A link that leads nowhere does not exist, but is there all the same.
    if (!info.exists() && !info.isSymLink()) return true;
    if (isOwnFolder(res)) return true;
    const auto aside = renameAside(res);
    if (!aside) {
        L::e(QStringLiteral("工程图片目录不是目录, 无法移走:") + res);
        return false;
    }
    L::w(QStringLiteral("工程图片目录不是目录, 已移至:") + *aside);
    return true;
}

bool CanvasFolderProject::isLink(const QString& path) {
    const QFileInfo info(path);
    return info.isSymLink() || info.isJunction();
}

bool CanvasFolderProject::setLinkAside(const QString& path) {
    if (!isLink(path)) return true;
    const auto aside = renameAside(path);
    if (!aside) {
        L::e(QStringLiteral("工程内的文件是链接, 无法移走:") + path);
        return false;
    }
    L::w(QStringLiteral("工程内的文件是链接, 已移至:") + *aside);
    return true;
}

}  // namespace kx
