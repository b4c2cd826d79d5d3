/*
 * Holds one process-wide sharing function behind a mutex and calls it on request, logging what it
 * throws.
 */
#include "foundation/config/share_app_log_hook.h"

#include <mutex>

#include "foundation/log/l.h"

namespace kx {

namespace {

std::mutex& shareMutex() {
    static std::mutex m;
    return m;
}

ShareAppLog& shareSlot() {
    static ShareAppLog share;
    return share;
}

}  // namespace

void setShareAppLog(ShareAppLog share) {
    std::lock_guard lock(shareMutex());
    shareSlot() = std::move(share);
}

bool shareAppLogHook(QWidget* context, const QString& sourceType) {
    ShareAppLog share;
    {
        std::lock_guard lock(shareMutex());
        // Copied under the lock and called outside it, so a hook that installs another one does
        // not deadlock.
        share = shareSlot();
    }
    if (share) {
        try {
            share(context, sourceType);
        } catch (...) {
            L::e(QStringLiteral("log sharing failed"));
        }
    }
    return true;
}

}  // namespace kx
