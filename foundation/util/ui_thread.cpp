/*
 * Compares the calling thread with the application object's; without KX_UI_THREAD_CHECKS, check
 * compiles to an empty body and leaves its argument unread.
 */
#include "foundation/util/ui_thread.h"

#include <QCoreApplication>
#include <QThread>

namespace kx::UiThread {

bool isCurrent() {
    const QCoreApplication* app = QCoreApplication::instance();
    return !app || app->thread() == QThread::currentThread();
}

void check([[maybe_unused]] const char* what) {
#if defined(KX_UI_THREAD_CHECKS)
    if (!isCurrent())
        qFatal("%s off the UI thread; only the UI thread may lay out, measure or draw text", what);
#endif
}

}  // namespace kx::UiThread
