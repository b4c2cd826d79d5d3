#include "project/io/folder_project_saver.h"

#include <QTimer>
#include <exception>

#include "canvas/core/canvas_delegate.h"
#include "canvas/element/group_raster_steps.h"
#include "canvas/manager/canvas_element_manager.h"
#include "canvas/manager/element_picture_cache.h"
#include "foundation/error/r_exception.h"
#include "foundation/log/l.h"
#include "foundation/util/future_ex.h"
#include "project/io/record_feed.h"

namespace kx {

namespace {

// Why the save in hand failed, from inside a handler.
QString currentError() {
    try {
        throw;
    } catch (const std::exception& error) {
        return QString::fromUtf8(error.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

}  // namespace

std::function<bool()>& FolderProjectSaver::workerStartHook() {
    static std::function<bool()> hook;
    return hook;
}

FolderProjectSaver::FolderProjectSaver(CanvasFolderProject& project)
    : project_(project), worker_([] {
          const auto& hook = workerStartHook();
          return !hook || hook();
      }) {
    stepTimer_.setSingleShot(true);
    stepTimer_.setInterval(0);
    connect(&stepTimer_, &QTimer::timeout, this, &FolderProjectSaver::stepTimerFired);
}

FolderProjectSaver::~FolderProjectSaver() {
    // A worker reading the records of a save still copying them would wait for them forever.
    drawing_.reset();
    worker_.waitForDone();
}

FolderProjectSaver::Drawing::~Drawing() {
    if (feed) feed->cancel();
}

void FolderProjectSaver::scheduleStep() {
    if (stepTimer_.isActive()) return;
    stepAsked_.start();
    stepTimer_.start();
}

void FolderProjectSaver::stepTimerFired() {
    // Woken late, the UI thread was busy with an edit or a frame: the timers that came due
    // meanwhile (input, the canvas's own) run first, and the step on the next turn. Once only, so
    // that a busy window still saves.
    if (!stepYielded_ && stepAsked_.elapsed() > kStepMs) {
        stepYielded_ = true;
        scheduleStep();
        return;
    }
    stepYielded_ = false;
    step();
}

void FolderProjectSaver::resolve(const Promises& promises, const Result& result) {
    for (const auto& promise : promises) {
        promise->addResult(result);
        promise->finish();
    }
}

bool FolderProjectSaver::joins(const CanvasDelegate& delegate, bool saveRes,
                               const QPointer<CanvasDelegate>& running, bool runningSaveRes,
                               quint64 runningChangeCount, const std::optional<QString>& baseOptions) const {
    const std::optional<QString> options =
        project_.projectBean ? project_.projectBean->laserOptions : std::optional<QString>();
    return running == &delegate && (runningSaveRes || !saveRes) &&
           delegate.elementChangeCount == runningChangeCount && options == baseOptions;
}

QFuture<FolderProjectSaver::Result> FolderProjectSaver::save(CanvasDelegate& delegate, bool saveRes) {
    auto promise = std::make_shared<QPromise<Result>>();
    QFuture<Result> future = promise->future();
    promise->start();
    // Nothing changed since the running save read the canvas and the record: its result is this one's too.
    if (drawing_ && !waiting_ &&
        joins(delegate, saveRes, drawing_->request.delegate, drawing_->request.saveRes, drawing_->changeCount,
              drawing_->data.baseOptions)) {
        drawing_->request.promises.push_back(promise);
        return future;
    }
    if (!drawing_ && !waiting_ && !jobs_.empty()) {
        Job& job = *jobs_.back();
        if (joins(delegate, saveRes, job.delegate, job.saveRes, job.changeCount, job.baseOptions)) {
            job.promises.push_back(promise);
            return future;
        }
    }
    if (drawing_ || !jobs_.empty()) {
        // One save waits; a later asker replaces its canvas reading, which happens only when it starts.
        // A save with its pictures also serves an asker without them, not the other way round.
        if (waiting_)
            waiting_->saveRes = waiting_->saveRes || saveRes;
        else
            waiting_ = Request{{}, saveRes, {}};
        waiting_->delegate = &delegate;
        waiting_->promises.push_back(promise);
        return future;
    }
    start({&delegate, saveRes, {promise}});
    return future;
}

void FolderProjectSaver::giveUp(const Promises& promises, const QString& reason) {
    L::e(QStringLiteral("保存工程失败:") + reason);
    resolve(promises, std::nullopt);
}

FolderProjectSaver::Result FolderProjectSaver::resultOf(QFuture<Result> written) {
    try {
        written.waitForFinished();  // raises what the write threw
        if (written.resultCount() > 0) return written.result();
        L::e(QStringLiteral("保存工程失败: 写入未完成"));
    } catch (...) {
        L::e(QStringLiteral("保存工程失败:") + currentError());
    }
    return std::nullopt;
}

void FolderProjectSaver::start(Request request) {
    if (!request.delegate || !project_.maySave()) {
        resolve(request.promises, std::nullopt);
        answerIdle();
        return;
    }
    auto drawing = std::make_unique<Drawing>();
    drawing->id = ++drawings_;
    try {
        drawing->changeCount = request.delegate->elementChangeCount;
        auto [data, capture] = project_.beginSave(*request.delegate, request.saveRes);
        drawing->data = std::move(data);
        drawing->capture = std::move(capture);
    } catch (...) {
        // Whoever waits behind this save still gets a turn.
        giveUp(request.promises, currentError());
        startWaiting();
        return;
    }
    drawing->request = std::move(request);
    drawing_ = std::move(drawing);
    scheduleStep();
}

void FolderProjectSaver::step() {
    if (!drawing_) return;
    try {
        advance();
    } catch (...) {
        // Only reading the canvas and drawing the preview throw, while the save is still drawing here.
        const QString reason = currentError();
        if (auto gone = std::move(drawing_)) giveUp(gone->request.promises, reason);
        startWaiting();
    }
}

void FolderProjectSaver::advance() {
    Drawing& drawing = *drawing_;
    if (!drawing.request.delegate) {
        auto gone = std::move(drawing_);
        resolve(gone->request.promises, std::nullopt);
        startWaiting();
        return;
    }
    if (drawing.request.delegate->elementChangeCount != drawing.changeCount) {
        // Edited while the preview was being drawn: read the canvas again, so the preview and the
        // records show the same design. A save waiting behind would read it later still; this
        // reading covers what it was asked for, so it comes along instead of writing the same again.
        Request request = std::move(drawing_->request);
        drawing_.reset();
        if (waiting_ && waiting_->delegate == request.delegate) {
            request.saveRes = request.saveRes || waiting_->saveRes;
            for (auto& promise : waiting_->promises) request.promises.push_back(std::move(promise));
            waiting_.reset();
        }
        start(std::move(request));
        return;
    }
    using Records = Drawing::Records;
    using Preview = Drawing::Preview;
    using Turn = Drawing::Turn;
    switch (drawing.records) {
        case Records::reading:
            // The records first: a step of them and one of the preview would hold the UI thread twice
            // as long.
            if (!project_.readRecords(drawing.data, drawing.capture, kStepMs)) {
                scheduleStep();
                return;
            }
            if (drawing.data.unchanged) {
                answerUnchanged(std::move(drawing_));
                return;
            }
            startProjectFile(drawing);
            drawing.records = Records::copying;
            scheduleStep();
            return;
        case Records::copying: {
            // The records and the preview take turns: the worker prints the records handed over while
            // the preview is drawn here.
            const Turn turn = drawing.preview == Preview::drawn ? Turn::records : drawing.turn;
            drawing.turn = drawing.turn == Turn::records ? Turn::preview : Turn::records;
            if (turn == Turn::preview) {
                drawPreview(drawing, true);
                return;
            }
            switch (project_.feedRecords(drawing.data, drawing.capture, *drawing.feed, kStepMs)) {
                case CanvasFolderProject::Fed::all:
                    drawing.records = Records::copied;
                    scheduleStep();
                    return;
                case CanvasFolderProject::Fed::more:
                    scheduleStep();
                    return;
                case CanvasFolderProject::Fed::waiting:
                    // Every block is with the worker, which wakes this when one comes back.
                    if (drawing.preview != Preview::drawn) drawPreview(drawing, false);
                    return;
            }
            return;
        }
        case Records::copied:
            if (drawPreview(drawing, false)) write(std::move(drawing_));
            return;
    }
}

void FolderProjectSaver::startProjectFile(Drawing& drawing) {
    // The worker writes the project file from the records as they are copied, and while the preview
    // is drawn here; it is put in place after the pictures and the preview.
    drawing.feed = std::make_shared<RecordFeed>([this] {
        QMetaObject::invokeMethod(
            this, [this] { scheduleStep(); }, Qt::QueuedConnection);
    });
    CanvasFolderProject::FileInput input = CanvasFolderProject::takeFileInput(drawing.data);
    input.feed = drawing.feed;
    input.count = qsizetype(drawing.data.prints.size());
    FutureEx::PoolTask preparing([input = std::move(input)]() mutable {
        return CanvasFolderProject::prepareProjectFile(std::move(input));
    });
    // Fails this save (the drawing goes, and stops its feed); the next one makes the worker again.
    if (!worker_.start(preparing)) throw RException(QStringLiteral("保存线程无法启动"));
    drawing.data.projectFile = preparing.future();
}

bool FolderProjectSaver::drawPreview(Drawing& drawing, bool recordsGoOn) {
    using Preview = Drawing::Preview;
    if (drawing.preview == Preview::notStarted) {
        drawing.preview = Preview::drawing;
        const auto& all = drawing.capture.all;
        if (all && all->paintProperty()) {
            // Only what the canvas found slow to draw goes to the worker: handing every element over
            // costs each one drawn here after it a round trip.
            GroupRasterSteps::SlowToDraw slow = [delegate =
                                                     drawing.request.delegate](const ElementPainter& e) {
                return !delegate || delegate->canvasElementManager().pictureCache().isSlowToDraw(e);
            };
            drawing.steps = std::make_unique<GroupRasterSteps>(all, all->paintProperty()->paintBounds(), 1,
                                                               AnnotationMeta::rasterize(), std::move(slow));
            stepWhenDrawn(drawing);
        }
    }
    if (drawing.preview == Preview::drawing && drawing.steps && !drawing.steps->drawFor(kStepMs)) {
        if (drawing.steps->awaitsWorker()) {
            if (recordsGoOn) scheduleStep();
        } else {
            scheduleStep();
        }
        return false;
    }
    drawing.preview = Preview::drawn;
    // Otherwise the worker wakes this as it hands a block back.
    if (recordsGoOn) scheduleStep();
    return drawing.records == Drawing::Records::copied;
}

void FolderProjectSaver::stepWhenDrawn(Drawing& drawing) {
    drawing.steps->setWhenDrawn(this, [this, id = drawing.id] {
        // Queued: a wait on the drawing may call back at once, inside advance.
        QTimer::singleShot(0, this, [this, id] {
            if (drawing_ && drawing_->id == id) scheduleStep();
        });
    });
}

void FolderProjectSaver::answerUnchanged(std::unique_ptr<Drawing> drawing) {
    // As a write would be: not while the stored project is held.
    if (!project_.maySave()) {
        resolve(drawing->request.promises, std::nullopt);
    } else {
        const Result stored = project_.answerUnchanged(drawing->data);
        project_.applySaved(drawing->data.outcome, stored);
        resolve(drawing->request.promises, stored);
    }
    startWaiting();
}

void FolderProjectSaver::write(std::unique_ptr<Drawing> drawing) {
    // The stored project may have become held while the preview was drawn.
    if (!project_.maySave()) {
        resolve(drawing->request.promises, std::nullopt);
        startWaiting();
        return;
    }
    if (drawing->steps && !drawing->steps->isNull()) drawing->data.preview = drawing->steps->image();
    drawing->steps.reset();
    // Every record is on its way: the worker finishes the file on its own.
    drawing->feed.reset();
    auto job = std::make_shared<Job>();
    job->delegate = drawing->request.delegate;
    job->saveRes = drawing->request.saveRes;
    job->changeCount = drawing->changeCount;
    job->baseOptions = drawing->data.baseOptions;
    job->promises = std::move(drawing->request.promises);
    job->outcome = drawing->data.outcome;
    jobs_.push_back(job);
    // Moved in: a copy handed over would share the records with the one kept for the call, and the
    // write would copy them all.
    FutureEx::PoolTask<Result> writing([data = std::move(drawing->data)]() mutable {
        return CanvasFolderProject::writeSave(std::move(data));
    });
    // Given the future, not its value: a write that threw still ends its job, and the next save runs.
    writing.future().then(this, [this, job](QFuture<Result> written) {
        deliver(job, resultOf(written));
        startWaiting();
    });
    if (!worker_.start(writing)) {
        // Left unstarted, the write ends cancelled, which runs no continuation: answered here.
        L::e(QStringLiteral("保存工程失败: 保存线程无法启动"));
        deliver(job, std::nullopt);
        startWaiting();
        return;
    }
    job->written = writing.future();
}

void FolderProjectSaver::deliver(const std::shared_ptr<Job>& job, const Result& result) {
    if (job->delivered) return;
    job->delivered = true;
    std::erase(jobs_, job);
    project_.applySaved(job->outcome, result);
    resolve(job->promises, result);
}

void FolderProjectSaver::startWaiting() {
    if (!drawing_ && waiting_ && jobs_.empty()) {
        Request next = std::move(*waiting_);
        waiting_.reset();
        start(std::move(next));
    }
    answerIdle();
}

QFuture<void> FolderProjectSaver::whenIdle() {
    auto promise = std::make_shared<QPromise<void>>();
    QFuture<void> future = promise->future();
    promise->start();
    if (isBusy()) {
        idleAskers_.push_back(std::move(promise));
    } else {
        promise->finish();
    }
    return future;
}

void FolderProjectSaver::answerIdle() {
    if (isBusy()) return;
    // Taken first: an asker's continuation may ask again.
    for (const auto& promise : std::exchange(idleAskers_, {})) promise->finish();
}

FolderProjectSaver::Taken FolderProjectSaver::takeOver() {
    Taken taken;
    if (drawing_) {
        taken.saveRes = drawing_->request.saveRes;
        taken.promises = std::move(drawing_->request.promises);
        drawing_.reset();
    }
    if (waiting_) {
        taken.saveRes = taken.saveRes || waiting_->saveRes;
        for (auto& promise : waiting_->promises) taken.promises.push_back(std::move(promise));
        waiting_.reset();
    }
    worker_.waitForDone();
    // What the worker wrote is on disk, and it may have removed the pictures the live records still
    // name: its names and answers are settled now, not when its result reaches the event loop.
    for (const auto& job : std::vector(jobs_)) {
        deliver(job, resultOf(job->written));
    }
    return taken;
}

void FolderProjectSaver::finishAll() {
    QPointer<CanvasDelegate> pending;
    if (drawing_ && drawing_->request.delegate)
        pending = drawing_->request.delegate;
    else if (waiting_)
        pending = waiting_->delegate;
    if (pending) {
        // The save taken over brings its wish for pictures along.
        project_.saveProject(*pending, false);
        return;
    }
    resolve(takeOver().promises, std::nullopt);
    answerIdle();
}

}  // namespace kx
