#include "foundation/startup/global_application.h"

#include <QThreadPool>

#include "foundation/startup/error_capture.h"
#include "foundation/startup/program_end.h"

namespace kx {

GlobalApplication::GlobalApplication(int& argc, char** argv) : QApplication(argc, argv) {}

GlobalApplication::~GlobalApplication() {
    // An import or a read still on a worker when the window closed would queue its continuation
    // into an application that is going. Qt deletes queued events while it holds the queue's lock,
    // and a deleted continuation cancels the next one of its chain, which queues again: the process
    // would hang without a window. The workers finish first, then their continuations are dropped
    // here, outside that lock. The exit save is written by now, and no reading still running has
    // anyone to give its result to: it is asked to stop, or the wait would last as long as the rest
    // of the reading.
    ProgramEnd::raise();
    QThreadPool::globalInstance()->waitForDone();
    ProgramEnd::dropQueuedWork();
}

bool GlobalApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        handleUncaughtError(std::current_exception());
        return false;
    }
}

}  // namespace kx
