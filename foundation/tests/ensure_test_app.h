#pragma once

#include <QApplication>

namespace kx::test {

// One QApplication for the whole test binary, made by whichever test needs it first, so that
// widgets, fonts and the event loop work whichever tests run and in whatever order.
inline void ensureApp() {
    if (QCoreApplication::instance()) return;
    static int argc = 1;
    static char name[] = "foundation_tests";
    static char* argv[] = {name, nullptr};
    // Never destroyed: a static application would be torn down after Qt's own statics at exit,
    // and the input devices it owns by then crash in their destructors.
    static QApplication* app = new QApplication(argc, argv);
    (void)app;
}

}  // namespace kx::test
