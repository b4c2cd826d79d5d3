#pragma once

#include <QObject>
#include <functional>
#include <memory>

namespace kx {

// For views that build their children over several event-loop turns rather than in one long
// one: at most one task waits for the next turn, and disposing the view drops it.
class FrameSplitLoad {
public:
    FrameSplitLoad();
    virtual ~FrameSplitLoad();

    // Called when the view starts; it may schedule again.
    void initFrameSplitLoad() { disposed_ = false; }
    // Called when the view goes; a pending task will not run.
    void disposeFrameSplitLoad();
    bool isFrameSplitDisposed() const { return disposed_; }

    // Runs task on the next event-loop turn unless disposed first; replaces a task still waiting.
    void scheduleFrameTask(std::function<void()> task);
    bool hasPendingFrameTask() const { return static_cast<bool>(pending_); }

private:
    bool disposed_ = false;
    std::function<void()> pending_;
    std::unique_ptr<QObject> context_;  // queued turns die with it
};

}  // namespace kx
