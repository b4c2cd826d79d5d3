#pragma once

#include <QWidget>

class QLabel;

namespace kx {

// Over the whole window while the exit save writes the design: it says so, and no input reaches the
// program until the end, since an edit made now would not be in the save and would go with the
// process. The window goes on painting and answering its window manager.
class ExitSavingOverlay : public QWidget {
    Q_OBJECT
public:
    // Shown over `window`, which owns it.
    static ExitSavingOverlay* showOver(QWidget* window);
    ~ExitSavingOverlay() override;

    QString text() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    ExitSavingOverlay();

    QLabel* text_ = nullptr;
};

}  // namespace kx
