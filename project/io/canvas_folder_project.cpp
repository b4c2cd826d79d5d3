#include "project/io/canvas_folder_project.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QSaveFile>
#include <QStringEncoder>
#include <QtConcurrent>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#ifdef Q_OS_UNIX
#include <sys/mman.h>
#include <sys/stat.h>
#endif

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
#include "foundation/util/stoppable_file.h"
#include "foundation/util/uuid.h"
#include "project/bean/bean_json.h"
#include "project/element/kx_element_ex.h"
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

// The records' text on its way into the project file, escaped as the body of a JSON string and
// written a buffer at a time: a large drawing never holds the project file whole.
class EscapedText {
public:
    explicit EscapedText(QIODevice& file) : file_(&file) {}

    // Text as the printer gave it goes in as it is.
    void add(std::string_view utf8) {
        BeanJson::appendStringBody(buffer_, utf8);
        if (buffer_.size() >= kFlushBytes) flush();
    }
    void add(QStringView text) {
        constexpr qsizetype kChunk = 1 << 16;
        for (qsizetype from = 0, size = 0; from < text.size(); from += size) {
            size = std::min(kChunk, text.size() - from);
            // A surrogate pair is encoded whole.
            if (from + size < text.size() && text[from + size - 1].isHighSurrogate()) --size;
            // A UTF-16 unit takes at most three bytes.
            bytes_.resize(std::size_t(size) * 3);
            const char* end = utf8_.appendToBuffer(bytes_.data(), text.sliced(from, size));
            add(std::string_view(bytes_.data(), std::size_t(end - bytes_.data())));
        }
    }
    // False once a write failed.
    bool flush() {
        if (file_ && !buffer_.empty() && !put(*file_, buffer_.data(), qsizetype(buffer_.size())))
            file_ = nullptr;
        buffer_.clear();
        return file_ != nullptr;
    }

private:
    static constexpr std::size_t kFlushBytes = std::size_t(1) << 18;
    QIODevice* file_;
    QStringEncoder utf8_{QStringEncoder::Utf8};
    std::string buffer_;
    std::string bytes_;
};

// The bean as BeanJson::toJsonBytes(bean.toJson()) lays it out, in the two parts around the text of
// its "data": `write` puts that text between them.
bool writeProjectJson(QIODevice& file, ProjectBean bean, const std::function<bool(EscapedText&)>& write) {
    // A control character is always escaped, so its printed form stands for the records only here.
    bean.data = QString(QChar(1));
    const QByteArray whole = BeanJson::toJsonBytes(bean.toJson());
    const QByteArray standIn = QByteArrayLiteral("\\u0001");
    const qsizetype key = whole.indexOf(QByteArrayLiteral("\n  \"data\": \"") + standIn + '"');
    if (key < 0) return false;
    const qsizetype body = whole.indexOf(standIn, key);
    EscapedText text(file);
    if (!put(file, whole.constData(), body) || !write(text) || !text.flush()) return false;
    const qsizetype tail = body + standIn.size();
    return put(file, whole.constData() + tail, whole.size() - tail);
}

// Large pages for a large buffer not yet touched: a large drawing's text is hundreds of megabytes
// written once, and faulting it in a page of 4 KiB at a time costs more than the copying itself.
void adviseLargePages([[maybe_unused]] const void* data, [[maybe_unused]] std::size_t size) {
#ifdef MADV_HUGEPAGE
    constexpr quintptr kLarge = quintptr(2) << 20;
    const quintptr begin = (quintptr(data) + kLarge - 1) & ~(kLarge - 1);
    const quintptr end = (quintptr(data) + size) & ~(kLarge - 1);
    if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#endif
}

// The records a save prints afresh, as UTF-8, before the text is made: the copied records can then
// go first, and the text is made at its full size at once.
struct PrintedRecords {
    // In pieces large enough that the allocator hands each back to the system when freed.
    std::vector<std::string> pieces;
    struct Place {
        std::size_t piece = 0;
        std::size_t begin = 0;
        std::size_t end = 0;
    };
    std::vector<Place> places;
    std::size_t bytes = 0;
};

PrintedRecords printAfresh(const QList<ElementBean>& records) {
    constexpr std::size_t kPieceBytes = std::size_t(64) << 20;
    PrintedRecords printed;
    printed.places.reserve(std::size_t(records.size()));
    for (const ElementBean& record : records) {
        if (printed.pieces.empty() || printed.pieces.back().size() >= kPieceBytes)
            printed.pieces.emplace_back();
        std::string& piece = printed.pieces.back();
        const std::size_t begin = piece.size();
        BeanJson::appendJson(piece, record.toJson(), 1);
        printed.places.push_back({printed.pieces.size() - 1, begin, piece.size()});
        printed.bytes += piece.size() - begin;
    }
    return printed;
}

// The records' text as BeanJson::printList lays it out, given to `out` as it is made, and where each
// record's text lies in it. A record unchanged since the last write (`reused`, see SaveData) is
// copied from that write's text; the others are taken from `printed` (consumed), whose bytes go to
// `out` as they are.
QString recordsText(qsizetype count, const std::vector<qsizetype>& reused,
                    const CanvasFolderProject::Stored* base, PrintedRecords& printed,
                    std::vector<CanvasFolderProject::Stored::Span>& spans, EscapedText& out) {
    const QStringView from = base && base->bean.data ? QStringView(*base->bean.data) : QStringView();
    // UTF-8 never takes fewer bytes than UTF-16 takes units; the brackets and each record's indent and
    // line break take five more.
    qsizetype size = 3 + 5 * count + qsizetype(printed.bytes);
    for (const qsizetype at : reused)
        if (at >= 0) size += base->spans[std::size_t(at)].end - base->spans[std::size_t(at)].begin;
    QString text;
    text.reserve(size);
    adviseLargePages(text.constData(), std::size_t(text.capacity()) * sizeof(QChar));
    const auto add = [&](std::string_view ascii) {
        text += QLatin1StringView(ascii.data(), qsizetype(ascii.size()));
        out.add(ascii);
    };
    add("[\n");
    spans.reserve(std::size_t(count));
    std::size_t next = 0;
    std::size_t freed = 0;
    for (qsizetype i = 0; i < count; ++i) {
        add("  ");
        const qsizetype begin = text.size();
        const qsizetype at = reused.empty() ? -1 : reused[std::size_t(i)];
        if (at >= 0) {
            const CanvasFolderProject::Stored::Span span = base->spans[std::size_t(at)];
            const QStringView record = from.sliced(span.begin, span.end - span.begin);
            text += record;
            out.add(record);
        } else {
            const PrintedRecords::Place place = printed.places[next++];
            // The pieces before this one are done with.
            while (freed < place.piece) std::string().swap(printed.pieces[freed++]);
            const std::string_view record =
                std::string_view(printed.pieces[place.piece]).substr(place.begin, place.end - place.begin);
            text += QString::fromUtf8(record.data(), qsizetype(record.size()));
            out.add(record);
        }
        spans.push_back({begin, text.size()});
        add(i + 1 < count ? ",\n" : "\n");
    }
    add("]");
    printed = {};
    // Text far from plain ASCII took fewer units than bytes: the room left over goes back.
    if (text.capacity() - text.size() > text.size() / 8) text.squeeze();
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
    data.beforePictureWrite = beforePictureWrite;
    capture.printing = true;
    return {std::move(data), std::move(capture)};
}

bool CanvasFolderProject::takeRecords(SaveData& data, CanvasCapture& capture, qint64 budgetMs) {
    if (capture.printing && !capture.printed) {
        if (!KXCanvasProject::printRecords(capture, budgetMs)) return false;
        data.prints = std::move(capture.prints);
        if (isStored(data, capture)) {
            data.unchanged = true;
            // The pictures keep their names and files, now as this save's.
            for (const Source& source : capture.sources) {
                const auto element = source.element.lock();
                const ElementBean* record = KXElementEx::elementBean(element.get());
                pictureNames_.insert(*record->imageOriginalUri,
                                     {source.image.cacheKey(), data.outcome.sequence});
            }
            capture.singles = {};
            capture.sources = {};
            return true;
        }
        // The records differ. Those unchanged since the last write keep the text it printed for them;
        // the others are copied, from the next step on.
        if (stored_ && stored_->spans.size() == stored_->prints.size()) data.base = stored_;
        if (budgetMs >= 0) return false;
    }
    if (data.base && data.reused.size() < data.prints.size()) {
        if (!matchStored(data, capture, budgetMs) || budgetMs >= 0) return false;
    }
    if (!KXCanvasProject::takeRecords(capture, budgetMs)) return false;
    data.records = std::move(capture.records);
    for (const Source& source : capture.sources) {
        const ElementBean& record = std::as_const(data.records)[source.record];
        const qint64 key = source.image.cacheKey();
        const auto known = record.imageOriginalUri ? pictureNames_.constFind(*record.imageOriginalUri)
                                                   : pictureNames_.constEnd();
        // A name is kept only for the picture it was written from: an edited picture, or a name that
        // undo brought back for another one, gets a name and a file of its own.
        const bool fresh = data.saveRes || known == pictureNames_.constEnd() || known->pictureKey != key;
        if (fresh) {
            ElementBean& renamed = data.records[source.record];
            renamed.imageOriginalUri = QStringLiteral("res/") + uuid() + QStringLiteral(".png");
            // The fingerprint of the record as it is written.
            if (std::size_t(source.print) < data.prints.size())
                data.prints[std::size_t(source.print)] = renamed.fingerprint();
        }
        data.pictures.append({*record.imageOriginalUri, source.image, fresh});
        pictureNames_.insert(*record.imageOriginalUri, {key, data.outcome.sequence});
        data.outcome.names.append({source.element, *record.imageOriginalUri, key});
    }
    capture.sources = {};
    return true;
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
    stamp.node = quint64(info.st_ino);
#else
    const QFileInfo info(path);
    if (!info.exists()) return stamp;
    stamp.size = info.size();
    stamp.modifiedNs = info.lastModified().toMSecsSinceEpoch() * 1'000'000;
#endif
    stamp.exists = true;
    return stamp;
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
    if (data.prints != stored->prints || !sameButRecords(data.bean, stored->bean)) return false;
    // Without records a save writes the record's own text again.
    if (data.prints.empty() && data.bean.data != stored->bean.data) return false;
    for (const Source& source : capture.sources) {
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
    return FileStamp::of(dir.filePath(QString::fromLatin1(kProjectFile))) == stored->projectFile &&
           FileStamp::of(dir.filePath(QString::fromLatin1(kPreviewFile))) == stored->preview;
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

}  // namespace

struct CanvasFolderProject::ProjectFile {
    // Written under a temporary name beside its place; none when it could not be written.
    std::unique_ptr<QSaveFile> file;
    // The records' text it holds, and where each record's text lies in it.
    bool wroteRecords = false;
    std::optional<QString> records;
    std::vector<Stored::Span> spans;
    qsizetype recordCount = 0;
    // Some record named a picture whose file is gone, and was written without it.
    bool lostPictures = false;
    // The pictures its records name.
    std::vector<QString> recordPictures;
};

CanvasFolderProject::FileInput CanvasFolderProject::takeFileInput(SaveData& data) {
    FileInput input;
    input.folder = data.folder;
    input.bean = data.bean;
    input.records = std::exchange(data.records, {});
    input.base = std::exchange(data.base, {});
    input.reused = std::exchange(data.reused, {});
    for (const Picture& picture : data.pictures) input.pictures.append(picture.uri);
    return input;
}

std::shared_ptr<CanvasFolderProject::ProjectFile> CanvasFolderProject::prepareProjectFile(FileInput input) {
    auto prepared = std::make_shared<ProjectFile>();
    const QString& folder = input.folder;
    std::set<QString> carried;
    for (const QString& uri : input.pictures)
        if (resolveInside(folder, uri)) carried.insert(uri);
    // Saves are written one after another, so what is on disk here is what the saves before this one
    // left. Read through a const list: a record is changed, and a shared list copied, only where needed.
    const QList<ElementBean>& records = input.records;
    std::vector<qsizetype> lost;
    for (qsizetype i = 0; i < records.size(); ++i) {
        const ElementBean& record = records[i];
        if (!record.imageOriginalUri || carried.contains(*record.imageOriginalUri)) continue;
        // An element without its picture: a name whose file is gone would promise one.
        const auto path = resolveInside(folder, *record.imageOriginalUri);
        if (path && QFile::exists(*path)) continue;
        L::w(QStringLiteral("图片文件不存在, 不再记录:") + *record.imageOriginalUri);
        lost.push_back(i);
    }
    for (const qsizetype i : lost) input.records[i].imageOriginalUri.reset();
    prepared->lostPictures = !lost.empty();
    for (const ElementBean& record : records)
        if (record.imageOriginalUri) prepared->recordPictures.push_back(*record.imageOriginalUri);
    prepared->recordCount = input.reused.empty() ? records.size() : qsizetype(input.reused.size());
    prepared->wroteRecords = prepared->recordCount > 0;
    QDir().mkpath(folder);
    auto file = std::make_unique<QSaveFile>(QDir(folder).filePath(QString::fromLatin1(kProjectFile)));
    const bool opened = file->open(QIODevice::WriteOnly);
    bool written = false;
    if (opened && prepared->wroteRecords) {
        PrintedRecords printed = printAfresh(records);
        input.records = {};
        written = writeProjectJson(*file, input.bean, [&](EscapedText& out) {
            prepared->records = recordsText(prepared->recordCount, input.reused, input.base.get(), printed,
                                            prepared->spans, out);
            return true;
        });
    } else if (opened && input.bean.data) {
        // An empty canvas: the stored records stay as the record holds them.
        prepared->records = input.bean.data;
        written = writeProjectJson(*file, input.bean, [&](EscapedText& out) {
            out.add(QStringView(*input.bean.data));
            return true;
        });
    } else if (opened) {
        input.bean.data.reset();
        const QByteArray whole = BeanJson::toJsonBytes(input.bean.toJson());
        written = put(*file, whole.constData(), whole.size());
    }
    input.records = {};
    input.base.reset();
    if (written) {
        prepared->file = std::move(file);
    } else if (opened) {
        file->cancelWriting();
    }
    return prepared;
}

namespace {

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
    const auto fail = [&] {
        previewBytes.waitForFinished();
        return std::nullopt;
    };
    // Records that cannot be written (a number JSON has no form for) end the save before any picture.
    std::shared_ptr<Project::ProjectFile> prepared;
    try {
        prepared = data.projectFile.isValid() ? data.projectFile.result()
                                              : Project::prepareProjectFile(Project::takeFileInput(data));
    } catch (...) {
        previewBytes.waitForFinished();
        throw;
    }
    // What is on disk here is what the saves before this one left: a name kept from an earlier save
    // whose file has since gone is written again.
    for (const KXCanvasProject::Picture& picture : data.pictures) {
        const std::optional<QString> path = Project::resolveInside(folder, picture.uri);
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

    const QString previewPath = dir.filePath(QString::fromLatin1(Project::kPreviewFile));
    const QByteArray preview = previewBytes.result();
    if (!preview.isEmpty() && !writeAtomically(previewPath, preview))
        L::w(QStringLiteral("保存预览图失败:") + folder);
    const QString projectPath = dir.filePath(QString::fromLatin1(Project::kProjectFile));
    if (!prepared->file || !FileEx::commitChecked(*prepared->file)) {
        L::e(QStringLiteral("保存工程失败:") + folder);
        return std::nullopt;
    }
    written.projectFile = true;
    const bool wroteRecords = prepared->wroteRecords;
    const std::vector<QString>& recordPictures = prepared->recordPictures;
    if (wroteRecords) data.bean.data = std::move(prepared->records);
    if (Project::Stored* stored = data.outcome.stored.get()) {
        stored->folder = folder;
        stored->bean = data.bean;
        stored->prints = std::move(data.prints);
        stored->saveRes = data.saveRes;
        stored->projectFile = Project::FileStamp::of(projectPath);
        stored->preview = Project::FileStamp::of(previewPath);
        // A record changed here no longer matches its fingerprint.
        stored->complete =
            !prepared->lostPictures && stored->prints.size() == std::size_t(prepared->recordCount);
        if (stored->complete && wroteRecords) {
            stored->spans = std::move(prepared->spans);
            stored->recordOf.reserve(stored->prints.size());
            for (std::size_t i = 0; i < stored->prints.size(); ++i)
                stored->recordOf.emplace(stored->prints[i], i);
        }
    }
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
    ProgramEnd::checkStop();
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
