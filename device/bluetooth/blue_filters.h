#pragma once

#include <QList>
#include <QString>
#include <optional>

#include "device/bluetooth/blue_record.h"
#include "device/config/ble_service_uuid_bean.h"
#include "device/wrap_device_info.h"

// What the Bluetooth transports decide about the devices they find, apart from any stack.
namespace kx::BlueFilters {

inline const QString kNameKeyword = QStringLiteral("Laser");
inline constexpr int kSppNameLength = 15;

// A classic engraver: "Laser" in a name of exactly 15 characters, of the classic type.
bool isSppLaserDevice(const BlueClassicResult& result);
// Replaces the kept result with the same address, or appends it.
void keepSppResult(QList<BlueClassicResult>& kept, const BlueClassicResult& result);

WrapDeviceInfoPtr sppDeviceInfo(const BlueClassicResult& result);
WrapDeviceInfoPtr bleDeviceInfo(const BleScanResult& result);

// A UUID as 128-bit text in upper case, without braces; 16- and 32-bit forms are expanded on
// the Bluetooth base UUID.
QString canonicalUuid(const QString& uuid);

struct BleServiceMatch {
    int serviceIndex = -1;
    BleServiceUuidBean entry;
    std::optional<QString> writeCharacteristic;
    std::optional<QString> notifyCharacteristic;
    std::optional<QString> atNotifyCharacteristic;
};

// The first discovered service listed in the configuration, with its characteristics sorted
// into write, notify and AT notify; none when no service is listed.
std::optional<BleServiceMatch> matchBleService(const QList<BleServiceDescription>& services,
                                               const QList<BleServiceUuidBean>& configured);

// The bytes of company 2605's manufacturer data in a record's text form, as two upper-case hex
// digits each joined by ", " (10, 15, 255 gives "0A, 0F, FF"); empty when the text has none.
QString getMacFromManufacturerData(const QString& recordText);
// The list tile's form: "0A:0F:FF".
QString macTileText(const QString& macText);

}  // namespace kx::BlueFilters
