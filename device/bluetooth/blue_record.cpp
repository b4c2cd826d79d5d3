/*
 * Builds the text form of a BLE scan result, which getMacFromManufacturerData() later parses, so
 * punctuation and spacing matter.
 */
#include "device/bluetooth/blue_record.h"

namespace kx {

QString BleScanResult::toString() const {
    QStringList companies;
    for (const auto& [company, data] : manufacturerData) {
        QStringList bytes;
        // The cast keeps bytes in 0 to 255: where char is signed, 0xFF would print as -1, which
        // the parser rejects.
        for (const char byte : data) bytes << QString::number(quint8(byte));
        companies << QStringLiteral("%1: [%2]").arg(company).arg(bytes.join(QStringLiteral(", ")));
    }
    return QStringLiteral(
               "BleScanResult{device: %1/%2, advName: %3, manufacturerData: {%4}, serviceData: {}, "
               "serviceUuids: [%5], rssi: %6}")
        .arg(platformName, remoteId, advertisedName, companies.join(QStringLiteral(", ")),
             serviceUuids.join(QStringLiteral(", ")))
        .arg(rssi);
}

}  // namespace kx
