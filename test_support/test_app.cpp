#include "test_support/test_app.h"

#include "foundation/startup/global_application.h"

namespace kx::test {

QApplication& ensureApp() {
    if (QCoreApplication* existing = QCoreApplication::instance()) {
        auto* app = qobject_cast<QApplication*>(existing);
        if (!app) qFatal("a test made its own non-GUI application object; use kx::test::ensureApp()");
        return *app;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "kx_tests";
    static char* argv[] = {name, nullptr};
    // Never destroyed: torn down after Qt's own statics at exit, the input devices it owns would
    // crash in their destructors.
    static GlobalApplication* app = new GlobalApplication(argc, argv);
    return *app;
}

}  // namespace kx::test
