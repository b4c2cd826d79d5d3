/*
 * Declares a BLE central that holds its adapter object and discovery agent by value, so both live
 * exactly as long as the central. Connection state is kept apart from discovery state: links_ maps
 * a text key to a shared Link, while found_ maps one to Qt's device info. QHash keeps no order of
 * its own, so a sequence of keys has to come from order_.
 */
#pragma once

#include <QBluetoothDeviceDiscoveryAgent>
#include <QBluetoothDeviceInfo>
#include <QBluetoothLocalDevice>
#include <QHash>
#include <QLowEnergyController>
#include <QLowEnergyService>
#include <QPointer>
#include <memory>

#include "device/bluetooth/ble_central.h"

namespace kx {

// The BLE central over Qt Bluetooth (BlueZ on Linux).
class QtBleCentral : public BleCentral {
    Q_OBJECT
public:
    explicit QtBleCentral(QObject* parent = nullptr);
    ~QtBleCentral() override;

    bool isAdapterOn() const override;
    bool isScanning() const override;
    void startScan(const QStringList& nameKeywords, const QStringList& serviceUuids, int timeoutMs) override;
    void stopScan() override;
    void connectToDevice(const BleScanResult& device, int timeoutMs) override;
    void disconnectFromDevice(const QString& remoteId) override;
    void removeBond(const QString& remoteId) override;
    void discoverServices(const QString& remoteId) override;
    void enableNotifications(const QString& remoteId, const QString& serviceUuid,
                             const QString& characteristicUuid) override;

private:
    // Destroying a Link deletes its controller through the unique_ptr, but not the raw service
    // pointers in its list.
    struct Link {
        std::unique_ptr<QLowEnergyController> controller;
        QList<QLowEnergyService*> services;
        int pendingDetails = 0;
        bool connected = false;
    };

    void onDiscovered(const QBluetoothDeviceInfo& info);
    void finishDetails(const QString& remoteId);

    QBluetoothLocalDevice local_;
    QBluetoothDeviceDiscoveryAgent agent_;
    QStringList keywords_;
    QStringList serviceUuids_;
    QHash<QString, QBluetoothDeviceInfo> found_;
    QList<QString> order_;
    QHash<QString, std::shared_ptr<Link>> links_;
};

}  // namespace kx
