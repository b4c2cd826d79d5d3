#include "project/io/canvas_folder_project.h"

// What a read of the stored project can tell a later save: which records' text in the file is what
// this version prints for them, so that a save of a restored design copies it, or writes nothing at
// all when nothing changed.

#include <QDir>
#include <QFileInfo>
#include <cstring>
#include <exception>
#include <set>
#include <string>
#include <string_view>

#include "foundation/startup/program_end.h"
#include "project/bean/bean_json.h"
#include "project/bean/record_runs.h"
#include "project/io/printed_record_run.h"

namespace kx {

namespace {

thread_local quint64 recordsCompared = 0;

// Walks the body of a JSON string as the file holds it, one character of the text it stands for at a
// time: the records' text is JSON inside that string, and its structure shows only once unescaped.
class EscapedWalk {
public:
    EscapedWalk(std::string_view body, std::size_t at) : body_(body), at_(at) {}

    std::size_t at() const { return at_; }
    bool atEnd() const { return at_ >= body_.size(); }
    // The next character of the text (a byte of UTF-8, or a UTF-16 unit of an escape); -1 for an
    // escape cut short.
    int next() {
        const auto byte = static_cast<unsigned char>(body_[at_++]);
        if (byte != '\\') return byte;
        if (atEnd()) return -1;
        switch (body_[at_++]) {
            case '"':
                return '"';
            case '\\':
                return '\\';
            case '/':
                return '/';
            case 'b':
                return '\b';
            case 'f':
                return '\f';
            case 'n':
                return '\n';
            case 'r':
                return '\r';
            case 't':
                return '\t';
            case 'u': {
                if (body_.size() - at_ < 4) return -1;
                int unit = 0;
                for (int i = 0; i < 4; ++i) {
                    const char c = body_[at_++];
                    const int digit = c >= '0' && c <= '9'   ? c - '0'
                                      : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                      : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                             : -1;
                    if (digit < 0) return -1;
                    unit = unit * 16 + digit;
                }
                return unit;
            }
            default:
                return -1;
        }
    }
    // Past white space; the next character, not taken, or -1 at the end.
    int peekAfterSpace() {
        while (!atEnd()) {
            const std::size_t from = at_;
            const int c = next();
            if (c != ' ' && c != '\n' && c != '\r' && c != '\t') {
                at_ = from;
                return c;
            }
        }
        return -1;
    }
    // Past one object of the text, from its opening brace; false when it is not whole.
    bool skipObject() {
        if (atEnd() || next() != '{') return false;
        int depth = 1;
        bool inString = false;
        while (!atEnd()) {
            const int c = next();
            if (c < 0) return false;
            if (inString) {
                if (c == '\\') {
                    if (atEnd() || next() < 0) return false;
                } else if (c == '"') {
                    inString = false;
                }
            } else if (c == '"') {
                inString = true;
            } else if (c == '{' || c == '[') {
                ++depth;
            } else if (c == '}' || c == ']') {
                if (--depth == 0) return true;
            }
        }
        return false;
    }

private:
    std::string_view body_;
    std::size_t at_;
};

std::string escaped(std::string_view text) {
    std::string out;
    BeanJson::appendStringBody(out, text);
    return out;
}

// The records printed as a save prints them and escaped as the file holds them, a block at a time on
// the pool's threads: printing is most of the comparison, which the reading thread then makes in one
// pass over the file. Each run's text is reused from block to block.
class PrintedRecords {
public:
    static constexpr qsizetype kBlockRecords = 8192;
    static constexpr qsizetype kRunRecords = 256;

    explicit PrintedRecords(const QList<ElementBean>& records) : records_(records) {}

    // Prints the block that holds record `at` unless it is printed already.
    void reach(qsizetype at) {
        if (first_ >= 0 && at >= first_ && at < first_ + kBlockRecords) return;
        first_ = at - at % kBlockRecords;
        const qsizetype count = std::min(kBlockRecords, records_.size() - first_);
        runs_.resize(std::size_t((count + kRunRecords - 1) / kRunRecords));
        RecordRuns::runs(count, kRunRecords, [this](qsizetype first, qsizetype last) {
            Run& run = runs_[std::size_t(first / kRunRecords)];
            // Thrown when the walk reaches the record, as a print in turn would throw it.
            run.failed = run.printed.print(records_, first_ + first, first_ + last);
            recordsCompared += run.printed.ends.size();
        });
    }
    // The escaped text of record `at`, which reach(at) printed; throws what printing it threw.
    std::string_view text(qsizetype at) {
        reach(at);
        const qsizetype inBlock = at - first_;
        const Run& run = runs_[std::size_t(inBlock / kRunRecords)];
        const std::size_t i = std::size_t(inBlock % kRunRecords);
        if (i >= run.printed.ends.size()) std::rethrow_exception(run.failed);
        return run.printed.at(i);
    }

private:
    struct Run {
        PrintedRecordRun printed;
        std::exception_ptr failed;
    };
    const QList<ElementBean>& records_;
    qsizetype first_ = -1;
    std::vector<Run> runs_;
};

// Whether the file's pictures are only those its records name: a save of the pictures removes the
// others, and one that finds none such need not.
bool onlyNamedPictures(const QString& folder, const QList<ElementBean>& records) {
    std::set<QString> named;
    for (const ElementBean& record : records) {
        if (!record.imageOriginalUri) continue;
        if (const auto path = KXCanvasProject::resolveInside(folder, *record.imageOriginalUri))
            named.insert(*path);
    }
    const QDir res(QDir(folder).filePath(QString::fromLatin1(CanvasFolderProject::kResFolder)));
    for (const QFileInfo& info : res.entryInfoList(QDir::Files | QDir::Hidden | QDir::System))
        if (!named.contains(QDir::cleanPath(info.absoluteFilePath()))) return false;
    return true;
}

}  // namespace

quint64 CanvasFolderProject::recordsComparedOnThisThread() {
    return recordsCompared;
}

std::function<void()>& CanvasFolderProject::compareBlockHook() {
    static std::function<void()> hook;
    return hook;
}

std::shared_ptr<CanvasFolderProject::Stored> CanvasFolderProject::learnStored(
    const QString& folder, const FileStamp& read, std::string_view whole, const ProjectBean& bean,
    const QList<ElementBean>& records) {
    if (records.isEmpty()) return nullptr;
    ProjectBean outer = bean;
    outer.data.reset();
    const auto around = projectJsonAround(outer);
    if (!around) return nullptr;
    const auto& [head, tail] = *around;

    // The bytes the read decoded, never the file again: another program may rewrite or cut it short
    // meanwhile, and what is learned must be of the text the records came from. A later save reads
    // the spans back only while the file still has the stamp it had when it was read.
    auto stored = std::make_shared<Stored>();
    stored->folder = folder;
    stored->projectFile = read;
    if (!read.exists || read.size != qint64(whole.size()) || qint64(whole.size()) < head.size() + tail.size())
        return nullptr;
    if (!whole.starts_with(std::string_view(head.constData(), std::size_t(head.size()))) ||
        !whole.ends_with(std::string_view(tail.constData(), std::size_t(tail.size()))))
        return nullptr;
    const qint64 size = qint64(whole.size());
    stored->recordsBody = Stored::Span{head.size(), size - tail.size()};
    const std::string_view body =
        whole.substr(std::size_t(head.size()), std::size_t(size - head.size() - tail.size()));

    // The text as a save lays it out, record by record; where a record's text differs, the walk finds
    // where it ends and goes on.
    const std::string open = escaped("[\n");
    const std::string indent = escaped("  ");
    const std::string between = escaped(",\n");
    const std::string last = escaped("\n");
    bool asPrinted = body.starts_with(open);
    EscapedWalk walk(body, 0);
    if (walk.peekAfterSpace() != '[') return nullptr;
    walk.next();
    stored->prints.reserve(std::size_t(records.size()));
    stored->spans.reserve(std::size_t(records.size()));
    PrintedRecords printed(records);
    std::size_t at = asPrinted ? open.size() : walk.at();
    for (qsizetype i = 0; i < records.size(); ++i) {
        if (i % 1024 == 0) ProgramEnd::checkStop();
        const ElementBean& record = records[i];
        if (i % PrintedRecords::kBlockRecords == 0) {
            printed.reach(i);
            if (const auto& hook = compareBlockHook()) hook();
        }
        stored->prints.push_back(record.fingerprint());
        asPrinted = asPrinted && body.substr(at).starts_with(indent);
        if (asPrinted) at += indent.size();
        const std::string_view text = printed.text(i);
        Stored::Span span;
        walk = EscapedWalk(body, at);
        if (walk.peekAfterSpace() != '{') return nullptr;
        const std::size_t begin = walk.at();
        if (body.substr(begin).starts_with(text)) {
            span = {qint64(begin) + head.size(), qint64(begin + text.size()) + head.size()};
            walk = EscapedWalk(body, begin + text.size());
            stored->recordOf.emplace(stored->prints.back(), i);
        } else {
            asPrinted = false;
            if (!walk.skipObject()) return nullptr;
        }
        stored->spans.push_back(span);
        asPrinted = asPrinted && begin == at;
        at = walk.at();
        const std::string& after = i + 1 < records.size() ? between : last;
        if (asPrinted && body.substr(at).starts_with(after)) {
            at += after.size();
            continue;
        }
        asPrinted = false;
        const int separator = walk.peekAfterSpace();
        if (separator != (i + 1 < records.size() ? ',' : ']')) return nullptr;
        if (i + 1 < records.size()) walk.next();
        at = walk.at();
    }
    asPrinted = asPrinted && body.substr(at) == "]";

    stored->bean = outer;
    stored->asPrinted = asPrinted;
    stored->saveRes = onlyNamedPictures(folder, records);
    const QString preview = QDir(folder).filePath(QString::fromLatin1(kPreviewFile));
    if (QFileInfo(preview).isFile()) stored->preview = FileStamp::of(preview);
    // Pictures are not known as the preview drew them: a design with any is drawn and written again.
    stored->complete = true;
    stored->written = true;
    return stored;
}

}  // namespace kx
