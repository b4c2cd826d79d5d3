/*
 * Keeps one feed address and passes it to a callback, or else to the log, when a direct call or
 * the repeating timer asks for a check; it makes no network request itself.
 */
#include "device/net/update_service.h"

#include "device/net/dov_request.h"
#include "foundation/log/l.h"

namespace kx {

NoticeUpdateService::NoticeUpdateService(QObject* parent) : QObject(parent) {
    connect(&scheduled_, &QTimer::timeout, this, [this] { checkForUpdates(); });
}

void NoticeUpdateService::setFeedURL(const QString& url) {
    feedUrl_ = url;
}

void NoticeUpdateService::setScheduledCheckInterval(int seconds) {
    intervalSeconds_ = seconds;
    if (seconds > 0) {
        scheduled_.start(std::chrono::seconds(seconds));
    } else {
        scheduled_.stop();
    }
}

void NoticeUpdateService::checkForUpdates() {
    if (!DovRequest::isHttpsAddress(feedUrl_.section(u'/', 0, 2))) {
        L::w(QStringLiteral("dovhttp the update feed is not an https address: %1").arg(feedUrl_));
        return;
    }
    // A scheduled check that finds the same news is not worth another interruption.
    if (feedUrl_ == toldFeedUrl_) return;
    // Stored before the callback runs, so a check made from inside it returns above.
    toldFeedUrl_ = feedUrl_;
    if (onNewerVersion) {
        onNewerVersion(feedUrl_);
    } else {
        L::i(QStringLiteral("dovhttp a newer version exists: %1").arg(feedUrl_));
    }
}

}  // namespace kx
