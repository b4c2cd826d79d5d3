#include "project/io/canvas_folder_project.h"

// How a save writes the folder: the project file (the records' text taken from the last write where
// it can, the rest printed and streamed in), the pictures and the preview, in the stored order.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringEncoder>
#include <QtConcurrent>
#include <algorithm>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#ifdef Q_OS_UNIX
#include <sys/mman.h>
#endif

#include "foundation/log/l.h"
#include "foundation/log/l_time.h"
#include "foundation/util/file_ex.h"
#include "foundation/util/image_ex.h"
#include "foundation/util/png_encoder.h"
#include "project/bean/bean_json.h"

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
    constexpr std::size_t kRecordRoom = std::size_t(1) << 20;
    // More than most records print to; a larger one only makes its piece grow.
    constexpr std::size_t kRecordGuess = 4096;
    PrintedRecords printed;
    printed.places.reserve(std::size_t(records.size()));
    for (qsizetype at = 0; at < records.size(); ++at) {
        const ElementBean& record = records[at];
        if (printed.pieces.empty() || printed.pieces.back().size() >= kPieceBytes) {
            // Made at its full size at once: grown by doubling, a piece is copied and fresh pages are
            // cleared for it twice over. Pages never written are never cleared. A few records take
            // no more than they need: every save of a small design would hold 65 MB.
            std::string& fresh = printed.pieces.emplace_back();
            fresh.reserve(
                std::min(kPieceBytes + kRecordRoom, std::size_t(records.size() - at) * kRecordGuess));
            adviseLargePages(fresh.data(), fresh.capacity());
        }
        std::string& piece = printed.pieces.back();
        const std::size_t begin = piece.size();
        record.printJson(piece, 1);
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
        const std::optional<QString> path = Project::resolveInside(folder, picture.uri);
        if (!picture.fresh && path && QFile::exists(*path)) continue;
        if (written.pictures.empty()) dir.mkpath(QString::fromLatin1(Project::kResFolder));
        const bool allowed = path && (!data.beforePictureWrite || data.beforePictureWrite(*path));
        const QByteArray bytes = allowed ? pngBytes(picture.image) : QByteArray();
        if (bytes.isEmpty() || !writeAtomically(*path, bytes)) {
            L::e(QStringLiteral("保存图片失败:") + folder + QLatin1Char('/') + picture.uri);
            return std::nullopt;
        }
        written.pictures.insert(*path);
    }
    data.pictures.clear();

    const QString previewPath = dir.filePath(QString::fromLatin1(Project::kPreviewFile));
    const QByteArray preview = previewBytes.result();
    // An empty canvas draws none and leaves the one there.
    bool previewKept = !drawn;
    if (drawn) {
        previewKept = !preview.isEmpty() &&
                      (!data.beforePreviewWrite || data.beforePreviewWrite(previewPath)) &&
                      writeAtomically(previewPath, preview);
        if (!previewKept) L::w(QStringLiteral("保存预览图失败:") + folder);
    }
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
        // The preview there is an older design's: a save after this one writes its own.
        if (previewKept) stored->preview = Project::FileStamp::of(previewPath);
        stored->shown = std::move(data.shown);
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

}  // namespace kx
