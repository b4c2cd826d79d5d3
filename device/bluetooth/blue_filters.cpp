/*
 * Decides which discovered devices count as engravers and turns scan results, UUIDs and record
 * texts into the forms the rest of the program compares and shows. The functions keep no state
 * between calls, so a transport passes in its own kept list. A scan result goes through a filter,
 * then becomes a WrapDeviceInfo that carries the original record for the later connection. UUID
 * comparison rests on canonicalUuid(), so two spellings of one UUID match.
 */
#include "device/bluetooth/blue_filters.h"

#include <QRegularExpression>

namespace kx::BlueFilters {

// The keyword test is case-sensitive: a 15-character name with "laser" in lower case is refused.
bool isSppLaserDevice(const BlueClassicResult& result) {
    return result.name.contains(kNameKeyword) && result.name.size() == kSppNameLength &&
           result.type == BlueDeviceType::classic;
}

// A repeated sighting is overwritten in place, so a device keeps its position in the list while
// its name or bond state is refreshed.
void keepSppResult(QList<BlueClassicResult>& kept, const BlueClassicResult& result) {
    for (BlueClassicResult& item : kept) {
        if (item.address == result.address) {
            item = result;
            return;
        }
    }
    kept.append(result);
}

WrapDeviceInfoPtr sppDeviceInfo(const BlueClassicResult& result) {
    auto info = std::make_shared<WrapDeviceInfo>();
    info->deviceId = result.name + u'/' + result.address;
    info->deviceType = DeviceConnectType::blueSpp;
    info->scanData.name = result.name;
    info->blueRecord = std::make_shared<BlueRecord>(BlueRecord{std::nullopt, result});
    return info;
}

WrapDeviceInfoPtr bleDeviceInfo(const BleScanResult& result) {
    auto info = std::make_shared<WrapDeviceInfo>();
    info->deviceId = result.platformName + u'/' + result.remoteId;
    info->deviceType = DeviceConnectType::blueBle;
    info->scanData.name = result.platformName;
    info->blueRecord = std::make_shared<BlueRecord>(BlueRecord{result, std::nullopt});
    return info;
}

// For example " 0x180f " becomes "0X180F", then "180F", is padded to "0000180F" and gets the base
// UUID's tail. Text of another length passes through trimmed and in upper case, without
// validation.
QString canonicalUuid(const QString& uuid) {
    QString text = uuid.trimmed().toUpper();
    if (text.startsWith(u'{') && text.endsWith(u'}')) text = text.mid(1, text.size() - 2);
    if (text.startsWith(QLatin1String("0X"))) text = text.mid(2);
    static const QRegularExpression kShort(QStringLiteral("^[0-9A-F]{4}$|^[0-9A-F]{8}$"));
    if (kShort.match(text).hasMatch()) {
        return text.rightJustified(8, u'0') + QStringLiteral("-0000-1000-8000-00805F9B34FB");
    }
    return text;
}

std::optional<BleServiceMatch> matchBleService(const QList<BleServiceDescription>& services,
                                               const QList<BleServiceUuidBean>& configured) {
    const auto same = [](const QString& uuid, const std::optional<QString>& id) {
        return id && canonicalUuid(uuid) == canonicalUuid(*id);
    };
    // The order of discovery outranks the order of the configuration, because the services form
    // the outer loop.
    for (int index = 0; index < services.size(); ++index) {
        for (const BleServiceUuidBean& entry : configured) {
            if (!same(services[index].uuid, entry.serviceId)) continue;
            BleServiceMatch match;
            match.serviceIndex = index;
            match.entry = entry;
            for (const QString& characteristic : services[index].characteristicUuids) {
                // The roles are tested in the order write, notify, AT notify, so a characteristic
                // configured for two roles fills the first one.
                if (same(characteristic, entry.writeId)) {
                    match.writeCharacteristic = characteristic;
                } else if (same(characteristic, entry.notifyId)) {
                    match.notifyCharacteristic = characteristic;
                } else if (same(characteristic, entry.atNotifyId)) {
                    match.atNotifyCharacteristic = characteristic;
                }
            }
            return match;
        }
    }
    return std::nullopt;
}

QString getMacFromManufacturerData(const QString& recordText) {
    // Both markers are pieces of the text built by BleScanResult::toString(); a change to that
    // layout has to be made here too.
    static const QString kStart = QStringLiteral("{2605: [");
    static const QString kEnd = QStringLiteral("]}, serviceData");
    const qsizetype start = recordText.indexOf(kStart);
    if (start < 0) return {};
    const qsizetype from = start + kStart.size();
    const qsizetype end = recordText.indexOf(kEnd, from);
    if (end < 0) return {};
    const QString inner = recordText.mid(from, end - from).trimmed();
    if (inner.isEmpty()) return {};
    QStringList pairs;
    for (const QString& item : inner.split(u',')) {
        bool ok = false;
        const int value = item.trimmed().toInt(&ok);
        // Not a byte list after all: show nothing rather than a wrong address.
        if (!ok || value < 0 || value > 255) return {};
        pairs << QStringLiteral("%1").arg(value, 2, 16, QLatin1Char('0')).toUpper();
    }
    return pairs.join(QStringLiteral(", "));
}

QString macTileText(const QString& macText) {
    return QString(macText).replace(QStringLiteral(", "), QStringLiteral(":"));
}

}  // namespace kx::BlueFilters
