/*
 * Passes key presses and releases to registered handlers through a single event filter on the
 * application. Registering and unregistering edit the entry list and then let updateFilter install
 * or remove the filter. Events are listened to but not consumed, so the focused widget still gets
 * its keys.
 */
#include "design/workspace/hot_key_manager.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QUuid>
#include <QWindow>

namespace kx {

// Made on first use and never deleted, so it is still there for objects that unregister late in
// the program's shutdown.
HotKeyManager& HotKeyManager::instance() {
    static HotKeyManager* manager = new HotKeyManager();
    return *manager;
}

QString HotKeyManager::registerHotKey(HotKey hotKey, Handler keyDown, Handler keyUp) {
    const QString identifier = QUuid::createUuid().toString(QUuid::Id128);
    entries_.push_back({identifier, hotKey, std::move(keyDown), std::move(keyUp)});
    updateFilter();
    return identifier;
}

void HotKeyManager::unregisterHotKey(const QString& identifier) {
    std::erase_if(entries_, [&](const Entry& entry) { return entry.identifier == identifier; });
    updateFilter();
}

void HotKeyManager::unregisterAll() {
    entries_.clear();
    updateFilter();
}

void HotKeyManager::updateFilter() {
    // Without an application nothing is installed and filtering_ stays false, so the next
    // registration tries again.
    const bool wanted = !entries_.empty() && qApp;
    if (wanted == filtering_) return;
    if (wanted) {
        qApp->installEventFilter(this);
    } else if (qApp) {
        qApp->removeEventFilter(this);
    }
    filtering_ = wanted;
}

bool HotKeyManager::isTextInputFocused() {
    QWidget* focus = QApplication::focusWidget();
    if (!focus) return false;
    if (qobject_cast<QLineEdit*>(focus) || qobject_cast<QTextEdit*>(focus) ||
        qobject_cast<QPlainTextEdit*>(focus) || qobject_cast<QAbstractSpinBox*>(focus)) {
        return true;
    }
    if (auto* combo = qobject_cast<QComboBox*>(focus)) return combo->isEditable();
    return focus->testAttribute(Qt::WA_InputMethodEnabled);
}

bool HotKeyManager::eventFilter(QObject* watched, QEvent* event) {
    const bool down = event->type() == QEvent::KeyPress;
    if (!down && event->type() != QEvent::KeyRelease) return false;
    // Every key reaches its window first and is then passed on to the focused widget; hearing it
    // at the window hears it exactly once.
    if (!qobject_cast<QWindow*>(watched)) return false;
    if (isTextInputFocused()) return false;
    auto* key = static_cast<QKeyEvent*>(event);
    const bool control = key->modifiers().testFlag(Qt::ControlModifier);
    const auto k = Qt::Key(key->key());
    // Over a copy: a handler may register or unregister keys.
    const auto entries = entries_;
    for (const auto& entry : entries) {
        const bool isControlKey = entry.hotKey.key == Qt::Key_Control;
        // The Ctrl state is not compared for the Control key itself. For other keys it must be
        // equal: an entry {Delete, false} stays silent on Ctrl+Delete, and {A, true} on a plain A.
        const bool matches = entry.hotKey.key == k && (isControlKey || entry.hotKey.control == control);
        if (!matches) continue;
        const Handler& handler = down ? entry.keyDown : entry.keyUp;
        if (handler) handler(entry.hotKey);
    }
    return false;
}

}  // namespace kx
