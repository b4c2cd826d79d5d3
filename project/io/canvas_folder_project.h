#pragma once

#include <QFile>
#include <QFuture>
#include <QHash>
#include <QImage>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "project/io/kx_canvas_project.h"

namespace kx {

class FolderProjectSaver;
class KXImageElement;
class RecordFeed;

// The project kept as a folder: ".tqproject", "preview.png" and the source pictures under "res/".
// A save never removes the stored project first: new pictures go in under new names, the preview
// and the project file are replaced atomically, and only then are unreferenced pictures removed,
// so a crash at any moment leaves either the old or the new project whole.
class CanvasFolderProject : public KXCanvasProject {
public:
    static constexpr const char* kProjectFile = ".tqproject";
    static constexpr const char* kPreviewFile = "preview.png";
    static constexpr const char* kResFolder = "res";
    // Pictures larger than this are not decoded from a project (a damaged or hostile file).
    static constexpr qint64 kMaxPicturePixels = 100'000'000;

    CanvasFolderProject();
    ~CanvasFolderProject() override;

    // The folder ".project" under the file folder.
    static QString defaultProjectPath();

    // No value when a picture could not be written; the stored project is then unchanged. Saves
    // already started are taken over or waited for first, so two saves never interleave; a save
    // taken over that was to write its pictures makes this one write them too.
    std::optional<ProjectBean> saveProject(CanvasDelegate& delegate, bool saveRes = true);
    // The same save without holding up the UI thread: the canvas is read at once, the preview drawn
    // in short steps between events, and encoding and writing run on a worker. A save asked for
    // while another runs joins it when the canvas and the record have not changed since, else it
    // waits for it (and later askers replace an earlier waiting one). The result arrives on the UI
    // thread, after `projectBean` took it.
    QFuture<std::optional<ProjectBean>> saveProjectAsync(CanvasDelegate& delegate, bool saveRes = true);
    // Finishes every started save: on return the last one asked for is on disk (or failed).
    void waitForSaves();
    // The same without holding up the calling thread: answers there once the last save asked for,
    // until then or meanwhile, is on disk (or failed).
    QFuture<void> whenSaved();
    // Throws the reader's typed error for a damaged project file.
    std::optional<ProjectBean> parseProject(ElementList& list, TqNativeImageHandle* nativeApi);
    // A stored project read into elements, its pictures decoded but not yet given to their image
    // elements, whose filters run on the UI thread, and its texts not yet laid out.
    struct Stored;
    struct StoredProject {
        ProjectBean bean;
        ElementList elements;
        // What the read learned of the file, for the project that takes the record.
        std::shared_ptr<Stored> stored;
        std::vector<std::pair<std::shared_ptr<KXImageElement>, QImage>> pictures;
    };
    // The first half of parseProject, safe on a worker: none without a project file; throws the
    // reader's typed error for a damaged one, and ReadStopped once the program's end is raised.
    static std::optional<StoredProject> readProjectFolder(const QString& folder);
    // Test seam: called on the reading thread as each step of readProjectFolder begins ("file",
    // "project", "records", "compare" (learnStored), "elements", "pictures"), after any check of the
    // program's end, and as it ends, before any check.
    static std::function<void(const char* step, bool ended)>& readStepHook();
    // The second half, on the UI thread: the pictures go to their elements, the texts are laid
    // out, and the elements are appended.
    static ProjectBean finishStoredProject(StoredProject read, ElementList& list,
                                           TqNativeImageHandle* nativeApi);
    void ensureProjectPath();
    // Sets a project that cannot be read aside with its pictures, so the next start does not trip over
    // it again and it can still be recovered: beside its folder, or, where the folder above cannot
    // take it, inside the project folder where no save removes it. Answers where its file went, none
    // when no copy could be made.
    std::optional<QString> moveDamagedAside();
    // Whether the path is a folder of its own, not a link to one.
    static bool isOwnFolder(const QString& path);
    // Something at "res" that is not a folder of the project's own (a link leading out of it, a
    // file) is damage: no picture may be written through it nor removed from it. It is moved aside
    // inside the folder, where no save removes it, for "res" to be made afresh. False when "res" is
    // still neither free nor such a folder.
    static bool setResDamageAside(const QString& folder);
    // Whether the path itself is a link (one that leads nowhere too), not what it leads to.
    static bool isLink(const QString& path);
    // A link at a name a save writes (the project file, the preview, a picture) is damage as well:
    // written through, it would replace what it leads to, outside the project. It is moved aside
    // beside that name, the link itself, for the save to put a file of the project's own there.
    // False when a link is still there.
    static bool setLinkAside(const QString& path);
    // The pictures of restored elements are the files their records name: a later save need not
    // write them again while they are unchanged.
    void notePictures(const ElementList& elements);

    // While the stored project is being read, or the user is asked whether to restore it, no save
    // may write over it: the reader would miss pictures the save removed, and the question would
    // offer a project that is gone. Saves asked for meanwhile end with no result and write nothing.
    class StoredProjectHold {
    public:
        explicit StoredProjectHold(std::shared_ptr<int> holds);
        ~StoredProjectHold();
        StoredProjectHold(const StoredProjectHold&) = delete;
        StoredProjectHold& operator=(const StoredProjectHold&) = delete;
        // Ends the hold before its owner goes, e.g. before the answer to the question saves.
        void release();

    private:
        std::shared_ptr<int> holds_;
    };
    std::shared_ptr<StoredProjectHold> holdStoredProject();
    bool isStoredProjectHeld() const { return *storedHolds_ > 0; }
    // False, with a log line, while the stored project is held.
    bool maySave() const;

    // Decodes a picture file, refusing what is too large to hold; throws ReadStopped when the
    // program's end stopped the decode.
    static QImage readPicture(const QString& path);

    // Test seam: called before each picture write with its path; false makes the write fail. Runs
    // on the thread that writes.
    std::function<bool(const QString& path)> beforePictureWrite;
    // Test seam: called before the preview write with its path; false makes the write fail. Runs on
    // the thread that writes.
    std::function<bool(const QString& path)> beforePreviewWrite;
    // Test seam: called before the project file of a save is put in place, with its path; false
    // makes that fail as a disk without room would. Runs on the thread that writes.
    std::function<bool(const QString& path)> beforeProjectCommit;
    // Test seam: called before the set-aside of a damaged project makes anything (the moved folder, a
    // folder, a file) with its path; false makes that step fail as a folder that cannot be written
    // would.
    std::function<bool(const QString& path)> beforeSetAsideWrite;

    // A picture name a save gives a record, handed to the live record once the picture is on disk.
    struct Named {
        std::weak_ptr<ElementPainter> element;
        QString uri;
        qint64 pictureKey = 0;
    };
    // A file as a save left it: replaced or touched since, it is no longer what the save wrote. A
    // file rewritten in place can be given its modification time back, never its change time.
    struct FileStamp {
        bool exists = false;
        qint64 size = 0;
        qint64 modifiedNs = 0;
        qint64 changedNs = 0;
        quint64 node = 0;
        bool operator==(const FileStamp&) const = default;
        static FileStamp of(const QString& path);
        // The file as opened: one put in its place since does not change it.
        static FileStamp ofOpen(const QFile& file);
    };
    // The project file of `bean` as BeanJson::toJsonBytes(bean.toJson()) lays it out, before and
    // after the body of its "data" string; none when the layout has no place for it.
    static std::optional<std::pair<QByteArray, QByteArray>> projectJsonAround(ProjectBean bean);
    // What a save wrote into the folder, or a restore found there, kept to know a later save that would
    // write the same again. The records' text stays in the file: a 200,000-path design's is hundreds
    // of megabytes.
    struct Stored {
        // Set by the write once all of it is in place, and only when the file holds the records
        // the fingerprints were taken from.
        bool complete = false;
        // Set once the write has put its project file in place (or the restore has read it).
        bool written = false;
        // The whole file is what this version prints for `bean` and the records of `prints`, in
        // order: a save of the same would write it again byte for byte. A restore can know the text of
        // some records without this.
        bool asPrinted = true;
        QString folder;
        // As written, without its records' text.
        ProjectBean bean;
        std::vector<ElementBean::Fingerprint> prints;
        // Where each record's text lies in the file, in bytes as escaped there, indexed as `prints`,
        // and the record of each fingerprint: a later save copies the text of a record unchanged since
        // instead of printing it again. An empty span: that record's text is not known.
        struct Span {
            qint64 begin = 0;
            qint64 end = 0;
        };
        std::vector<Span> spans;
        struct PrintHash {
            std::size_t operator()(const ElementBean::Fingerprint& print) const {
                return std::size_t(print.first);
            }
        };
        std::unordered_map<ElementBean::Fingerprint, qsizetype, PrintHash> recordOf;
        // The body of the "data" string in the file, as escaped there; none when it has no records.
        std::optional<Span> recordsBody;
        // The save removed the pictures its records do not name.
        bool saveRes = false;
        FileStamp projectFile;
        // None when the save could not write its preview: no file there is then the one it drew.
        std::optional<FileStamp> preview;
        // What the preview drew of each picture (Source::shown), in order: one shown otherwise
        // since, as when its filter answers, is drawn again though no record changed.
        std::vector<qint64> shown;

        QString projectFilePath() const;
        // The records' text read back from the file; none without records. Throws when the file is no
        // longer as it was left.
        std::optional<QString> readRecords() const;
    };
    // What a restore read can tell a later save: the records whose text in the file is what this
    // version prints for them, and where the records' text lies. `whole` is the file's text as the
    // read holds it, `read` the file's stamp while it held that text; `bean` may come without the
    // records' text, which the file holds. Runs on the reading thread, and ends with ReadStopped once
    // the program's end is raised. None when the file is not laid out as this version lays it out,
    // or changed while it was read.
    static std::shared_ptr<Stored> learnStored(const QString& folder, const FileStamp& read,
                                               std::string_view whole, const ProjectBean& bean,
                                               const QList<ElementBean>& records);
    // Test seam: called on the reading thread as learnStored begins each block of records it
    // compares, once that block is printed.
    static std::function<void()>& compareBlockHook();
    // Test seams: the records learnStored printed on this thread to compare with the file, and those
    // a save printed afresh on this thread instead of copying their text from the last write.
    static quint64 recordsComparedOnThisThread();
    static quint64 recordsPrintedOnThisThread();
    // The text of `projectBean`'s records: its own when it holds one, else read back from the file
    // the last save wrote or the restore read. Throws when that file is no longer as it was left.
    std::optional<QString> recordsText() const;
    // Bytes of records' text held in memory by the project and what it knows of the stored files.
    qsizetype heldRecordTextBytes() const;
    // The stored project becomes the live one: the record, its pictures, and what the read learned of
    // the file, when that read was of this very record. True when it was: the file is then known to
    // hold these records as this version prints them.
    bool takeRestored(const ProjectBean& bean, const ElementList& elements);
    // Keeps what a read of the stored project learned, for takeRestored.
    void keepLearned(const StoredProject& read);
    // A save's project file before it is put in place (see prepareProjectFile).
    struct ProjectFile;
    // What reaches the live project once a save is on disk.
    struct Outcome {
        quint64 sequence = 0;
        bool saveRes = true;
        QList<Named> names;
        // The record with the laser layers counted from the canvas, for a save that is not written.
        std::optional<ProjectBean> counted;
        // Filled by the write on the thread that writes; read once the write has ended.
        std::shared_ptr<Stored> stored;
    };
    // Everything a save writes, taken from the canvas on the UI thread.
    struct SaveData {
        QString folder;
        bool saveRes = true;
        ProjectBean bean;
        QList<ElementBean> records;
        // The fingerprints of the records, in order.
        std::vector<ElementBean::Fingerprint> prints;
        // A save that takes the text of the records unchanged since the last write from that write:
        // for each record in order, its place in `base`, or -1 for one printed from `records` (in
        // order). Empty when every record is printed.
        std::shared_ptr<const Stored> base;
        std::vector<qsizetype> reused;
        // The project file, already written by the worker while the preview was drawn; none when the
        // write makes it.
        QFuture<std::shared_ptr<ProjectFile>> projectFile;
        // The records, the layers and the pictures are those this process last stored, and the
        // files are as it left them: nothing is written and no preview drawn.
        bool unchanged = false;
        QImage preview;
        QList<Picture> pictures;
        // What the preview draws of the pictures, as Stored::shown.
        std::vector<qint64> shown;
        qint64 start = 0;
        Outcome outcome;
        // A save of an empty canvas keeps the records the record names: those of this write when the
        // record holds no text of its own.
        std::shared_ptr<const Stored> kept;
        // The layers the record had in memory when the canvas was read.
        std::optional<QString> baseOptions;
        std::function<bool(const QString& path)> beforePictureWrite;
        std::function<bool(const QString& path)> beforePreviewWrite;
        std::function<bool(const QString& path)> beforeProjectCommit;
        // The names the pictures' sources are written under, decided before any record is copied,
        // indexed as the capture's sources; how many of those sources' records were copied so far.
        bool named = false;
        std::vector<QString> sourceNames;
        qsizetype namedCopies = 0;
    };
    // Reads the canvas; the preview is left to draw from the returned group (none without elements).
    std::pair<SaveData, std::shared_ptr<ElementGroupPainter>> captureSave(CanvasDelegate& delegate,
                                                                          bool saveRes);
    // captureSave in steps: the canvas without its records first, then the records a slice at a time
    // (all of them for a negative budget) until takeRecords answers true. The canvas must not change
    // in between.
    std::pair<SaveData, CanvasCapture> beginSave(CanvasDelegate& delegate, bool saveRes);
    bool takeRecords(SaveData& data, CanvasCapture& capture, qint64 budgetMs);
    // The steps of takeRecords before the records are copied: their fingerprints, those the last write
    // printed already, the names of the pictures. True once done, or once the save is found unchanged.
    bool readRecords(SaveData& data, CanvasCapture& capture, qint64 budgetMs);
    // After readRecords: the records copied into the feed's blocks instead of `records`, until the
    // budget is spent, or every block is on its way to the worker (the feed wakes the caller).
    enum class Fed { more, waiting, all };
    Fed feedRecords(SaveData& data, CanvasCapture& capture, RecordFeed& feed, qint64 budgetMs);
    // The stored project, answered to a save found unchanged.
    ProjectBean answerUnchanged(const SaveData& data) const;
    // Writes a captured save; runs on any thread and touches nothing but the folder.
    static std::optional<ProjectBean> writeSave(SaveData data);
    // What a save's project file is made of, taken out of its SaveData.
    struct FileInput {
        QString folder;
        ProjectBean bean;
        QList<ElementBean> records;
        std::shared_ptr<const Stored> base;
        std::vector<qsizetype> reused;
        std::shared_ptr<const Stored> kept;
        // The names of the pictures the save writes or keeps.
        QStringList pictures;
        // Where the records come from when not in `records`: a block at a time, `count` of them
        // in all (those taken from `base` included).
        std::shared_ptr<RecordFeed> feed;
        qsizetype count = 0;
    };
    static FileInput takeFileInput(SaveData& data);
    // The project file of a save, written under a temporary name beside its place, to be put there
    // once the pictures and the preview are; runs on any thread. Throws for records that cannot be
    // written.
    static std::shared_ptr<ProjectFile> prepareProjectFile(FileInput input);
    // A finished save hands its picture names to the live records, and what it read from the canvas
    // (elements, size, layer counts) to `projectBean` unless a later save already did; a failed one
    // only its layer counts, or its whole counted record when there is none yet. The rest of the
    // record, the laser options above all, stays as it is in memory: it may have changed since.
    void applySaved(const Outcome& outcome, const std::optional<ProjectBean>& saved);

private:
    FolderProjectSaver& saver();
    // Whether the save would write what the folder holds as the last save of this process left it.
    bool isStored(const SaveData& data, const CanvasCapture& capture) const;
    // Finds the records the last write printed unchanged, until the budget is spent; true once all are
    // looked up.
    bool matchStored(SaveData& data, CanvasCapture& capture, qint64 budgetMs);
    void nameSources(SaveData& data, const CanvasCapture& capture);
    void nameCopies(SaveData& data, CanvasCapture& capture, qsizetype passedBefore);

    std::unique_ptr<FolderProjectSaver> saver_;
    // Shared with the holds, which may outlive a project a test throws away.
    std::shared_ptr<int> storedHolds_ = std::make_shared<int>(0);
    quint64 captured_ = 0;
    quint64 applied_ = 0;
    quint64 named_ = 0;
    // Which picture each name given or read stands for (its QImage::cacheKey), and the last save
    // that used the name. A name is used again only for the very picture it was written from.
    struct NameUse {
        qint64 pictureKey = 0;
        quint64 sequence = 0;
    };
    QHash<QString, NameUse> pictureNames_;
    std::shared_ptr<const Stored> stored_;
    // The last write's, whether complete or not: where `projectBean`'s records' text is.
    std::shared_ptr<const Stored> recordsAt_;
    // Learned by a restore's read, until its record is taken or another read replaces it.
    std::shared_ptr<const Stored> restored_;
    ProjectBean restoredBean_;
};

}  // namespace kx
