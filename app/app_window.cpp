/*
 * Gives the top-level window its title; nothing else is set here.
 */
#include "app/app_window.h"

namespace kx {

AppWindow::AppWindow(QWidget* parent) : QMainWindow(parent) {
    setWindowTitle(QStringLiteral("Kestrix"));
}

}  // namespace kx
