#pragma once

#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QPixmap>
#include <QString>
#include <QWidget>
#include <algorithm>
#include <cstdlib>

namespace kx::test {

// Grabs the window as it is drawn; with KX_SCREENSHOT_DIR set the picture is kept there too, so a
// screen can be looked at after the run.
inline QImage keepScreenshot(QWidget* window, const QString& name) {
    const QImage shot = window->grab().toImage();
    EXPECT_FALSE(shot.isNull());
    const QString dir = qEnvironmentVariable("KX_SCREENSHOT_DIR");
    if (!dir.isEmpty()) {
        QDir().mkpath(dir);
        EXPECT_TRUE(shot.save(dir + "/" + name + ".png"));
    }
    return shot;
}

// How far apart neighbouring pixels of a row span are at most: high where a text or edge is sharp,
// low where it is blurred.
inline int roughness(const QImage& image, int y, int from, int to) {
    int most = 0;
    for (int x = from; x < to; ++x) {
        const QRgb a = image.pixel(x, y), b = image.pixel(x + 1, y);
        most = std::max({most, std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                         std::abs(qBlue(a) - qBlue(b))});
    }
    return most;
}

}  // namespace kx::test
