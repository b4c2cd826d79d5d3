#include "foundation/overlay/overlay_host.h"

#include <QChildEvent>
#include <QEvent>
#include <QTimer>

namespace kx {

OverlayHost::OverlayHost(QWidget* window) : QWidget(window) {
    setObjectName(QStringLiteral("OverlayHost"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    window->installEventFilter(this);
    fitWindow();
    show();
}

OverlayHost* OverlayHost::install(QWidget* window) {
    if (!window) return nullptr;
    if (auto* existing = of(window)) return existing;
    return new OverlayHost(window);
}

OverlayHost* OverlayHost::of(const QWidget* window) {
    return window ? window->findChild<OverlayHost*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

void OverlayHost::insert(QWidget* entry) {
    entry->setParent(this);
    entry->setGeometry(rect());
    entry->show();
    entry->raise();
    raise();
    updateInputTransparency();
}

void OverlayHost::updateInputTransparency() {
    bool takesInput = false;
    for (QWidget* child : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (!child->isHidden() && !child->testAttribute(Qt::WA_TransparentForMouseEvents)) takesInput = true;
    }
    setAttribute(Qt::WA_TransparentForMouseEvents, !takesInput);
}

void OverlayHost::fitWindow() {
    if (auto* window = parentWidget()) setGeometry(window->rect());
}

bool OverlayHost::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget()) {
        if (event->type() == QEvent::Resize) {
            fitWindow();
        } else if (event->type() == QEvent::ChildAdded) {
            // Widgets added to the window later would otherwise cover the overlays.
            QTimer::singleShot(0, this, [this] { raise(); });
        }
    }
    return QWidget::eventFilter(watched, event);
}

bool OverlayHost::event(QEvent* event) {
    if (event->type() == QEvent::Resize) {
        for (QWidget* child : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
            child->setGeometry(rect());
    } else if (event->type() == QEvent::ChildRemoved) {
        QTimer::singleShot(0, this, [this] { updateInputTransparency(); });
    }
    return QWidget::event(event);
}

}  // namespace kx
