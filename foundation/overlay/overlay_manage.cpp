#include "foundation/overlay/overlay_manage.h"

#include "foundation/overlay/overlay_animated.h"

namespace kx {

void OverlayManage::addOverlayEntry(OverlayAnimated* entry, const QString& key) {
    overlayEntries_.insert(key, entry);
    QObject::connect(entry, &QObject::destroyed, listenerContext_.get(), [this] { dropGoneEntries(); });
    QObject::connect(entry, &OverlayAnimated::dismissed, listenerContext_.get(),
                     [this] { dropGoneEntries(); });
}

void OverlayManage::removeOverlayEntry(const QString& key) {
    overlayEntries_.remove(key);
}

OverlayAnimated* OverlayManage::overlayEntry(const QString& key) const {
    return overlayEntries_.value(key);
}

int OverlayManage::overlayEntryCount() const {
    int count = 0;
    for (const auto& entry : overlayEntries_) count += entry && !entry->isDismissed() ? 1 : 0;
    return count;
}

void OverlayManage::dropGoneEntries() {
    for (auto it = overlayEntries_.begin(); it != overlayEntries_.end();) {
        if (!*it || (*it)->isDismissed()) {
            it = overlayEntries_.erase(it);
        } else {
            ++it;
        }
    }
}

}  // namespace kx
