#pragma once

#include <QHash>
#include <QImage>
#include <memory>
#include <utility>
#include <vector>

#include "project/io/kx_canvas_project.h"

namespace kx {

class FolderProjectSaver;
class KXImageElement;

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
    // Throws the reader's typed error for a damaged project file.
    std::optional<ProjectBean> parseProject(ElementList& list, TqNativeImageHandle* nativeApi);
    // A stored project read into elements, its pictures decoded but not yet given to their image
    // elements, whose filters run on the UI thread, and its texts not yet laid out.
    struct StoredProject {
        ProjectBean bean;
        ElementList elements;
        std::vector<std::pair<std::shared_ptr<KXImageElement>, QImage>> pictures;
    };
    // The first half of parseProject, safe on a worker: none without a project file; throws the
    // reader's typed error for a damaged one.
    static std::optional<StoredProject> readProjectFolder(const QString& folder);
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

    // Decodes a picture file, refusing what is too large to hold.
    static QImage readPicture(const QString& path);

    // Test seam: called before each picture write with its path; false makes the write fail. Runs
    // on the thread that writes.
    std::function<bool(const QString& path)> beforePictureWrite;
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
    // What reaches the live project once a save is on disk.
    struct Outcome {
        quint64 sequence = 0;
        bool saveRes = true;
        QList<Named> names;
    };
    // Everything a save writes, taken from the canvas on the UI thread.
    struct SaveData {
        QString folder;
        bool saveRes = true;
        ProjectBean bean;
        QList<ElementBean> records;
        QImage preview;
        QList<Picture> pictures;
        qint64 start = 0;
        Outcome outcome;
        // The layers the record had in memory when the canvas was read.
        std::optional<QString> baseOptions;
        std::function<bool(const QString& path)> beforePictureWrite;
    };
    // Reads the canvas; the preview is left to draw from the returned group (none without elements).
    std::pair<SaveData, std::shared_ptr<ElementGroupPainter>> captureSave(CanvasDelegate& delegate,
                                                                          bool saveRes);
    // captureSave in steps: the canvas without its records first, then the records a slice at a time
    // (all of them for a negative budget) until takeRecords answers true. The canvas must not change
    // in between.
    std::pair<SaveData, CanvasCapture> beginSave(CanvasDelegate& delegate, bool saveRes);
    bool takeRecords(SaveData& data, CanvasCapture& capture, qint64 budgetMs);
    // Writes a captured save; runs on any thread and touches nothing but the folder.
    static std::optional<ProjectBean> writeSave(SaveData data);
    // A finished save hands its picture names to the live records, and what it read from the canvas
    // (elements, size, layer counts) to `projectBean` unless a later save already did. The rest of
    // the record, the laser options above all, stays as it is in memory: it may have changed since.
    void applySaved(const Outcome& outcome, const std::optional<ProjectBean>& saved);

private:
    FolderProjectSaver& saver();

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
};

}  // namespace kx
