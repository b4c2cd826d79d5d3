#pragma once

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

namespace kx {

class DeviceModel;
class DovHttpModel;
class FirmwareUpgradeFlow;
class LineProgressBar;
class SettingsHost;

// One language the settings screen offers.
struct LocaleBean {
    QString name;
    QString languageCode;
    QString countryCode;
    QString icon;
};

// The page inside the home page's settings dialog: a menu on the left, the language or the
// firmware panel on the right, and entries for the software version, help and privacy pages.
// Each opening of the dialog makes a fresh page.
class Settings : public QWidget {
    Q_OBJECT
public:
    enum Panel { languagePanel = 0, firmwarePanel = 1 };

    // Either model may be missing; the firmware panel then says the engraver is not connected.
    // The host switches the language and opens web pages; it outlives the page.
    Settings(DeviceModel* deviceModel, DovHttpModel* httpModel, SettingsHost& host,
             QWidget* parent = nullptr);

    static const QList<LocaleBean>& localeList();
    // The stored country decides; without one, the platform's. Nothing matches an empty country.
    static bool isLocaleSelected(const LocaleBean& bean);
    // The page for the name ("operation" or "privacy") in the current language, below the
    // configured site address.
    static QString helpPageAddress(const QString& page);

    int selectedPanel() const { return selectedPanel_; }
    FirmwareUpgradeFlow* firmwareFlow() const { return flow_; }

signals:
    // Every text the page shows as a toast, as it shows it.
    void messageShown(const QString& text);

protected:
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void initState();
    void rebuild();
    QWidget* buildBodyList();
    QWidget* buildContent(int panel);
    QWidget* buildLocaleTitle(const LocaleBean& bean, bool selected);
    QWidget* buildFirmwarePanel();
    void selectPanel(int panel);
    void switchLocale(const LocaleBean& bean, bool selected);
    void showSoftwareVersion();
    void showUpgradeDialog();
    void launchUrl(const QString& address);
    void updateProgressRow();
    void toast(const QString& text);
    bool isDeviceConnected() const;
    QSize windowSize() const;

    QPointer<DeviceModel> deviceModel_;
    QPointer<DovHttpModel> httpModel_;
    SettingsHost& host_;
    FirmwareUpgradeFlow* flow_;
    int selectedPanel_ = languagePanel;
    QPointer<QWidget> page_;
    QPointer<QWidget> progressRow_;
    QPointer<QWidget> progressLabel_;
    QPointer<LineProgressBar> progressBar_;
};

}  // namespace kx
