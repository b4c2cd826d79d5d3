#pragma once

#include <QString>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace kx {

// The privacy-consent gate: work that needs the user's consent waits here until the gate is
// released. Nothing in the program releases it yet, so such work stays pending.
class Compliance {
public:
    Compliance() = default;
    static Compliance& instance();

    bool agree() const;
    // Queues the action; when the gate is released with a value, the action is called with the
    // agreement flag.
    void wait(std::function<void(bool agree)> action);
    // Releases every waiter; each action gets the agreement flag.
    void release();
    std::size_t pendingCount() const;

private:
    mutable std::mutex mutex_;
    bool agree_ = false;
    std::vector<std::function<void(bool)>> waiters_;
};

// The application's settings record; it has no fields yet, its JSON form is an empty object.
struct AppSettingBean {
    static AppSettingBean& instance();
    QString toJsonString() const { return QStringLiteral("{}"); }
};

// Registers, behind the consent gate, the package and device information for the debug
// information lists. The lists are filled by the hook below, which the UI kit sets.
void initDebugLastInfo();
using DebugLastInfoHook = std::function<void()>;
void setDebugLastInfoHook(DebugLastInfoHook hook);

}  // namespace kx
