#pragma once

#include <QPointer>
#include <QWidget>
#include <optional>
#include <vector>

#include "foundation/nav/translation_type.h"

namespace kx {

class DialogPageRoute;

// The layer of a window that carries its open dialogs, newest on top. It is hidden while no
// dialog is open. Screens ask it whether a dialog is open before acting on hot keys, so that
// nothing happens behind a dialog. The keyboard stays with the top dialog too: Tab walks its
// widgets only, and focus that lands behind it is taken back, so typing, Enter and Esc never act
// on the screen under the barrier.
class DialogHost : public QWidget {
    Q_OBJECT
public:
    // The window's host, made on first use.
    static DialogHost* of(QWidget* context);
    // Whether the context's window shows a dialog.
    static bool isDialogOpen(const QWidget* context);
    // Names the widget that takes the focus when the window's last dialog closes, while it shows
    // (the design page's canvas, so that its hot keys work at once). Elsewhere the focus goes back
    // to the widget that had it before the dialog opened.
    static void setFocusHome(QWidget* widget);
    // A panel about to hide with the keyboard inside hands it to the focus home first, as a closing
    // dialog does; false where none shows.
    static bool giveFocusHome(QWidget* context);

    // A route that keeps above stays over the routes pushed after it while it is open.
    DialogPageRoute* push(QWidget* page, std::optional<TranslationType> type, bool barrierDismissible,
                          bool keepAbove = false);
    bool hasOpenDialog() const { return !routes_.empty(); }
    int openDialogCount() const { return int(routes_.size()); }
    DialogPageRoute* topRoute() const;

signals:
    void openDialogCountChanged(int count);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend class DialogPageRoute;
    explicit DialogHost(QWidget* window);
    ~DialogHost() override;
    // A closed route leaves the list at once, though its exit transition still plays.
    void forget(DialogPageRoute* route);
    void routeGone();
    void keepFocusInside(QWidget* now);
    void returnFocus(const DialogPageRoute* closed);
    QWidget* focusHome() const;

    std::vector<QPointer<DialogPageRoute>> routes_;
};

}  // namespace kx
