#include <gtest/gtest.h>

#include <QApplication>

#include "foundation/units/display_metrics.h"

// Text layout needs the font database of a GUI application; lengths are checked at a device pixel
// ratio of 1 whatever screen the tests run on.
int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    kx::DisplayMetrics::setDevicePixelRatioSource([] { return 1.0; });
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
