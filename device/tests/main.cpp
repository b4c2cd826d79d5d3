#include <gtest/gtest.h>

#include <QApplication>
#include <QTemporaryDir>

#include "foundation/util/file_folders.h"

int main(int argc, char** argv) {
    // The device layer runs on the UI thread's event loop; the widgets need a QApplication.
    // Test discovery runs the program without the test environment.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // The link's topic log ("ble.log") goes to a folder of the test's own.
    QTemporaryDir files;
    kx::setFileDirectoryForTesting(files.path());
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
