#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <optional>

namespace kx {

class DeviceModel;
struct DovVersionBean;

namespace FirmwareCheckEx {

// "1.0.5" reads as 105; none when nothing was reported or the rest is not a number.
std::optional<int> versionNumber(const std::optional<QString>& firmwareVersion);
// Only https addresses of a listed host; the host is compared without regard to case.
bool isAllowedDownload(const QUrl& url, const QStringList& hosts);
// The address's last path component reduced to letters, digits, ".", "-" and "_", never hidden
// and never empty, so the service's answer cannot choose where in the cache the file lands.
QString saveFileName(const QUrl& url);
// Whether the file's MD5 digest is the given hexadecimal text; none never matches.
bool md5Matches(const QString& path, const std::optional<QString>& expected);

}  // namespace FirmwareCheckEx

// The firmware panel's work without its widgets: compares the engraver's firmware with the newest
// one announced, downloads it, checks it and hands it to the device model. The panel shows
// progress() and the messages, and asks the user when an upgrade is offered.
class FirmwareUpgradeFlow : public QObject {
    Q_OBJECT
public:
    explicit FirmwareUpgradeFlow(DeviceModel* deviceModel, QObject* parent = nullptr);

    // Percentage shared by the download and the upgrade; 0 hides the progress row.
    int progress() const { return progress_; }
    bool isUpgrading() const { return upgrading_; }
    bool isDownloading() const { return downloading_; }
    const QString& upgradeFile() const { return upgradeFile_; }

    // Compares the reported firmware with the announced one and downloads a newer one. Does
    // nothing once an upgrade was confirmed or while a download runs.
    void checkFirmware();
    // Downloads the address into the cache; a file whose digest matches the expected one is
    // offered for the upgrade.
    void downloadFirmware(const QString& address, const std::optional<QString>& expectedMd5);
    // The user agreed: the upgrade starts and the progress row switches to it for good.
    void confirmUpgrade();

signals:
    void progressChanged(int progress);
    // A text for the user (a toast).
    void message(const QString& text);
    // The downloaded file checked out; the panel asks the user before upgrading.
    void upgradeOffered();

private:
    void setProgress(int progress);
    void onDownloadProgress(qint64 received, qint64 total);
    void onDownloaded(const QUrl& finalUrl, const std::optional<QString>& expectedMd5);
    void failDownload(const QString& reason);
    void upgradeFirmware();

    QPointer<DeviceModel> deviceModel_;
    int progress_ = 0;
    bool upgrading_ = false;
    bool downloading_ = false;
    QString upgradeFile_;
};

}  // namespace kx
