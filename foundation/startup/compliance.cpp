/*
 * Holds actions back until the consent gate is released, then calls each with the agreement flag.
 * The debug information hook goes through the same gate but is kept apart, under its own mutex.
 */
#include "foundation/startup/compliance.h"

namespace kx {

namespace {

std::mutex& hooksMutex() {
    static std::mutex m;
    return m;
}

DebugLastInfoHook& debugLastInfoSlot() {
    static DebugLastInfoHook hook;
    return hook;
}

}  // namespace

Compliance& Compliance::instance() {
    static Compliance gate;
    return gate;
}

bool Compliance::agree() const {
    std::lock_guard lock(mutex_);
    return agree_;
}

void Compliance::wait(std::function<void(bool)> action) {
    std::lock_guard lock(mutex_);
    waiters_.push_back(std::move(action));
}

void Compliance::release() {
    std::vector<std::function<void(bool)>> waiters;
    bool agree = false;
    {
        std::lock_guard lock(mutex_);
        // Taking the list out under the lock and calling the actions after it lets an action use
        // the gate without deadlock. One queued meanwhile waits for the next release.
        waiters.swap(waiters_);
        agree = agree_;
    }
    for (const auto& action : waiters) action(agree);
}

std::size_t Compliance::pendingCount() const {
    std::lock_guard lock(mutex_);
    return waiters_.size();
}

AppSettingBean& AppSettingBean::instance() {
    static AppSettingBean bean;
    return bean;
}

void setDebugLastInfoHook(DebugLastInfoHook hook) {
    std::lock_guard lock(hooksMutex());
    debugLastInfoSlot() = std::move(hook);
}

void initDebugLastInfo() {
    Compliance::instance().wait([](bool agree) {
        if (!agree) return;
        DebugLastInfoHook hook;
        {
            std::lock_guard lock(hooksMutex());
            // Looked up at release, so a hook set after initDebugLastInfo still counts.
            hook = debugLastInfoSlot();
        }
        if (hook) hook();
    });
}

}  // namespace kx
