#pragma once

#include <QFuture>
#include <QObject>
#include <QPointer>
#include <QPromise>
#include <QThreadPool>
#include <memory>
#include <optional>
#include <vector>

#include "project/bean/project_bean.h"
#include "project/io/canvas_folder_project.h"

namespace kx {

class CanvasDelegate;
class GroupRasterSteps;

// The asynchronous saves of one folder project, one after another: a save reads the canvas on the
// UI thread, draws its preview there in steps short enough to keep the window answering, and hands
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
    // A save on the calling thread is about to run: saves not yet writing are dropped and their
    // promises handed over for that save's result; a writing one is waited for.
    Promises takeOver();
    // Runs what is still to save now, on this thread, and waits for the worker.
    void finishAll();
    bool isBusy() const { return drawing_ || waiting_ || writing_ > 0; }

    static void resolve(const Promises& promises, const Result& result);

private:
    struct Request {
        QPointer<CanvasDelegate> delegate;
        bool saveRes = true;
        Promises promises;
    };
    struct Drawing {
        Request request;
        quint64 changeCount = 0;
        CanvasFolderProject::SaveData data;
        std::unique_ptr<GroupRasterSteps> steps;
    };

    void start(Request request);
    void step();
    void write(std::unique_ptr<Drawing> drawing);
    void writeFinished(const std::shared_ptr<Promises>& promises, quint64 sequence, const Result& result);
    static bool joins(const CanvasDelegate& delegate, bool saveRes, const QPointer<CanvasDelegate>& running,
                      bool runningSaveRes, quint64 runningChangeCount);

    CanvasFolderProject& project_;
    std::unique_ptr<Drawing> drawing_;
    std::optional<Request> waiting_;
    // The save the worker is writing, joined by askers while the canvas is as it took it.
    struct Writing {
        QPointer<CanvasDelegate> delegate;
        bool saveRes = true;
        quint64 changeCount = 0;
        std::shared_ptr<Promises> promises;
    };
    std::optional<Writing> lastWriting_;
    int writing_ = 0;
    QThreadPool worker_;
};

}  // namespace kx
