#include "project/io/folder_project_saver.h"

#include <QTimer>
#include <QtConcurrent>

#include "canvas/core/canvas_delegate.h"
#include "canvas/element/group_raster_steps.h"
#include "foundation/log/l.h"

namespace kx {

FolderProjectSaver::FolderProjectSaver(CanvasFolderProject& project) : project_(project) {
    worker_.setMaxThreadCount(1);
}

FolderProjectSaver::~FolderProjectSaver() {
    worker_.waitForDone();
}

void FolderProjectSaver::resolve(const Promises& promises, const Result& result) {
    for (const auto& promise : promises) {
        promise->addResult(result);
        promise->finish();
    }
}

bool FolderProjectSaver::joins(const CanvasDelegate& delegate, bool saveRes,
                               const QPointer<CanvasDelegate>& running, bool runningSaveRes,
                               quint64 runningChangeCount) {
    return running == &delegate && (runningSaveRes || !saveRes) &&
           delegate.elementChangeCount == runningChangeCount;
}

QFuture<FolderProjectSaver::Result> FolderProjectSaver::save(CanvasDelegate& delegate, bool saveRes) {
    auto promise = std::make_shared<QPromise<Result>>();
    QFuture<Result> future = promise->future();
    promise->start();
    // The canvas has not changed since the running save read it: its result is this one's too.
    if (drawing_ && !waiting_ &&
        joins(delegate, saveRes, drawing_->request.delegate, drawing_->request.saveRes,
              drawing_->changeCount)) {
        drawing_->request.promises.push_back(promise);
        return future;
    }
    if (!drawing_ && !waiting_ && lastWriting_ &&
        joins(delegate, saveRes, lastWriting_->delegate, lastWriting_->saveRes, lastWriting_->changeCount)) {
        lastWriting_->promises->push_back(promise);
        return future;
    }
    if (drawing_ || writing_ > 0) {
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

void FolderProjectSaver::start(Request request) {
    if (!request.delegate) {
        resolve(request.promises, std::nullopt);
        return;
    }
    auto drawing = std::make_unique<Drawing>();
    drawing->changeCount = request.delegate->elementChangeCount;
    auto [data, all] = project_.captureSave(*request.delegate, request.saveRes);
    drawing->data = std::move(data);
    drawing->request = std::move(request);
    if (all && all->paintProperty()) {
        drawing->steps = std::make_unique<GroupRasterSteps>(all, all->paintProperty()->paintBounds(), 1,
                                                            AnnotationMeta::rasterize());
    }
    drawing_ = std::move(drawing);
    QTimer::singleShot(0, this, [this] { step(); });
}

void FolderProjectSaver::step() {
    if (!drawing_) return;
    Drawing& drawing = *drawing_;
    if (!drawing.request.delegate) {
        auto gone = std::move(drawing_);
        resolve(gone->request.promises, std::nullopt);
        if (waiting_) {
            Request next = std::move(*waiting_);
            waiting_.reset();
            start(std::move(next));
        }
        return;
    }
    if (drawing.request.delegate->elementChangeCount != drawing.changeCount) {
        // Edited while the preview was being drawn: read the canvas again, so the preview and the
        // records show the same design.
        auto again = std::move(drawing_);
        start(std::move(again->request));
        return;
    }
    if (drawing.steps && !drawing.steps->drawFor(kStepMs)) {
        QTimer::singleShot(0, this, [this] { step(); });
        return;
    }
    write(std::move(drawing_));
}

void FolderProjectSaver::write(std::unique_ptr<Drawing> drawing) {
    if (drawing->steps && !drawing->steps->isNull()) drawing->data.preview = drawing->steps->image();
    drawing->steps.reset();
    const quint64 sequence = drawing->data.sequence;
    auto promises = std::make_shared<Promises>(std::move(drawing->request.promises));
    lastWriting_ =
        Writing{drawing->request.delegate, drawing->request.saveRes, drawing->changeCount, promises};
    ++writing_;
    QtConcurrent::run(&worker_, &CanvasFolderProject::writeSave, std::move(drawing->data))
        .then(this, [this, promises, sequence](const Result& result) {
            writeFinished(promises, sequence, result);
        });
}

void FolderProjectSaver::writeFinished(const std::shared_ptr<Promises>& promises, quint64 sequence,
                                       const Result& result) {
    --writing_;
    if (lastWriting_ && lastWriting_->promises == promises) lastWriting_.reset();
    project_.applySaved(sequence, result);
    resolve(*promises, result);
    if (!drawing_ && waiting_ && writing_ == 0) {
        Request next = std::move(*waiting_);
        waiting_.reset();
        start(std::move(next));
    }
}

FolderProjectSaver::Promises FolderProjectSaver::takeOver() {
    Promises promises;
    if (drawing_) {
        promises = std::move(drawing_->request.promises);
        drawing_.reset();
    }
    if (waiting_) {
        for (auto& promise : waiting_->promises) promises.push_back(std::move(promise));
        waiting_.reset();
    }
    worker_.waitForDone();
    // What the worker wrote is on disk; its result reaches the UI thread later, where a later save's
    // record is not overwritten (applySaved keeps the latest).
    lastWriting_.reset();
    return promises;
}

void FolderProjectSaver::finishAll() {
    std::optional<Request> pending;
    if (drawing_)
        pending = drawing_->request;
    else if (waiting_)
        pending = *waiting_;
    if (pending && pending->delegate) {
        project_.saveProject(*pending->delegate, pending->saveRes || (waiting_ && waiting_->saveRes));
        return;
    }
    resolve(takeOver(), std::nullopt);
}

}  // namespace kx
