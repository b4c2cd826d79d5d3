#pragma once

#include <QApplication>
#include <QByteArray>
#include <QImage>

namespace kx::test {

// One QApplication for the whole binary, made by whichever test needs it first.
inline void ensureApp() {
    if (QCoreApplication::instance()) return;
    static int argc = 1;
    static char name[] = "image_tools_tests";
    static char* argv[] = {name, nullptr};
    // Never destroyed: torn down after Qt's own statics at exit it would crash.
    static QApplication* app = new QApplication(argc, argv);
    (void)app;
}

// Packed RGBA of one pixel, read straight (not premultiplied).
inline quint32 rgbaAt(const QImage& image, int x, int y) {
    const QImage rgba = image.convertToFormat(QImage::Format_RGBA8888);
    const uchar* p = rgba.constScanLine(y) + x * 4;
    return quint32(p[0]) << 24 | quint32(p[1]) << 16 | quint32(p[2]) << 8 | p[3];
}

}  // namespace kx::test
