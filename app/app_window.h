#pragma once

#include <QMainWindow>

namespace kx {

// The window that hosts the root view.
class AppWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit AppWindow(QWidget* parent = nullptr);
};

}  // namespace kx
