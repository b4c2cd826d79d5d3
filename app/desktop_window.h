#pragma once

#include <QObject>
#include <QSize>

class QWidget;

namespace kx {

// The program's window on the desktop: maximised, and then it keeps the size it got. Under a
// window manager the manager maximises it, which puts its frame and title bar inside the work
// area; the window then stays maximised, and a request to leave that state (the title bar's
// button, a double click) is answered by maximising it again. Fixing its size there would not
// do: X11 managers such as openbox stop maximising a window whose size cannot change and frame
// it as a normal one, whose title bar then pushes the bottom off the screen. Without a manager a
// maximise request goes unanswered: the window takes the screen's available area itself and its
// size is fixed, which nobody then objects to.
class DesktopWindow : public QObject {
    Q_OBJECT
public:
    // Sets the window up before it is first shown; the answer is the window's child.
    static DesktopWindow* prepare(QWidget* window);

    // The window has reached the size it keeps.
    bool isSettled() const { return settled_; }
    // Whether a window manager frames the window; known once it is settled.
    bool isManaged() const { return managed_; }

signals:
    void settled(QSize size);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit DesktopWindow(QWidget* window);
    void scheduleCheck();
    void check();

    QWidget* window_;
    bool settled_ = false;
    bool managed_ = false;
    bool checkPending_ = false;
};

}  // namespace kx
