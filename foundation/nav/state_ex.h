#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <QtGlobal>
#include <functional>

namespace kx {

// A widget that rebuilds its contents from its data. updateState calls rebuild() on it, then
// repaints it.
class Rebuildable {
public:
    virtual ~Rebuildable() = default;
    virtual void rebuild() = 0;
};

// Marks the code that lays out or paints a frame. Rebuilding inside it would change what is
// being drawn, so rebuild requests made meanwhile wait until the frame is done.
class FramePhaseScope {
public:
    FramePhaseScope();
    ~FramePhaseScope();
    FramePhaseScope(const FramePhaseScope&) = delete;
    FramePhaseScope& operator=(const FramePhaseScope&) = delete;
};

// Inside a FramePhaseScope on this thread.
bool isSchedulerPhase();

// Microseconds since the epoch, the time stamp handed to frame callbacks run at once.
qint64 frameTimeStampNow();

// Runs the callback once after the frames already due have been handled. With a context object,
// the callback is dropped when the context is destroyed first.
void postFrameCallback(std::function<void(qint64 timeStampUs)> callback, QObject* context = nullptr);

// After the frame when called while a frame is being laid out or painted; otherwise at once.
void postFrameCallbackIfNeed(std::function<void(qint64 timeStampUs)> callback, QObject* context = nullptr);

// A one-shot timer owned by the context (the application when none) that runs the callback after
// the delay and then deletes itself; stop() or delete it to call it off.
QTimer* postDelayCallback(std::function<void()> callback, int milliseconds, QObject* context = nullptr);

namespace StateEx {

bool isMounted(const QPointer<QWidget>& widget);

// The one safe way to rebuild a widget after changing its data: false, and nothing happens, when
// the widget is gone; otherwise the rebuild is scheduled (at once outside a frame, after it
// inside one) and the answer is true. Never throws.
bool updateState(const QPointer<QWidget>& widget);

}  // namespace StateEx

}  // namespace kx
