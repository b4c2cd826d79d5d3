#pragma once

#include <QObject>
#include <QString>
#include <chrono>
#include <memory>

#include "device/net/dov_version_bean.h"
#include "device/net/update_service.h"

namespace kx {

// Points the update service at the feed when the device service offers a newer build.
struct DovUpdateDialog {
    static constexpr int kScheduledCheckIntervalSeconds = 3600;
    static inline std::chrono::milliseconds feedDelay{1000};
    static inline std::chrono::milliseconds checkDelay{2000};

    // Compares the application's build number with the first package's version and, when it is
    // older, sets the feed and the interval after feedDelay and checks after checkDelay. Does
    // nothing once the context is gone.
    static void checkUpdateAndShow(QObject* context, std::shared_ptr<const DovVersionBean> bean);

    // A build number that is not a number counts as 0; so does a response without packages.
    static int localVersion(const QString& buildNumber);
    static int remoteVersion(const DovVersionBean& bean);
    static bool isNewer(const QString& buildNumber, const DovVersionBean& bean);

    // The platform's service; the application's own unless one was set. Not owned.
    static UpdateService& updateService();
    static void setUpdateService(UpdateService* service);
    static QString feedUrl();
};

}  // namespace kx
