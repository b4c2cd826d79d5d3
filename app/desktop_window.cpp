#include "app/desktop_window.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>

namespace kx {

DesktopWindow* DesktopWindow::prepare(QWidget* window) {
    return new DesktopWindow(window);
}

DesktopWindow::DesktopWindow(QWidget* window) : QObject(window), window_(window) {
    setObjectName(QStringLiteral("DesktopWindow"));
    // What the window keeps where nothing maximises it; a window manager fits it to the work area.
    if (QScreen* screen = QGuiApplication::primaryScreen()) window->setGeometry(screen->availableGeometry());
    window->setWindowState(Qt::WindowMaximized);
    window->installEventFilter(this);
}

bool DesktopWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == window_ && event->type() == QEvent::Show) {
        if (QWindow* handle = window_->windowHandle()) handle->installEventFilter(this);
        return false;
    }
    switch (event->type()) {
        // The window is exposed once it is mapped, when a manager has framed and placed it; a
        // manager that answers later moves or resizes it.
        case QEvent::Expose:
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::WindowStateChange:
            scheduleCheck();
            break;
        default:
            break;
    }
    return false;
}

void DesktopWindow::scheduleCheck() {
    if (checkPending_ || (settled_ && !managed_)) return;
    checkPending_ = true;
    // Outside the event, so the window's state and size never change in the middle of a paint
    // or a resize.
    QMetaObject::invokeMethod(this, &DesktopWindow::check, Qt::QueuedConnection);
}

void DesktopWindow::check() {
    checkPending_ = false;
    // Until the window is mapped a manager may not have framed it yet, and a frame it has not
    // drawn yet always fits.
    QWindow* handle = window_->windowHandle();
    QScreen* screen = window_->screen();
    if (!handle || !handle->isExposed() || !screen) return;
    if (!settled_) managed_ = !handle->frameMargins().isNull();
    if (managed_) {
        // Minimised is left alone: the window comes back maximised.
        if (!window_->isMaximized() && !window_->isMinimized()) {
            window_->setWindowState(window_->windowState() | Qt::WindowMaximized);
            return;
        }
        if (settled_ || !screen->availableGeometry().contains(window_->frameGeometry())) return;
    } else {
        if (settled_ || !screen->availableGeometry().contains(window_->frameGeometry())) return;
        window_->setFixedSize(window_->size());
    }
    settled_ = true;
    emit settled(window_->size());
}

}  // namespace kx
