#pragma once

#include <QString>
#include <functional>
#include <map>
#include <nlohmann/json_fwd.hpp>
#include <vector>

namespace kx {

// Debug callbacks told about every settings write and every input-field change. A debugging aid
// fills them; a failing callback never stops the others or the write.
class DebugKeys {
public:
    using KeyChanged = std::function<void(const QString& key, const nlohmann::json& value)>;
    using ValueChanged = std::function<void(const nlohmann::json& value)>;
    using InputChanged = std::function<void(const QString& text)>;

    static std::vector<KeyChanged>& keyChangedCallbacks();
    static std::map<QString, std::vector<ValueChanged>>& valueChangedCallbacks();
    static std::vector<InputChanged>& inputChangedCallbacks();

    static void notifyDebugKeyChanged(const QString& key, const nlohmann::json& value);
    static void notifyDebugInputValueChanged(const QString& text);
};

}  // namespace kx
