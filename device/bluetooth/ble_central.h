#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include "device/bluetooth/blue_record.h"

namespace kx {

// The BLE central stack as the BLE transport uses it. Outcomes arrive as signals on the owner's
// thread; devices are named by their remote id.
class BleCentral : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual bool isAdapterOn() const = 0;
    virtual bool isScanning() const = 0;
    // Scans for the time-out, for names containing a keyword or, without keywords, for the
    // service UUIDs.
    virtual void startScan(const QStringList& nameKeywords, const QStringList& serviceUuids,
                           int timeoutMs) = 0;
    virtual void stopScan() = 0;
    virtual void connectToDevice(const BleScanResult& device, int timeoutMs) = 0;
    virtual void disconnectFromDevice(const QString& remoteId) = 0;
    // Forgets the pairing, so the engraver is not reconnected behind the user's back.
    virtual void removeBond(const QString& remoteId) = 0;
    virtual void discoverServices(const QString& remoteId) = 0;
    virtual void enableNotifications(const QString& remoteId, const QString& serviceUuid,
                                     const QString& characteristicUuid) = 0;

signals:
    void adapterStateChanged(bool on);
    // Every result of the running scan so far.
    void scanResultsChanged(const QList<kx::BleScanResult>& results);
    void scanningChanged(bool scanning);
    void scanError(const QString& error);
    void connected(const QString& remoteId);
    void connectFailed(const QString& remoteId, const QString& error);
    void disconnected(const QString& remoteId);
    void servicesDiscovered(const QString& remoteId, const QList<kx::BleServiceDescription>& services);
    void serviceDiscoveryFailed(const QString& remoteId, const QString& error);
    void valueNotified(const QString& remoteId, const QString& characteristicUuid, const QByteArray& value);
};

// The classic Bluetooth stack as the serial-profile transport uses it; devices are named by
// their address.
class ClassicBluetooth : public QObject {
    Q_OBJECT
public:
    // Adapter state codes of the classic stack.
    static constexpr int kStateOff = 10;
    static constexpr int kStateTurningOn = 11;
    static constexpr int kStateOn = 12;
    static constexpr int kStateTurningOff = 13;

    using QObject::QObject;

    virtual int adapterState() const = 0;
    virtual void requestEnable() = 0;
    virtual void startDiscovery() = 0;
    virtual void cancelDiscovery() = 0;
    virtual void bond(const QString& address) = 0;
    virtual void openConnection(const QString& address) = 0;
    virtual bool isOutputOpen(const QString& address) const = 0;
    virtual void closeConnection(const QString& address) = 0;

signals:
    void enableFinished(bool ok);
    void discovered(const kx::BlueClassicResult& result);
    void discoveryError(const QString& error);
    void discoveryFinished();
    void bondFinished(const QString& address, bool ok);
    void connectionOpened(const QString& address);
    void connectionFailed(const QString& address, const QString& error);
    void dataReceived(const QString& address, const QByteArray& bytes);
};

}  // namespace kx
