/*
 * Declares a classic Bluetooth stack that keeps its adapter, discovery agent and per-address
 * sockets in one object and overrides the operations of ClassicBluetooth on them.
 */
#pragma once

#include <QBluetoothDeviceDiscoveryAgent>
#include <QBluetoothLocalDevice>
#include <QBluetoothSocket>
#include <QHash>
#include <QPointer>

#include "device/bluetooth/ble_central.h"

namespace kx {

// The classic Bluetooth stack over Qt Bluetooth (BlueZ on Linux), with serial-profile sockets.
class QtClassicBluetooth : public ClassicBluetooth {
    Q_OBJECT
public:
    explicit QtClassicBluetooth(QObject* parent = nullptr);

    int adapterState() const override;
    void requestEnable() override;
    void startDiscovery() override;
    void cancelDiscovery() override;
    void bond(const QString& address) override;
    void openConnection(const QString& address) override;
    bool isOutputOpen(const QString& address) const override;
    void closeConnection(const QString& address) override;

private:
    QBluetoothLocalDevice local_;
    QBluetoothDeviceDiscoveryAgent agent_;
    bool enabling_ = false;
    // Each QPointer becomes null by itself when its socket is destroyed, so an entry that exists
    // can still hold null.
    QHash<QString, QPointer<QBluetoothSocket>> sockets_;
};

}  // namespace kx
