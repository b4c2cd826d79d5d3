#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <optional>

namespace kx {

enum class BlueDeviceType { unknown, classic, le, dual };

// One result of a classic Bluetooth discovery.
struct BlueClassicResult {
    QString name;
    QString address;
    BlueDeviceType type = BlueDeviceType::unknown;
    bool bonded = false;
};

// One result of a BLE scan.
struct BleScanResult {
    QString platformName;
    QString remoteId;
    QString advertisedName;
    // Company id and data, in the order advertised.
    QList<QPair<int, QByteArray>> manufacturerData;
    QStringList serviceUuids;
    int rssi = 0;

    // The record's text form, which the device list reads the MAC from:
    // "BleScanResult{device: <platform>/<id>, advName: <name>, manufacturerData: {<company>: [<bytes>], ...},
    // serviceData: {}, serviceUuids: [...], rssi: <rssi>}".
    QString toString() const;
};

// What a Bluetooth transport keeps of the device it found.
struct BlueRecord {
    std::optional<BleScanResult> ble;
    std::optional<BlueClassicResult> classic;
};

// The characteristics of a BLE service as the stack discovered them.
struct BleServiceDescription {
    QString uuid;
    QStringList characteristicUuids;
};

}  // namespace kx
