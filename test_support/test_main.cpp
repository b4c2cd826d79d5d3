#include <gtest/gtest.h>

#include <QApplication>
#include <QTemporaryDir>
#include <QTimer>

#include "foundation/util/file_folders.h"
#include "test_support/test_app.h"

// Every test binary of a Qt subsystem: one application object before the first test, and a file
// folder of its own, so no test writes into the user's settings or logs.
int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    kx::test::ensureApp();
    QTemporaryDir files;
    if (!files.isValid()) return 1;
    kx::setFileDirectoryForTesting(files.path());
    const int result = RUN_ALL_TESTS();
    // One last turn of the event loop that ends the way the program's does, so what the tests
    // left for it (deferred deletions, windows released on quit) goes while Qt is still there.
    QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    QCoreApplication::exec();
    kx::setFileDirectoryForTesting({});
    return result;
}
