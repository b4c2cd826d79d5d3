#include "project/io/canvas_folder_project.h"

// How a save writes the folder: the project file (the records' text taken from the last write where
// it can, the rest printed and streamed in), the pictures and the preview, in the stored order.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QScopeGuard>
#include <QStringEncoder>
#include <QtConcurrent>
#include <algorithm>
#include <array>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "foundation/log/l.h"
#include "foundation/log/l_time.h"
#include "foundation/util/file_ex.h"
#include "foundation/util/image_ex.h"
#include "foundation/util/png_encoder.h"
#include "project/bean/bean_json.h"
#include "project/io/printed_record_run.h"
#include "project/io/record_feed.h"

namespace kx {

namespace {

thread_local quint64 recordsPrinted = 0;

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

// The bytes on disk under a temporary name beside the path, to be put in place later with
// FileEx::commitChecked; none when they could not be written. Dropped uncommitted, it leaves the
// file there as it was.
std::unique_ptr<QSaveFile> writeAside(const QString& path, const QByteArray& bytes) {
    auto file = std::make_unique<QSaveFile>(path);
    if (!file->open(QIODevice::WriteOnly) || !put(*file, bytes.constData(), bytes.size()) || !file->flush() ||
        file->error() != QFileDevice::NoError)
        return nullptr;
    return file;
}

// The records' text on its way into the project file, escaped as the body of a JSON string and
// written a buffer at a time: a large drawing never holds the project file whole. Knows where in the
// file each byte goes, for the spans a later save copies from.
class EscapedText {
public:
    EscapedText(QIODevice& file, qint64 offset) : file_(&file), offset_(offset) {}

    // Text as the printer gave it goes in as it is.
    void add(std::string_view utf8) {
        const std::size_t before = buffer_.size();
        BeanJson::appendStringBody(buffer_, utf8);
        offset_ += qint64(buffer_.size() - before);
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
    // Text already escaped, as an earlier write left it.
    void addEscaped(std::string_view escaped) {
        buffer_.append(escaped);
        offset_ += qint64(escaped.size());
        if (buffer_.size() >= kFlushBytes) flush();
    }
    // Where the next byte goes in the file.
    qint64 offset() const { return offset_; }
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
    qint64 offset_ = 0;
    QStringEncoder utf8_{QStringEncoder::Utf8};
    std::string buffer_;
    std::string bytes_;
};

// The bean as BeanJson::toJsonBytes(bean.toJson()) lays it out, in the two parts around the text of
// its "data": `write` puts that text between them. Answers where that text lies in the file.
std::optional<CanvasFolderProject::Stored::Span> writeProjectJson(
    QIODevice& file, ProjectBean bean, const std::function<bool(EscapedText&)>& write) {
    const auto parts = CanvasFolderProject::projectJsonAround(std::move(bean));
    if (!parts) return std::nullopt;
    const auto& [head, tail] = *parts;
    EscapedText text(file, head.size());
    if (!put(file, head.constData(), head.size()) || !write(text) || !text.flush()) return std::nullopt;
    const CanvasFolderProject::Stored::Span body{head.size(), text.offset()};
    if (!put(file, tail.constData(), tail.size())) return std::nullopt;
    return body;
}

// Reads pieces of the file an earlier write left, each a range of bytes, through a window that the
// mostly ascending ranges of a save's unchanged records slide along. Fails once the file is no longer
// as that write left it.
class StoredReader {
public:
    explicit StoredReader(const CanvasFolderProject::Stored& stored)
        : file_(stored.projectFilePath()), stamp_(stored.projectFile) {
        opened_ = file_.open(QIODevice::ReadOnly) && CanvasFolderProject::FileStamp::ofOpen(file_) == stamp_;
    }
    bool isOpen() const { return opened_; }
    // Nothing wrote into the file while it was read (a file put in its place does not matter).
    bool wasUnchanged() const { return opened_ && CanvasFolderProject::FileStamp::ofOpen(file_) == stamp_; }
    // None when the range cannot be read.
    std::optional<std::string_view> read(CanvasFolderProject::Stored::Span span) {
        if (!opened_ || span.begin < 0 || span.end < span.begin) return std::nullopt;
        if (span.begin < from_ || span.end > from_ + qint64(window_.size())) {
            const qint64 size = std::max<qint64>(span.end - span.begin, kWindow);
            window_.resize(std::size_t(size));
            if (!file_.seek(span.begin)) return std::nullopt;
            const qint64 got = file_.read(window_.data(), size);
            if (got < span.end - span.begin) return std::nullopt;
            window_.resize(std::size_t(got));
            from_ = span.begin;
        }
        return std::string_view(window_).substr(std::size_t(span.begin - from_),
                                                std::size_t(span.end - span.begin));
    }
    // The range into `out` as it lies in the file, a window at a time however long it is.
    template <class Out>
    bool copyTo(CanvasFolderProject::Stored::Span span, Out& out) {
        for (qint64 at = span.begin; at < span.end; at += kWindow) {
            const auto piece = read({at, std::min(span.end, at + kWindow)});
            if (!piece) return false;
            out.addEscaped(*piece);
        }
        return true;
    }

private:
    static constexpr qint64 kWindow = qint64(1) << 20;
    QFile file_;
    CanvasFolderProject::FileStamp stamp_;
    bool opened_ = false;
    std::string window_;
    qint64 from_ = 0;
};

// A block of records printed on the pool's threads, a run of records to each task, into escaped
// text ready for the file: one piece of text a task, reused from block to block, so a record printed
// costs no allocation of its own.
class PrintedBlock {
public:
    static constexpr qsizetype kTaskRecords = 128;

    PrintedBlock() = default;
    PrintedBlock(const PrintedBlock&) = delete;
    PrintedBlock& operator=(const PrintedBlock&) = delete;
    // The pool's tasks read the block and write its text: a save that fails while they run stops
    // those not yet begun, then waits for the rest, on a future of its own that nothing replaces.
    ~PrintedBlock() {
        QFuture<void> done = std::exchange(done_, QFuture<void>());
        if (!done.isValid()) return;
        done.cancel();
        try {
            done.waitForFinished();
        } catch (...) {
        }
    }

    void start(QList<ElementBean> block) {
        block_ = std::move(block);
        count_ = block_.size();
        const qsizetype tasks = (block_.size() + kTaskRecords - 1) / kTaskRecords;
        if (qsizetype(tasks_.size()) < tasks) tasks_.resize(std::size_t(tasks));
        runs_.clear();
        for (qsizetype i = 0; i < tasks; ++i) {
            tasks_[std::size_t(i)].first = i * kTaskRecords;
            runs_.push_back(&tasks_[std::size_t(i)]);
        }
        const auto print = [this](Task* task) { task->print(block_); };
        // A single task is printed here, on the thread that waits for it.
        if (runs_.size() > 1)
            done_ = QtConcurrent::map(runs_, print);
        else if (!runs_.empty())
            print(runs_.front());
    }
    // The records back, once printed; throws what printing threw.
    QList<ElementBean> finish() {
        QFuture<void> done = std::exchange(done_, QFuture<void>());
        if (done.isValid()) done.waitForFinished();
        return std::exchange(block_, {});
    }
    qsizetype size() const { return count_; }
    // The escaped text of the block's record `i`.
    std::string_view text(qsizetype i) const {
        return runs_[std::size_t(i / kTaskRecords)]->printed.at(std::size_t(i % kTaskRecords));
    }

private:
    struct Task {
        qsizetype first = 0;
        PrintedRecordRun printed;
        void print(const QList<ElementBean>& records) {
            if (auto failed = printed.print(records, first, std::min(records.size(), first + kTaskRecords)))
                std::rethrow_exception(failed);
        }
    };
    QList<ElementBean> block_;
    qsizetype count_ = 0;
    std::vector<Task> tasks_;
    std::vector<Task*> runs_;
    QFuture<void> done_;
};

// The records' text as BeanJson::printList lays it out, escaped into `out` as it is made, and where
// each record's text lies in the file. A record unchanged since the last write (`reused`, see
// SaveData) is copied from that write's file as it lies there; the others are printed from the
// feed's blocks (in order), each block printed on the pool while the one before is written. `look`
// sees each block before it is printed. A printed record is held only while it is written: a large
// drawing's text is never held whole.
bool writeRecordsText(qsizetype count, const std::vector<qsizetype>& reused,
                      const CanvasFolderProject::Stored* base, RecordFeed& feed,
                      const std::function<void(QList<ElementBean>&)>& look,
                      std::vector<CanvasFolderProject::Stored::Span>& spans, EscapedText& out) {
    std::optional<StoredReader> from;
    if (base) {
        from.emplace(*base);
        if (!from->isOpen()) {
            L::e(QStringLiteral("保存工程失败: 上次保存的工程文件已改变"));
            return false;
        }
    }
    // The block being written, and the next one printing meanwhile.
    std::array<PrintedBlock, 2> blocks;
    int current = 0;
    qsizetype at = 0;
    bool started = false;
    bool ahead = false;
    const auto startNext = [&](PrintedBlock& block) {
        auto records = feed.next();
        if (!records) return false;
        look(*records);
        block.start(std::move(*records));
        return true;
    };
    out.add(std::string_view("[\n"));
    spans.reserve(std::size_t(count));
    for (qsizetype i = 0; i < count; ++i) {
        out.add(std::string_view("  "));
        const qint64 begin = out.offset();
        const qsizetype stored = reused.empty() ? -1 : reused[std::size_t(i)];
        if (stored >= 0) {
            const auto record = from->read(base->spans[std::size_t(stored)]);
            if (!record) {
                L::e(QStringLiteral("保存工程失败: 上次保存的工程文件无法读取"));
                return false;
            }
            out.addEscaped(*record);
        } else {
            if (!started || at >= blocks[std::size_t(current)].size()) {
                if (started) current ^= 1;
                const bool next = started ? ahead : startNext(blocks[std::size_t(current)]);
                started = true;
                at = 0;
                // Fewer records came than were counted.
                if (!next) return false;
                feed.giveBack(blocks[std::size_t(current)].finish());
                ahead = startNext(blocks[std::size_t(current ^ 1)]);
            }
            out.addEscaped(blocks[std::size_t(current)].text(at++));
            ++recordsPrinted;
        }
        spans.push_back({begin, out.offset()});
        out.add(std::string_view(i + 1 < count ? ",\n" : "\n"));
    }
    // More records came than were counted.
    if (started && (ahead || at < blocks[std::size_t(current)].size())) return false;
    out.add(std::string_view("]"));
    if (from && !from->wasUnchanged()) {
        L::e(QStringLiteral("保存工程失败: 上次保存的工程文件在读取时被改写"));
        return false;
    }
    return true;
}

QByteArray pngBytes(const QImage& image) {
    return ImageEx::toBytes(image).value_or(QByteArray());
}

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
    // Where the records' text lies in it (none without records), and each record's.
    bool wroteRecords = false;
    std::optional<Stored::Span> recordsBody;
    std::vector<Stored::Span> spans;
    qsizetype recordCount = 0;
    // Some record named a picture whose file is gone, and was written without it.
    bool lostPictures = false;
    // The pictures its records name.
    std::vector<QString> recordPictures;
};

quint64 CanvasFolderProject::recordsPrintedOnThisThread() {
    return recordsPrinted;
}

CanvasFolderProject::FileInput CanvasFolderProject::takeFileInput(SaveData& data) {
    FileInput input;
    input.folder = data.folder;
    input.bean = data.bean;
    input.records = std::exchange(data.records, {});
    input.base = std::exchange(data.base, {});
    input.reused = std::exchange(data.reused, {});
    input.kept = data.kept;
    input.count = input.reused.empty() ? input.records.size() : qsizetype(input.reused.size());
    for (const Picture& picture : data.pictures) input.pictures.append(picture.uri);
    return input;
}

std::shared_ptr<CanvasFolderProject::ProjectFile> CanvasFolderProject::prepareProjectFile(FileInput input) {
    auto prepared = std::make_shared<ProjectFile>();
    // Records given whole come as one block.
    std::shared_ptr<RecordFeed> feed = input.feed;
    if (!feed) {
        input.count = input.reused.empty() ? input.records.size() : qsizetype(input.reused.size());
        feed = std::make_shared<RecordFeed>();
        if (!input.records.isEmpty()) feed->push(std::exchange(input.records, {}));
        feed->close();
    }
    // However the write ends, the canvas's side stops waiting for blocks to fill.
    const auto ended = qScopeGuard([&] { feed->end(); });
    const QString& folder = input.folder;
    // Before any picture path is looked at: through a "res" that leads elsewhere none would resolve.
    CanvasFolderProject::setResDamageAside(folder);
    std::set<QString> carried;
    for (const QString& uri : input.pictures)
        if (resolveInside(folder, uri)) carried.insert(uri);
    // Saves are written one after another, so what is on disk here is what the saves before this one
    // left. A record is changed only where needed.
    const auto look = [&](QList<ElementBean>& records) {
        for (qsizetype i = 0; i < records.size(); ++i) {
            const ElementBean& record = std::as_const(records)[i];
            if (!record.imageOriginalUri) continue;
            if (!carried.contains(*record.imageOriginalUri)) {
                // An element without its picture: a name whose file is gone would promise one.
                const auto path = resolveInside(folder, *record.imageOriginalUri);
                if (!path || !QFile::exists(*path)) {
                    L::w(QStringLiteral("图片文件不存在, 不再记录:") + *record.imageOriginalUri);
                    records[i].imageOriginalUri.reset();
                    prepared->lostPictures = true;
                    continue;
                }
            }
            prepared->recordPictures.push_back(*record.imageOriginalUri);
        }
    };
    prepared->recordCount = input.count;
    prepared->wroteRecords = prepared->recordCount > 0;
    QDir().mkpath(folder);
    const QString projectPath = QDir(folder).filePath(QString::fromLatin1(kProjectFile));
    auto file = std::make_unique<QSaveFile>(projectPath);
    // Before it is opened: a save file writes through a link there, to what it leads to.
    const bool opened = setLinkAside(projectPath) && file->open(QIODevice::WriteOnly);
    bool written = false;
    if (opened && prepared->wroteRecords) {
        prepared->recordsBody = writeProjectJson(*file, input.bean, [&](EscapedText& out) {
            return writeRecordsText(prepared->recordCount, input.reused, input.base.get(), *feed, look,
                                    prepared->spans, out);
        });
        written = prepared->recordsBody.has_value() && !feed->wasCancelled();
    } else if (opened && input.bean.data) {
        // An empty canvas: the stored records stay as the record holds them.
        prepared->recordsBody = writeProjectJson(*file, input.bean, [&](EscapedText& out) {
            out.add(QStringView(*input.bean.data));
            return true;
        });
        written = prepared->recordsBody.has_value();
    } else if (opened && input.kept && input.kept->recordsBody) {
        // The same, the text copied from the file that holds it as it lies there.
        prepared->recordsBody = writeProjectJson(*file, input.bean, [&](EscapedText& out) {
            StoredReader from(*input.kept);
            if (from.copyTo(*input.kept->recordsBody, out) && from.wasUnchanged()) return true;
            L::e(QStringLiteral("保存工程失败: 上次保存的工程文件已改变"));
            return false;
        });
        written = prepared->recordsBody.has_value();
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
    const bool drawn = !data.preview.isNull();
    // The preview is the largest picture by far; it is encoded beside the rest.
    QFuture<QByteArray> previewBytes = QtConcurrent::run([preview = std::move(data.preview)] {
        return preview.isNull() ? QByteArray() : PngEncoder::encodeAsRgba8888(preview);
    });
    // Records that cannot be written (a number JSON has no form for) end the save before any picture.
    // A preview still being encoded for a save that fails here ends on its own; nothing waits for it.
    const std::shared_ptr<Project::ProjectFile> prepared =
        data.projectFile.isValid() ? data.projectFile.result()
                                   : Project::prepareProjectFile(Project::takeFileInput(data));
    // What is on disk here is what the saves before this one left: a name kept from an earlier save
    // whose file has since gone is written again.
    for (const KXCanvasProject::Picture& picture : data.pictures) {
        std::optional<QString> path = Project::resolveInside(folder, picture.uri);
        if (!picture.fresh && path && QFile::exists(*path)) continue;
        // Only into a folder of the project's own, made afresh when something else took its place.
        if (written.pictures.empty() && path) {
            const QString res = dir.filePath(QString::fromLatin1(Project::kResFolder));
            if (!Project::setResDamageAside(folder) || !(QDir().mkpath(res) && Project::isOwnFolder(res)))
                path.reset();
        }
        const bool allowed = path && (!data.beforePictureWrite || data.beforePictureWrite(*path));
        const QByteArray bytes = allowed ? pngBytes(picture.image) : QByteArray();
        if (bytes.isEmpty() || !Project::setLinkAside(*path) || !writeAtomically(*path, bytes)) {
            L::e(QStringLiteral("保存图片失败:") + folder + QLatin1Char('/') + picture.uri);
            return std::nullopt;
        }
        written.pictures.insert(*path);
    }
    data.pictures.clear();

    const QString previewPath = dir.filePath(QString::fromLatin1(Project::kPreviewFile));
    const QByteArray preview = previewBytes.result();
    // Drawn but not encoded, for want of memory: the save ends before anything is put in place, so
    // the stored design stays whole with its own preview, and the next save tries again.
    if (drawn && preview.isEmpty()) {
        L::e(QStringLiteral("保存预览图失败:") + folder);
        return std::nullopt;
    }
    // An empty canvas draws none and leaves the one there. The preview is put in place only after
    // the project file: a save that fails before, for want of room above all, leaves the old preview
    // beside the old project.
    std::unique_ptr<QSaveFile> previewFile;
    if (drawn && (!data.beforePreviewWrite || data.beforePreviewWrite(previewPath)) &&
        Project::setLinkAside(previewPath))
        previewFile = writeAside(previewPath, preview);
    const QString projectPath = dir.filePath(QString::fromLatin1(Project::kProjectFile));
    if (prepared->file && data.beforeProjectCommit && !data.beforeProjectCommit(projectPath))
        prepared->file->cancelWriting();
    if (!prepared->file || !FileEx::commitChecked(*prepared->file)) {
        L::e(QStringLiteral("保存工程失败:") + folder);
        return std::nullopt;
    }
    written.projectFile = true;
    const bool previewKept = !drawn || (previewFile && FileEx::commitChecked(*previewFile));
    if (!previewKept) L::w(QStringLiteral("保存预览图失败:") + folder);
    const bool wroteRecords = prepared->wroteRecords;
    const std::vector<QString>& recordPictures = prepared->recordPictures;
    // The records' text stays in the file, which is where its readers find it.
    data.bean.data.reset();
    // What the file holds: kept with the save's outcome, or made here for the pictures' clean-up.
    auto stored = data.outcome.stored ? data.outcome.stored : std::make_shared<Project::Stored>();
    stored->folder = folder;
    stored->bean = data.bean;
    stored->prints = std::move(data.prints);
    stored->saveRes = data.saveRes;
    stored->projectFile = Project::FileStamp::of(projectPath);
    stored->recordsBody = prepared->recordsBody;
    // The preview there is an older design's: a save after this one writes its own.
    if (previewKept) stored->preview = Project::FileStamp::of(previewPath);
    stored->shown = std::move(data.shown);
    // A record changed here no longer matches its fingerprint.
    stored->complete = !prepared->lostPictures && stored->prints.size() == std::size_t(prepared->recordCount);
    if (stored->complete && wroteRecords) {
        stored->spans = std::move(prepared->spans);
        stored->recordOf.reserve(stored->prints.size());
        for (std::size_t i = 0; i < stored->prints.size(); ++i)
            stored->recordOf.emplace(stored->prints[i], i);
    }
    stored->written = true;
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
        } else if (stored->recordsBody) {
            try {
                for (const ElementBean& record :
                     BeanJson::listFromJsonText<ElementBean>(stored->readRecords().value_or(QString())))
                    if (record.imageOriginalUri) referencePicture(*record.imageOriginalUri);
            } catch (const std::exception&) {
                referenced.insert(QString());  // unreadable records: keep every picture
            }
        }
        QDir res(dir.filePath(QString::fromLatin1(Project::kResFolder)));
        // What a link there leads to is not the project's: nothing of it is removed.
        const bool keepAll = referenced.contains(QString()) || !Project::isOwnFolder(res.path());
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

}  // namespace kx
