/*
 * Hands settings writes and input-field changes to registered callbacks, which live in
 * function-local statics and so exist from their first use. A callback must not add to the list
 * being walked, since growth would invalidate the loop's iterators.
 */
#include "foundation/store/debug_keys.h"

namespace kx {

std::vector<DebugKeys::KeyChanged>& DebugKeys::keyChangedCallbacks() {
    static std::vector<KeyChanged> callbacks;
    return callbacks;
}

std::map<QString, std::vector<DebugKeys::ValueChanged>>& DebugKeys::valueChangedCallbacks() {
    static std::map<QString, std::vector<ValueChanged>> callbacks;
    return callbacks;
}

std::vector<DebugKeys::InputChanged>& DebugKeys::inputChangedCallbacks() {
    static std::vector<InputChanged> callbacks;
    return callbacks;
}

void DebugKeys::notifyDebugKeyChanged(const QString& key, const nlohmann::json& value) {
    for (const auto& callback : keyChangedCallbacks()) {
        try {
            callback(key, value);
        } catch (...) {
        }
    }
    // find() rather than operator[] keeps a notification from adding an empty entry for a key
    // nobody watches.
    const auto found = valueChangedCallbacks().find(key);
    if (found == valueChangedCallbacks().end()) return;
    for (const auto& callback : found->second) {
        try {
            callback(value);
        } catch (...) {
        }
    }
}

void DebugKeys::notifyDebugInputValueChanged(const QString& text) {
    for (const auto& callback : inputChangedCallbacks()) {
        try {
            callback(text);
        } catch (...) {
        }
    }
}

}  // namespace kx
