/*
 * Gathers package, device and settings information as ready-made builders in two process-wide
 * lists, one for labels and one for text to copy. installDebugLastInfoHook() registers a hook that
 * asks for the package information, then the device information, and passes both with the settings
 * to appendDebugLastInfo(). Nothing is appended until the second answer is in.
 */
#include "ui_kit/debug/debug_page.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPointer>

#include "foundation/platform/device_info.h"
#include "foundation/platform/package_info.h"
#include "foundation/startup/compliance.h"

namespace kx {

namespace {

// The label has no parent, so whoever calls the builder must take ownership of it.
QWidget* greyText(const QString& text) {
    auto* label = new QLabel(text);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    label->setStyleSheet(QStringLiteral("QLabel { color: #6F6F6F; font-size: 12px; }"));
    return label;
}

// Takes the map by value, so dropping the entry leaves the caller's map whole.
QString mapText(QVariantMap map) {
    map.remove(QStringLiteral("systemFeatures"));
    return QString::fromUtf8(QJsonDocument(QJsonObject::fromVariantMap(map)).toJson(QJsonDocument::Compact));
}

}  // namespace

std::vector<DebugPage::WidgetBuilder>& DebugPage::debugLastWidgetBuilderList() {
    static std::vector<WidgetBuilder> list;
    return list;
}

std::vector<DebugPage::CopyStringBuilder>& DebugPage::debugLastCopyStringBuilderList() {
    static std::vector<CopyStringBuilder> list;
    return list;
}

void DebugPage::appendDebugLastInfo(const QString& packageInfoText, const QString& copyHead,
                                    const QString& deviceInfoText, const QString& settingText) {
    // The text is captured by copy because the builders outlive this call. Each call adds three
    // label builders and one copy builder, so a second call would list the same information twice.
    for (const QString& text : {packageInfoText, deviceInfoText, settingText})
        debugLastWidgetBuilderList().push_back([text](QWidget*) { return greyText(text); });
    debugLastCopyStringBuilderList().push_back(
        [copy = copyHead + deviceInfoText + settingText](QWidget*) { return copy; });
}

void DebugPage::installDebugLastInfoHook() {
    setDebugLastInfoHook([] {
        // Both answers arrive on the UI thread; the lists are filled once both are there.
        platformPackageInfo().then(qApp, [](const PackageInfo& package) {
            // The package is captured by copy, as the outer continuation has returned by the time
            // the device answers.
            platformDeviceInfo().then(qApp, [package](const QVariantMap& device) {
                // All values go into one arg() call, so a "%2" inside an app name is not taken for
                // a placeholder.
                const QString head =
                    QStringLiteral(
                        "PackageInfo(appName: %1, buildNumber: %2, packageName: %3, version: %4, "
                        "buildSignature: %5, installerStore: %6)")
                        .arg(package.appName, package.buildNumber, package.packageName, package.version,
                             package.buildSignature, package.installerStore);
                appendDebugLastInfo(package.toString(), head, mapText(device),
                                    AppSettingBean::instance().toJsonString());
            });
        });
    });
}

}  // namespace kx
