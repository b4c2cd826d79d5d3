/*
 * Keeps one process-wide hook behind a mutex; a reader gets a copy, so calling the hook happens
 * outside the lock.
 */
#include "foundation/log/write_file_hook.h"

#include <mutex>

namespace kx {

namespace {

std::mutex& hookMutex() {
    static std::mutex m;
    return m;
}

WriteFileHook& hookSlot() {
    static WriteFileHook hook;
    return hook;
}

}  // namespace

WriteFileHook writeFileHook() {
    std::lock_guard lock(hookMutex());
    return hookSlot();
}

void setWriteFileHook(WriteFileHook hook) {
    std::lock_guard lock(hookMutex());
    hookSlot() = std::move(hook);
}

}  // namespace kx
