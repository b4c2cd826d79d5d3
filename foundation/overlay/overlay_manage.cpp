/*
 * Maps keys to entries it does not own, while each registered entry points back through registry_.
 * An entry leaves by removal, by its dismissed signal or from its destructor. Nothing here hides
 * or deletes an entry.
 */
#include "foundation/overlay/overlay_manage.h"

#include "foundation/overlay/overlay_animated.h"

namespace kx {

OverlayManage::~OverlayManage() {
    // Entries outliving the registry must not reach back into it when they go.
    for (const auto& entry : overlayEntries_) {
        if (entry && entry->registry_ == this) entry->registry_ = nullptr;
    }
}

void OverlayManage::addOverlayEntry(OverlayAnimated* entry, const QString& key) {
    const QPointer<OverlayAnimated> replaced = overlayEntries_.value(key);
    // The replaced entry is not hidden, but it loses its link, so its later end leaves the new
    // holder of the key alone.
    if (replaced && replaced != entry && replaced->registry_ == this) replaced->registry_ = nullptr;
    overlayEntries_.insert(key, entry);
    entry->registry_ = this;
    // dismiss() only removes under the entry's own key; this sweep also catches one added under a
    // different key.
    QObject::connect(entry, &OverlayAnimated::dismissed, listenerContext_.get(),
                     [this] { dropGoneEntries(); });
}

void OverlayManage::removeOverlayEntry(const QString& key) {
    const QPointer<OverlayAnimated> entry = overlayEntries_.take(key);
    if (entry && entry->registry_ == this) entry->registry_ = nullptr;
}

OverlayAnimated* OverlayManage::overlayEntry(const QString& key) const {
    return overlayEntries_.value(key);
}

int OverlayManage::overlayEntryCount() const {
    int count = 0;
    // A dismissed entry still waiting for its deletion no longer counts.
    for (const auto& entry : overlayEntries_) count += entry && !entry->isDismissed() ? 1 : 0;
    return count;
}

void OverlayManage::entryGoing(const OverlayAnimated* entry) {
    for (auto it = overlayEntries_.begin(); it != overlayEntries_.end();) {
        if (it->data() == entry) {
            it = overlayEntries_.erase(it);
        } else {
            ++it;
        }
    }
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
