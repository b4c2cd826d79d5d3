#pragma once

#include <QDialog>

namespace kx {

// Tells the user that the engraver did not answer on its port, with the likely causes and the
// remedy. Only its own button closes it.
class ConnectFailedDialog : public QDialog {
    Q_OBJECT
public:
    explicit ConnectFailedDialog(QWidget* parent = nullptr);

    // Shows a new dialog over the widget's window without waiting for it.
    static ConnectFailedDialog* showOver(QWidget* context);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    bool confirmed_ = false;
};

}  // namespace kx
