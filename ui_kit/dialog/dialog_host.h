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
// nothing happens behind a dialog.
class DialogHost : public QWidget {
    Q_OBJECT
public:
    // The window's host, made on first use.
    static DialogHost* of(QWidget* context);
    // Whether the context's window shows a dialog.
    static bool isDialogOpen(const QWidget* context);

    DialogPageRoute* push(QWidget* page, std::optional<TranslationType> type, bool barrierDismissible);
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

    std::vector<QPointer<DialogPageRoute>> routes_;
    bool dying_ = false;
};

}  // namespace kx
