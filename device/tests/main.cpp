#include <gtest/gtest.h>

#include <QApplication>

int main(int argc, char** argv) {
    // The device layer runs on the UI thread's event loop; the widgets need a QApplication.
    // Test discovery runs the program without the test environment.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
