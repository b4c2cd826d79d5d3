/*
 * Turns the callbacks of Qt's adapter, discovery agent and RFCOMM sockets into the signals of
 * ClassicBluetooth. The constructor wires the adapter and the agent once, while openConnection
 * wires each new socket. enabling_ links a power-on request to the adapter callback that answers
 * it, and sockets_ holds at most one current socket per address. Opening an address again
 * therefore closes its earlier socket first.
 */
#include "device/bluetooth/qt/qt_classic_bluetooth.h"

#include <QBluetoothUuid>

namespace kx {

namespace {

BlueDeviceType typeOf(const QBluetoothDeviceInfo& info) {
    const auto configurations = info.coreConfigurations();
    const bool classic = configurations & QBluetoothDeviceInfo::BaseRateCoreConfiguration;
    const bool le = configurations & QBluetoothDeviceInfo::LowEnergyCoreConfiguration;
    // Both flags are tested together first, because a dual device would also pass the classic test
    // below.
    if (classic && le) return BlueDeviceType::dual;
    if (classic) return BlueDeviceType::classic;
    if (le) return BlueDeviceType::le;
    return BlueDeviceType::unknown;
}

}  // namespace

QtClassicBluetooth::QtClassicBluetooth(QObject* parent) : ClassicBluetooth(parent) {
    connect(&local_, &QBluetoothLocalDevice::hostModeStateChanged, this,
            [this](QBluetoothLocalDevice::HostMode mode) {
                // Mode changes with no request pending are ignored, and a report of powered off
                // leaves a request pending.
                if (!enabling_ || mode == QBluetoothLocalDevice::HostPoweredOff) return;
                enabling_ = false;
                emit enableFinished(true);
            });
    connect(&local_, &QBluetoothLocalDevice::errorOccurred, this, [this] {
        if (enabling_) {
            enabling_ = false;
            emit enableFinished(false);
        }
    });
    connect(&local_, &QBluetoothLocalDevice::pairingFinished, this,
            [this](const QBluetoothAddress& address, QBluetoothLocalDevice::Pairing pairing) {
                // Anything but Unpaired counts as bonded, so Paired and AuthorizedPaired both give
                // true.
                emit bondFinished(address.toString(), pairing != QBluetoothLocalDevice::Unpaired);
            });
    connect(
        &agent_, &QBluetoothDeviceDiscoveryAgent::deviceDiscovered, this,
        [this](const QBluetoothDeviceInfo& info) {
            const bool bonded = local_.pairingStatus(info.address()) != QBluetoothLocalDevice::Unpaired;
            emit discovered(BlueClassicResult{info.name(), info.address().toString(), typeOf(info), bonded});
        });
    connect(&agent_, &QBluetoothDeviceDiscoveryAgent::finished, this, [this] { emit discoveryFinished(); });
    connect(&agent_, &QBluetoothDeviceDiscoveryAgent::canceled, this, [this] { emit discoveryFinished(); });
    // An error is followed by discoveryFinished as well, so a listener can rely on that one signal
    // for the end of a scan, whether it completed, was cancelled or failed.
    connect(&agent_, &QBluetoothDeviceDiscoveryAgent::errorOccurred, this, [this] {
        emit discoveryError(agent_.errorString());
        emit discoveryFinished();
    });
}

int QtClassicBluetooth::adapterState() const {
    // A missing adapter reads as off; the connectable and discoverable modes both read as on.
    if (!local_.isValid() || local_.hostMode() == QBluetoothLocalDevice::HostPoweredOff) return kStateOff;
    return kStateOn;
}

void QtClassicBluetooth::requestEnable() {
    if (!local_.isValid()) {
        emit enableFinished(false);
        return;
    }
    // Set before powerOn, since the handlers in the constructor drop results that arrive while it
    // is false.
    enabling_ = true;
    local_.powerOn();
}

void QtClassicBluetooth::startDiscovery() {
    agent_.start(QBluetoothDeviceDiscoveryAgent::ClassicMethod);
}

void QtClassicBluetooth::cancelDiscovery() {
    if (agent_.isActive()) agent_.stop();
}

void QtClassicBluetooth::bond(const QString& address) {
    local_.requestPairing(QBluetoothAddress(address), QBluetoothLocalDevice::Paired);
}

void QtClassicBluetooth::openConnection(const QString& address) {
    // Without this, the insert below would overwrite the only entry for an older socket and leave
    // it open.
    closeConnection(address);
    auto* socket = new QBluetoothSocket(QBluetoothServiceInfo::RfcommProtocol, this);
    sockets_.insert(address, socket);
    connect(socket, &QBluetoothSocket::connected, this, [this, address] { emit connectionOpened(address); });
    connect(socket, &QBluetoothSocket::errorOccurred, this, [this, address, socket] {
        // An error on a socket that is still connected is not reported as a failed connection.
        if (socket->state() != QBluetoothSocket::SocketState::ConnectedState) {
            emit connectionFailed(address, socket->errorString());
        }
    });
    connect(socket, &QBluetoothSocket::readyRead, this,
            [this, address, socket] { emit dataReceived(address, socket->readAll()); });
    socket->connectToService(QBluetoothAddress(address),
                             QBluetoothUuid(QBluetoothUuid::ServiceClassUuid::SerialPort));
}

bool QtClassicBluetooth::isOutputOpen(const QString& address) const {
    // An unknown address yields a null pointer here, just as a destroyed socket does.
    const QPointer<QBluetoothSocket> socket = sockets_.value(address);
    return socket && socket->state() == QBluetoothSocket::SocketState::ConnectedState;
}

void QtClassicBluetooth::closeConnection(const QString& address) {
    if (QPointer<QBluetoothSocket> socket = sockets_.take(address)) {
        // Cut the signals before closing, so the close cannot send events to this object for a
        // connection already taken out of sockets_.
        socket->disconnect(this);
        socket->close();
        // Deferred deletion lets a listener call closeConnection from within one of this socket's
        // own signals.
        socket->deleteLater();
    }
}

}  // namespace kx
