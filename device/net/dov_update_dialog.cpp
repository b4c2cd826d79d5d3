/*
 * Decides whether a version response offers a newer build and, if so, sets the update service to
 * work. The build number arrives asynchronously, is compared with the first package, and two
 * timers then configure the feed and start the check. The service is either the one set from
 * outside or a built-in one, chosen at the moment of use.
 */
#include "device/net/dov_update_dialog.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>

#include "device/net/dov_request.h"
#include "device/net/dov_service_settings.h"
#include "foundation/log/l.h"
#include "foundation/platform/package_info.h"

namespace kx {

namespace {

// Not owned: a service set here must outlive its use by the timers, or be replaced by null first,
// which brings back the built-in one.
UpdateService* gService = nullptr;

}  // namespace

int DovUpdateDialog::localVersion(const QString& buildNumber) {
    bool ok = false;
    const int value = buildNumber.toInt(&ok);
    // Text such as "12a" fails as a whole and gives 0, not 12.
    return ok ? value : 0;
}

int DovUpdateDialog::remoteVersion(const DovVersionBean& bean) {
    // Later packages are not looked at, so the order of the list matters.
    return bean.applist.isEmpty() ? 0 : bean.applist.first().pkgversion;
}

bool DovUpdateDialog::isNewer(const QString& buildNumber, const DovVersionBean& bean) {
    return localVersion(buildNumber) < remoteVersion(bean);
}

UpdateService& DovUpdateDialog::updateService() {
    if (gService) return *gService;
    static NoticeUpdateService service;
    return service;
}

void DovUpdateDialog::setUpdateService(UpdateService* service) {
    gService = service;
}

QString DovUpdateDialog::feedUrl() {
    QString address = DovServiceSettings::updateServiceAddress();
    while (address.endsWith(u'/')) address.chop(1);
    return address + DovRequest::kFeedPath;
}

void DovUpdateDialog::checkUpdateAndShow(QObject* context, std::shared_ptr<const DovVersionBean> bean) {
    if (!bean) return;
    QPointer<QObject> guard(context);
    appVersionCode().then(QCoreApplication::instance(), [guard, bean](const QString& buildNumber) {
        // The context is tested here, once; the timers below belong to the application and run on
        // without it.
        if (!guard) return;
        const int local = localVersion(buildNumber);
        const int remote = remoteVersion(*bean);
        L::i(QStringLiteral("dovhttp localVer:%1, pkgVer:%2").arg(local).arg(remote));
        // Equal numbers stop here: local 12 goes on for remote 13 but not for 12.
        if (local >= remote) return;
        if (!DovRequest::isHttpsAddress(DovServiceSettings::updateServiceAddress())) {
            L::w(QStringLiteral(
                "dovhttp the update service address is not an https address; no update check"));
            return;
        }
        L::i(QStringLiteral("dovhttp do autoUpdater."));
        QTimer::singleShot(feedDelay, QCoreApplication::instance(), [] {
            updateService().setFeedURL(feedUrl());
            updateService().setScheduledCheckInterval(kScheduledCheckIntervalSeconds);
        });
        // Both timers start together, so checkDelay must stay longer than feedDelay or the check
        // would run before the feed is set.
        QTimer::singleShot(checkDelay, QCoreApplication::instance(),
                           [] { updateService().checkForUpdates(); });
    });
}

}  // namespace kx
