#pragma once

#include <QWidget>

namespace kx {

// The transparent layer over a main window that carries toasts, notifications and the loading
// overlay. It stays the window's top child and lets input through unless one of its entries
// takes input (the loading overlay does).
class OverlayHost : public QWidget {
    Q_OBJECT
public:
    // The window's host, made on first use.
    static OverlayHost* install(QWidget* window);
    static OverlayHost* of(const QWidget* window);

    void insert(QWidget* entry);
    // Re-reads whether any entry takes input; entries call it after changing their mind.
    void updateInputTransparency();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool event(QEvent* event) override;

private:
    explicit OverlayHost(QWidget* window);
    void fitWindow();
};

}  // namespace kx
