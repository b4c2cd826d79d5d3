#include "foundation/overlay/overlay_host.h"

#include <QChildEvent>
#include <QEvent>
#include <QRegion>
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
    // An entry that takes input only where it has a mask (a thumbnail in a corner) must leave the
    // rest of the window to the widgets below, so the host takes input only where its entries do.
    QRegion region;
    for (QWidget* child : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (child->isHidden() || child->testAttribute(Qt::WA_TransparentForMouseEvents)) continue;
        const QRegion mask = child->mask();
        region += mask.isEmpty() ? QRegion(child->geometry()) : mask.translated(child->pos());
    }
    setAttribute(Qt::WA_TransparentForMouseEvents, region.isEmpty());
    if (region.isEmpty() || QRegion(rect()).subtracted(region).isEmpty()) {
        clearMask();
    } else {
        setMask(region);
    }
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
