#pragma once

#include <QElapsedTimer>
#include <QFuture>
#include <QObject>
#include <QPointer>
#include <QPromise>
#include <QTimer>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "project/bean/project_bean.h"
#include "project/io/canvas_folder_project.h"
#include "project/io/save_worker.h"

namespace kx {

class CanvasDelegate;
class GroupRasterSteps;
class RecordFeed;

// The asynchronous saves of one folder project, one after another: a save reads the canvas on the
// UI thread, its records and its preview in steps short enough to keep the window answering, and hands
// encoding and writing to a single worker, so two saves never write at once.
class FolderProjectSaver : public QObject {
public:
    using Result = std::optional<ProjectBean>;
    using Promises = std::vector<std::shared_ptr<QPromise<Result>>>;

    // How long one drawing step may hold the UI thread.
    static constexpr qint64 kStepMs = 6;

    explicit FolderProjectSaver(CanvasFolderProject& project);
    ~FolderProjectSaver() override;

    QFuture<Result> save(CanvasDelegate& delegate, bool saveRes);
    // What a save on the calling thread takes over: the askers of the saves it dropped, and whether
    // one of them was to write its pictures.
    struct Taken {
        Promises promises;
        bool saveRes = false;
    };
    // A save on the calling thread is about to run: saves not yet writing are dropped and handed
    // over; a writing one is waited for, and what it wrote reaches the project and its askers
    // before the caller reads the canvas. A write that failed, even by throwing, is logged and
    // answers its askers with no result; it never reaches the caller.
    Taken takeOver();
    // Runs what is still to save now, on this thread, and waits for the worker.
    void finishAll();
    bool isBusy() const { return drawing_ || waiting_ || !jobs_.empty(); }
    // Answers on this thread once nothing is left to save: every save asked for until then is on
    // disk or has failed. Saves asked for meanwhile are waited for too.
    QFuture<void> whenIdle();
    // Answers the askers of whenIdle when nothing is left to save; a save run on the calling thread
    // calls it once it is written.
    void answerIdle();

    static void resolve(const Promises& promises, const Result& result);

    // Test seam: asked on the UI thread each time the saver is about to start its worker thread;
    // false makes that start fail as it does where no thread can be made.
    static std::function<bool()>& workerStartHook();

private:
    struct Request {
        QPointer<CanvasDelegate> delegate;
        bool saveRes = true;
        Promises promises;
    };
    struct Drawing {
        // Tells a drawing from one that replaced it, for the worker's late call.
        quint64 id = 0;
        Request request;
        quint64 changeCount = 0;
        CanvasFolderProject::SaveData data;
        KXCanvasProject::CanvasCapture capture;
        // The records are fingerprinted and looked up in the last write (reading), then copied a
        // slice at a time into blocks the worker prints (copying), until all are on their way.
        enum class Records { reading, copying, copied };
        // The preview is drawn here in slices once the records are read, the elements the canvas
        // finds slow to draw on the worker.
        enum class Preview { notStarted, drawing, drawn };
        // While both are under way they take turns: a step holds the UI thread for one of them only.
        enum class Turn { records, preview };
        Records records = Records::reading;
        Preview preview = Preview::notStarted;
        Turn turn = Turn::records;
        std::unique_ptr<GroupRasterSteps> steps;
        // The records on their way to the worker that writes the project file; a drawing dropped
        // before they all went stops it.
        std::shared_ptr<RecordFeed> feed;
        Drawing() = default;
        Drawing(const Drawing&) = delete;
        Drawing& operator=(const Drawing&) = delete;
        ~Drawing();
    };
    // A save handed to the worker, joined by askers while the canvas and the record are as it took
    // them, until its result is delivered.
    struct Job {
        QPointer<CanvasDelegate> delegate;
        bool saveRes = true;
        quint64 changeCount = 0;
        std::optional<QString> baseOptions;
        Promises promises;
        CanvasFolderProject::Outcome outcome;
        QFuture<Result> written;
        bool delivered = false;
    };

    void start(Request request);
    // One step is queued at a time, whoever asks for it.
    void scheduleStep();
    void step();
    void stepTimerFired();
    void advance();
    // Hands the read records' file to the worker, which prints the records as they are copied.
    void startProjectFile(Drawing& drawing);
    // One slice of the preview; true once it is drawn. `recordsGoOn`: the records have a slice to
    // copy next, so the next step is queued whatever the preview does.
    bool drawPreview(Drawing& drawing, bool recordsGoOn);
    // A failed save is logged and answered with no result; the saver is free for the next.
    static void giveUp(const Promises& promises, const QString& reason);
    // What the worker's write answered; no result, logged, when it threw.
    static Result resultOf(QFuture<Result> written);
    void write(std::unique_ptr<Drawing> drawing);
    // A save that found nothing to write is answered with the stored project.
    void answerUnchanged(std::unique_ptr<Drawing> drawing);
    // The next step comes when the worker has drawn the preview's slow elements it was given.
    void stepWhenDrawn(Drawing& drawing);
    void deliver(const std::shared_ptr<Job>& job, const Result& result);
    void startWaiting();
    bool joins(const CanvasDelegate& delegate, bool saveRes, const QPointer<CanvasDelegate>& running,
               bool runningSaveRes, quint64 runningChangeCount,
               const std::optional<QString>& baseOptions) const;

    CanvasFolderProject& project_;
    std::unique_ptr<Drawing> drawing_;
    std::optional<Request> waiting_;
    std::vector<std::shared_ptr<Job>> jobs_;
    quint64 drawings_ = 0;
    // A timer, not a queued call: a call queued from a queued call runs in the same pass of the
    // event loop, so a chain of steps would hold back every timer and repaint until the save had
    // read the whole design.
    QTimer stepTimer_;
    // Since the step was asked for; a step woken late lets what else came due go first, once.
    QElapsedTimer stepAsked_;
    bool stepYielded_ = false;
    std::vector<std::shared_ptr<QPromise<void>>> idleAskers_;
    // The project file a task writes is put in place by the next, on the same thread.
    SaveWorker worker_;
};

}  // namespace kx
