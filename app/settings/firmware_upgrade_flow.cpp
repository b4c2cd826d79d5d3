/*
 * Takes a firmware package from version check to device in one chain. checkFirmware compares two
 * plain integers and starts downloadFirmware, whose continuation ends in onDownloaded; that checks
 * the file and emits upgradeOffered. The chain then waits until confirmUpgrade passes the stored
 * file to the device model. downloading_ and upgrading_ keep the stages from overlapping, and
 * progress_ serves both transfers. The asynchronous callbacks hold a QPointer, since the flow may
 * be destroyed before they run.
 */
#include "app/settings/firmware_upgrade_flow.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFile>

#include "app/settings/settings_keys.h"
#include "device/device_log.h"
#include "device/device_model.h"
#include "device/net/dov_version_bean.h"
#include "device/tq_helper.h"
#include "foundation/log/l.h"
#include "foundation/net/hxc_exception.h"
#include "foundation/net/hxc_string_ex.h"
#include "foundation/util/file_folders.h"
#include "ui_kit/l10n/tq_module.h"

namespace kx {

namespace FirmwareCheckEx {

// Dots are removed and the rest is read as one integer, so any other character makes it fail:
// "V1.0.5" becomes "V105" and gives none, as does an empty text.
std::optional<int> versionNumber(const std::optional<QString>& firmwareVersion) {
    if (!firmwareVersion) return std::nullopt;
    QString digits = *firmwareVersion;
    digits.remove(u'.');
    bool ok = false;
    const int number = digits.trimmed().toInt(&ok);
    if (!ok) return std::nullopt;
    return number;
}

// The whole host name must equal a list entry, so a subdomain of a listed host fails unless it is
// listed itself. An empty list admits nothing.
bool isAllowedDownload(const QUrl& url, const QStringList& hosts) {
    if (!url.isValid() || url.scheme() != u"https" || url.host().isEmpty()) return false;
    return hosts.contains(url.host(), Qt::CaseInsensitive);
}

QString saveFileName(const QUrl& url) {
    QString name;
    for (const QChar c : url.fileName()) {
        // Only ASCII letters and digits pass; other characters, accented letters included, become
        // "_". "..fw 1.bin" turns into "..fw_1.bin" here and into "fw_1.bin" once the leading dots
        // are dropped.
        const bool plain = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') ||
                           c == u'.' || c == u'-' || c == u'_';
        name += plain ? c : u'_';
    }
    while (name.startsWith(u'.')) name.remove(0, 1);
    // The name is empty when the address ends in "/" or its last component was only dots.
    return name.isEmpty() ? QStringLiteral("firmware.bin") : name;
}

bool md5Matches(const QString& path, const std::optional<QString>& expected) {
    // A package announced without a digest fails here, before the file is opened, and so can never
    // be offered.
    if (!expected || expected->trimmed().isEmpty()) return false;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return false;
    QCryptographicHash hash(QCryptographicHash::Md5);
    if (!hash.addData(&file)) return false;
    // Surrounding blanks and letter case in the announced digest do not matter; toHex itself
    // yields lower case.
    return QString::fromLatin1(hash.result().toHex()).compare(expected->trimmed(), Qt::CaseInsensitive) == 0;
}

}  // namespace FirmwareCheckEx

namespace {

QString optionalNumber(const std::optional<int>& value) {
    return value ? QString::number(*value) : QStringLiteral("null");
}

}  // namespace

FirmwareUpgradeFlow::FirmwareUpgradeFlow(DeviceModel* deviceModel, QObject* parent)
    : QObject(parent), deviceModel_(deviceModel) {}

// Emits even when the value is unchanged, so listeners also refresh for a repeated percentage.
void FirmwareUpgradeFlow::setProgress(int progress) {
    progress_ = progress;
    emit progressChanged(progress_);
}

void FirmwareUpgradeFlow::checkFirmware() {
    if (upgrading_ || downloading_) return;
    // Without a readable current version there is nothing to compare; the reason goes to the log
    // and the user gets no message.
    const std::optional<int> current = FirmwareCheckEx::versionNumber(TqHelper::firmwareVersion);
    if (!current) {
        L::e(QStringLiteral("parse remote version error: ") +
             (TqHelper::firmwareVersion
                  ? QStringLiteral("the firmware version \"%1\" is not a number")
                        .arg(*TqHelper::firmwareVersion)
                  : QStringLiteral("the engraver has not reported its firmware version")));
        return;
    }
    // The local shared_ptr keeps the response alive while entry points into its list, even if
    // TqHelper::versionBean is replaced meanwhile.
    const std::shared_ptr<const DovVersionBean> bean = TqHelper::versionBean;
    const ListVer* entry = bean && !bean->applist.isEmpty() ? &bean->applist.first() : nullptr;
    const std::optional<int> remote = entry ? std::optional<int>(entry->pkgversion) : std::nullopt;
    DeviceLog::ble(QStringLiteral("当前版本：%1, 最新版本：%2").arg(*current).arg(optionalNumber(remote)));
    if (!entry) {
        L::e(QStringLiteral("parse remote version error: ") +
             (bean ? QStringLiteral("the version response lists no package")
                   : QStringLiteral("no version response yet")));
        return;
    }
    // Only a strictly higher number starts a download: 105 against 106 does, while 106 against
    // 106, or against a lower number, reports the latest version.
    if (*current < entry->pkgversion) {
        emit message(TQModule::detectVersion() + QStringLiteral("：") + QString::number(entry->pkgversion));
        // The address is the package's base address and file name joined as they are. If both are
        // missing it is empty, and downloadFirmware rejects it with a message to the user.
        downloadFirmware(entry->pkgurl.value_or(QString()) + entry->storeFileName.value_or(QString()),
                         entry->pkgmd5);
    } else {
        emit message(TQModule::latestVersion());
    }
}

void FirmwareUpgradeFlow::downloadFirmware(const QString& address,
                                           const std::optional<QString>& expectedMd5) {
    // Repeated from checkFirmware because this method is public and can be called directly.
    if (upgrading_ || downloading_) return;
    const QUrl url(address);
    if (!FirmwareCheckEx::isAllowedDownload(url, SettingsKeys::firmwareHosts())) {
        failDownload(QStringLiteral("固件URL不在允许的https主机列表中: ") + address);
        return;
    }
    upgradeFile_ = cacheFilePath(FirmwareCheckEx::saveFileName(url));
    L::i(QStringLiteral("固件URL: %1, 保存路径: %2").arg(address, upgradeFile_));
    // Set before the transfer starts, so a second request returns at the top. Both continuations
    // clear it, whether the download succeeded or failed.
    downloading_ = true;
    QPointer<FirmwareUpgradeFlow> self(this);
    HxcStringEx::download(address, upgradeFile_,
                          [self](qint64 received, qint64 total) {
                              if (self) self->onDownloadProgress(received, total);
                          })
        // The flow may go with its screen before the download ends; the application, which
        // outlives the future, takes the answer and finds the flow through the guard.
        .then(QCoreApplication::instance(),
              [self, expectedMd5](const HxcResponse& response) {
                  if (!self) return;
                  self->downloading_ = false;
                  self->onDownloaded(response.realUri, expectedMd5);
              })
        .onFailed(QCoreApplication::instance(), [self](const std::exception& error) {
            if (!self) return;
            self->downloading_ = false;
            self->failDownload(QString::fromUtf8(error.what()));
        });
}

void FirmwareUpgradeFlow::onDownloadProgress(qint64 received, qint64 total) {
    L::i(QStringLiteral("count:%1, total:%2").arg(received).arg(total));
    // The division truncates, so 999 of 1000 bytes gives 99 and 100 appears only when everything
    // has arrived; onDownloaded relies on that value. An unknown total, zero or negative, leaves
    // the progress as it was.
    if (total > 0) setProgress(int(received * 100 / total));
}

void FirmwareUpgradeFlow::onDownloaded(const QUrl& finalUrl, const std::optional<QString>& expectedMd5) {
    // A file of unknown size never showed progress; it is not offered.
    if (progress_ != 100) return;
    // A redirect may have led elsewhere; only the listed hosts are trusted to serve firmware.
    if (finalUrl.isValid() && !FirmwareCheckEx::isAllowedDownload(finalUrl, SettingsKeys::firmwareHosts())) {
        QFile::remove(upgradeFile_);
        failDownload(QStringLiteral("固件下载被重定向到未允许的地址: ") + finalUrl.toString());
        return;
    }
    if (FirmwareCheckEx::md5Matches(upgradeFile_, expectedMd5)) {
        emit upgradeOffered();
        return;
    }
    // The rejected file is removed before the user is told, so it does not stay in the cache under
    // the name used for upgrades.
    QFile::remove(upgradeFile_);
    DeviceLog::ble(QStringLiteral("固件MD5校验失败, 期望: %1, 已删除: %2")
                       .arg(expectedMd5.value_or(QStringLiteral("null")), upgradeFile_));
    setProgress(0);
    emit message(TQModule::firmwareMd5Mismatch());
}

// Common end of a refused address, a failed transfer and a refused redirect: the reason goes to
// both logs, the progress row is hidden, and the user sees only a general text.
void FirmwareUpgradeFlow::failDownload(const QString& reason) {
    L::e(QStringLiteral("firmware download failed: ") + reason);
    DeviceLog::ble(QStringLiteral("固件下载失败: ") + reason);
    setProgress(0);
    emit message(TQModule::firmwareDownloadFailed());
}

void FirmwareUpgradeFlow::confirmUpgrade() {
    if (upgrading_) return;
    // Nothing in this class clears the flag, not even a failed upgrade, so later checks, downloads
    // and confirmations on this object return at once. It is set before setProgress because
    // listeners read isUpgrading() to choose the row's caption.
    upgrading_ = true;
    // Progress 0 hides the row, so 1 makes it visible before the device reports its first
    // fraction.
    setProgress(1);
    upgradeFirmware();
}

void FirmwareUpgradeFlow::upgradeFirmware() {
    // The guard lets a late failure still be logged after the flow is gone; only the progress and
    // the message need the object.
    const auto fail = [guard = QPointer<FirmwareUpgradeFlow>(this)](const QString& reason) {
        L::e(QStringLiteral("firmware upgrade failed: ") + reason);
        DeviceLog::ble(QStringLiteral("固件升级失败: ") + reason);
        if (!guard) return;
        guard->setProgress(0);
        emit guard->message(TQModule::firmwareUpgradeFailed());
    };
    if (!deviceModel_) {
        fail(QStringLiteral("no device model"));
        return;
    }
    QPointer<FirmwareUpgradeFlow> self(this);
    deviceModel_
        ->upgradeFirmware(upgradeFile_,
                          [self](double fraction) {
                              if (!self) return;
                              // The conversion cuts off the fraction: 0.5 gives 50, while 0.29
                              // gives 28, because the product is slightly below 29 in floating
                              // point.
                              const int percent = int(fraction * 100);
                              DeviceLog::ble(QStringLiteral("当前进度 ") + QString::number(percent));
                              self->setProgress(percent);
                          })
        .onFailed(QCoreApplication::instance(),
                  [fail](const std::exception& error) { fail(QString::fromUtf8(error.what())); });
}

}  // namespace kx
