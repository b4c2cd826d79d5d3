#include <gtest/gtest.h>

#include <QApplication>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QTimer>

#include "foundation/units/display_metrics.h"
#include "foundation/util/file_folders.h"
#include "test_support/test_app.h"

// Every test binary of a Qt subsystem: one application object before the first test, and a file
// folder of its own, so no test writes into the user's settings or logs. Lengths are checked at a
// device pixel ratio of 1 whatever screen the tests run on.
int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    kx::test::ensureApp();
    kx::DisplayMetrics::setDevicePixelRatioSource([] { return 1.0; });
    QTemporaryDir files;
    if (!files.isValid()) return 1;
    kx::setFileDirectoryForTesting(files.path());
    const int result = RUN_ALL_TESTS();
    // A test may leave work (a picture decode) running on a worker; Qt must still be there for it.
    QThreadPool::globalInstance()->waitForDone();
    // One last turn of the event loop that ends the way the program's does, so what the tests
    // left for it (deferred deletions, windows released on quit) goes while Qt is still there.
    QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    QCoreApplication::exec();
    kx::setFileDirectoryForTesting({});
    return result;
}
