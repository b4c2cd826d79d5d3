#pragma once

#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>
#include <memory>

namespace kx {

class OverlayAnimated;

// The animated overlay entries currently shown, by key; entries that have gone drop out.
class OverlayManage {
public:
    virtual ~OverlayManage();

    void addOverlayEntry(OverlayAnimated* entry, const QString& key);
    void removeOverlayEntry(const QString& key);
    OverlayAnimated* overlayEntry(const QString& key) const;
    int overlayEntryCount() const;

private:
    friend class OverlayAnimated;
    // An entry leaves from its own destructor, while it is still whole: a notice from its
    // `destroyed`, sent once it no longer is one, could not ask it anything.
    void entryGoing(const OverlayAnimated* entry);
    void dropGoneEntries();

    QMap<QString, QPointer<OverlayAnimated>> overlayEntries_;
    // Ends the entries' notices to this registry when it goes first.
    std::unique_ptr<QObject> listenerContext_ = std::make_unique<QObject>();
};

}  // namespace kx
