#include "device/bluetooth/bluetooth_stacks.h"

#include <QCoreApplication>
#include <QPointer>

#ifdef KX_BLUETOOTH
#include "device/bluetooth/qt/qt_ble_central.h"
#include "device/bluetooth/qt/qt_classic_bluetooth.h"
#endif

namespace kx {

namespace {

#ifndef KX_BLUETOOTH
const QString kNoAdapter = QStringLiteral("this build has no Bluetooth backend");

// Answers come as the real stacks' do: later, on the event loop.
template <class F>
void later(QObject* owner, F f) {
    // Queuing lets the caller finish storing its state before the answer arrives, and a call still
    // pending is dropped if the owner is destroyed.
    QMetaObject::invokeMethod(owner, std::move(f), Qt::QueuedConnection);
}

class NoBleCentral : public BleCentral {
public:
    using BleCentral::BleCentral;
    bool isAdapterOn() const override { return false; }
    bool isScanning() const override { return false; }
    void startScan(const QStringList&, const QStringList&, int) override {}
    void stopScan() override {}
    // The failure carries the requested device's id, so a transport can match it to its attempt.
    void connectToDevice(const BleScanResult& device, int) override {
        const QString id = device.remoteId;
        later(this, [this, id] { emit connectFailed(id, kNoAdapter); });
    }
    void disconnectFromDevice(const QString&) override {}
    void removeBond(const QString&) override {}
    void discoverServices(const QString& remoteId) override {
        later(this, [this, remoteId] { emit serviceDiscoveryFailed(remoteId, kNoAdapter); });
    }
    void enableNotifications(const QString&, const QString&, const QString&) override {}
};

class NoClassicBluetooth : public ClassicBluetooth {
public:
    using ClassicBluetooth::ClassicBluetooth;
    int adapterState() const override { return kStateOff; }
    void requestEnable() override {
        // BlueSppDevice::initDevice() sees kStateOff and asks for the adapter; this false answer
        // makes it stop scanning.
        later(this, [this] { emit enableFinished(false); });
    }
    void startDiscovery() override {
        // Ending the discovery at once lets the transport set its scanning flag back to false, so
        // a later scan can start.
        later(this, [this] { emit discoveryFinished(); });
    }
    void cancelDiscovery() override {}
    void bond(const QString& address) override {
        // A refused bond does not end a BlueSppDevice attempt: it still calls openConnection(),
        // whose connectionFailed then settles the future as failed.
        later(this, [this, address] { emit bondFinished(address, false); });
    }
    void openConnection(const QString& address) override {
        later(this, [this, address] { emit connectionFailed(address, kNoAdapter); });
    }
    bool isOutputOpen(const QString&) const override { return false; }
    void closeConnection(const QString&) override {}
};

using ProgramBleCentral = NoBleCentral;
using ProgramClassicBluetooth = NoClassicBluetooth;
#else
using ProgramBleCentral = QtBleCentral;
using ProgramClassicBluetooth = QtClassicBluetooth;
#endif

QPointer<BleCentral>& testCentral() {
    static QPointer<BleCentral> central;
    return central;
}

QPointer<ClassicBluetooth>& testClassic() {
    static QPointer<ClassicBluetooth> classic;
    return classic;
}

// Owned by the application object, so the stacks go before the platform does.
template <class Program, class Base>
Base* programStack(QPointer<Base>& slot) {
    // The slot is null on first use and again after the application object has deleted the stack.
    // The QCoreApplication must exist by then, or the new stack has no parent to delete it.
    if (!slot) slot = new Program(QCoreApplication::instance());
    return slot.data();
}

}  // namespace

BleCentral* BluetoothStacks::bleCentral() {
    if (testCentral()) return testCentral().data();
    static QPointer<BleCentral> stack;
    return programStack<ProgramBleCentral>(stack);
}

ClassicBluetooth* BluetoothStacks::classicBluetooth() {
    if (testClassic()) return testClassic().data();
    static QPointer<ClassicBluetooth> stack;
    return programStack<ProgramClassicBluetooth>(stack);
}

// Takes effect for later lookups only. A transport keeps the stack pointer it was constructed
// with, so tests call this before creating one.
void BluetoothStacks::setForTesting(BleCentral* central, ClassicBluetooth* classic) {
    testCentral() = central;
    testClassic() = classic;
}

}  // namespace kx
