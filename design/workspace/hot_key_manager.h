#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <vector>

class QWidget;

namespace kx {

// One key of the application's hot keys: a plain key, or a key held together with Ctrl.
struct HotKey {
    Qt::Key key = Qt::Key_unknown;
    bool control = false;

    bool operator==(const HotKey&) const = default;
};

// In-application hot keys, heard through one event filter on the application while any are
// registered. Keys typed into a text input belong to that input and never reach a hot key.
class HotKeyManager : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<void(const HotKey&)>;

    static HotKeyManager& instance();

    // Answers the identifier that unregisters it.
    QString registerHotKey(HotKey hotKey, Handler keyDown, Handler keyUp);
    void unregisterHotKey(const QString& identifier);
    void unregisterAll();
    int registeredCount() const { return int(entries_.size()); }

    // Whether the focused widget takes typed text (line and text edits, spin boxes, editable
    // combo boxes, anything that accepts input methods).
    static bool isTextInputFocused();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Entry {
        QString identifier;
        HotKey hotKey;
        Handler keyDown;
        Handler keyUp;
    };

    HotKeyManager() = default;
    void updateFilter();

    std::vector<Entry> entries_;
    bool filtering_ = false;
};

}  // namespace kx
