#include "foundation/startup/global_application.h"

#include "foundation/startup/error_capture.h"

namespace kx {

GlobalApplication::GlobalApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool GlobalApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        handleUncaughtError(std::current_exception());
        return false;
    }
}

}  // namespace kx
