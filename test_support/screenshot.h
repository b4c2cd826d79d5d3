#pragma once

#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QPixmap>
#include <QString>
#include <QWidget>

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

}  // namespace kx::test
