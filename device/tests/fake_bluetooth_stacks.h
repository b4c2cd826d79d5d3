/*
 * Replaces the Bluetooth stacks with recorders: each request becomes one text entry in a list, in
 * the order of the calls, and queries answer from plain fields the test sets. Requests do not act
 * on those fields, except that closing a classic connection also clears its open output.
 */
#pragma once

#include <QSet>
#include <QStringList>

#include "device/bluetooth/ble_central.h"

namespace kx::test {

// Bluetooth stacks that record what the transports ask of them; a test answers by emitting the
// stacks' signals.
class FakeClassic : public ClassicBluetooth {
public:
    int state = kStateOn;
    QStringList calls;
    QSet<QString> openOutputs;
    int adapterState() const override { return state; }
    void requestEnable() override { calls << "enable"; }
    void startDiscovery() override { calls << "discover"; }
    void cancelDiscovery() override { calls << "cancel"; }
    void bond(const QString& address) override { calls << "bond " + address; }
    // Only recorded: the address counts as open once the test puts it into openOutputs, so a
    // failed or late connection can be played too.
    void openConnection(const QString& address) override { calls << "open " + address; }
    bool isOutputOpen(const QString& address) const override { return openOutputs.contains(address); }
    void closeConnection(const QString& address) override {
        calls << "close " + address;
        openOutputs.remove(address);
    }
};

class FakeCentral : public BleCentral {
public:
    bool adapterOn = true;
    bool scanning = false;
    QStringList calls;
    bool isAdapterOn() const override { return adapterOn; }
    bool isScanning() const override { return scanning; }
    void startScan(const QStringList& keywords, const QStringList& uuids, int) override {
        // Keywords a and b with uuid u give "scan a,b|u"; the bar stays even when both lists are
        // empty, and the unnamed number is left out.
        calls << "scan " + keywords.join(',') + "|" + uuids.join(',');
    }
    void stopScan() override { calls << "stop"; }
    void connectToDevice(const BleScanResult& device, int) override { calls << "connect " + device.remoteId; }
    void disconnectFromDevice(const QString& id) override { calls << "disconnect " + id; }
    void removeBond(const QString& id) override { calls << "unbond " + id; }
    void discoverServices(const QString& id) override { calls << "discover " + id; }
    void enableNotifications(const QString&, const QString&, const QString& characteristic) override {
        calls << "notify " + characteristic;
    }
};

}  // namespace kx::test
