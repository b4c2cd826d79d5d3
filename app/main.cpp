#include <QApplication>

#include "app/app_window.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    kx::AppWindow window;
    window.showMaximized();
    return app.exec();
}
