/*
 * Defers view-building tasks to a zero-delay timer, with a single slot for the waiting task.
 */
#include "foundation/nav/frame_split_load.h"

#include <QTimer>
#include <utility>

namespace kx {

FrameSplitLoad::FrameSplitLoad() : context_(std::make_unique<QObject>()) {}

FrameSplitLoad::~FrameSplitLoad() = default;

void FrameSplitLoad::disposeFrameSplitLoad() {
    disposed_ = true;
    pending_ = nullptr;
}

void FrameSplitLoad::scheduleFrameTask(std::function<void()> task) {
    if (disposed_) return;
    const bool turnQueued = static_cast<bool>(pending_);
    pending_ = std::move(task);
    if (turnQueued) return;
    QTimer::singleShot(0, context_.get(), [this] {
        // The slot is emptied before the task runs, so a task that schedules its successor queues
        // a fresh turn.
        auto task = std::exchange(pending_, nullptr);
        if (task && !disposed_) task();
    });
}

}  // namespace kx
