/*
 * Implements the BLE central on Qt's discovery agent and low-energy controllers. A scan fills
 * found_, and connectToDevice() takes its device from there, so scanning has to come before
 * connecting. Each connection lives in a Link in links_ under the device's address, with its
 * controller, service objects and count of outstanding detail discoveries. The order is connect,
 * discoverServices(), then enableNotifications(), which searches the service objects that
 * discovery created. Results and most failures go out as signals that carry the address.
 */
#include "device/bluetooth/qt/qt_ble_central.h"

#include <QLowEnergyDescriptor>
#include <QTimer>

#include "device/bluetooth/blue_filters.h"

namespace kx {

namespace {

// The address text becomes remoteId, the key under which found_ and links_ store this device. Qt
// supplies one name here, so both name fields receive it.
BleScanResult toResult(const QBluetoothDeviceInfo& info) {
    BleScanResult result;
    result.platformName = info.name();
    result.remoteId = info.address().toString();
    result.advertisedName = info.name();
    for (const quint16 company : info.manufacturerIds()) {
        result.manufacturerData.append({int(company), info.manufacturerData(company)});
    }
    for (const QBluetoothUuid& uuid : info.serviceUuids())
        result.serviceUuids << uuid.toString(QUuid::WithoutBraces);
    result.rssi = info.rssi();
    return result;
}

}  // namespace

QtBleCentral::QtBleCentral(QObject* parent) : BleCentral(parent) {
    connect(&local_, &QBluetoothLocalDevice::hostModeStateChanged, this,
            [this](QBluetoothLocalDevice::HostMode mode) {
                // The connectable and discoverable modes both count as on; only a powered-off host
                // counts as off.
                emit adapterStateChanged(mode != QBluetoothLocalDevice::HostPoweredOff);
            });
    connect(&agent_, &QBluetoothDeviceDiscoveryAgent::deviceDiscovered, this, &QtBleCentral::onDiscovered);
    // Updates take the same path as first sightings, so a changed name or signal strength reaches
    // the listeners and a device can pass the filter later.
    connect(&agent_, &QBluetoothDeviceDiscoveryAgent::deviceUpdated, this,
            [this](const QBluetoothDeviceInfo& info, QBluetoothDeviceInfo::Fields) { onDiscovered(info); });
    connect(&agent_, &QBluetoothDeviceDiscoveryAgent::finished, this,
            [this] { emit scanningChanged(false); });
    connect(&agent_, &QBluetoothDeviceDiscoveryAgent::canceled, this,
            [this] { emit scanningChanged(false); });
    connect(&agent_, &QBluetoothDeviceDiscoveryAgent::errorOccurred, this, [this] {
        // The error text goes out before the scan is reported as ended. Finish, cancel and error
        // all lead to scanningChanged(false), the counterpart of the true sent by startScan().
        emit scanError(agent_.errorString());
        emit scanningChanged(false);
    });
}

QtBleCentral::~QtBleCentral() = default;

bool QtBleCentral::isAdapterOn() const {
    return local_.isValid() && local_.hostMode() != QBluetoothLocalDevice::HostPoweredOff;
}

bool QtBleCentral::isScanning() const {
    return agent_.isActive();
}

void QtBleCentral::startScan(const QStringList& nameKeywords, const QStringList& serviceUuids,
                             int timeoutMs) {
    keywords_ = nameKeywords;
    serviceUuids_.clear();
    // Stored in canonical form so that onDiscovered() can compare plain strings, whether the
    // caller wrote "FFF0" or the full 128-bit text.
    for (const QString& uuid : serviceUuids) serviceUuids_ << BlueFilters::canonicalUuid(uuid);
    // Devices of the previous scan are forgotten here, so connecting to one fails until it is seen
    // again. Links already in links_ are not touched.
    found_.clear();
    order_.clear();
    agent_.setLowEnergyDiscoveryTimeout(timeoutMs);
    agent_.start(QBluetoothDeviceDiscoveryAgent::LowEnergyMethod);
    emit scanningChanged(true);
}

void QtBleCentral::stopScan() {
    if (agent_.isActive()) agent_.stop();
}

void QtBleCentral::onDiscovered(const QBluetoothDeviceInfo& info) {
    // Tests a bit, so a device that supports both classic and low energy passes as well.
    if (!(info.coreConfigurations() & QBluetoothDeviceInfo::LowEnergyCoreConfiguration)) return;
    bool wanted = false;
    // Keywords take precedence: if there are any, the service UUIDs are not consulted. With both
    // lists empty no device is wanted and nothing is reported.
    if (!keywords_.isEmpty()) {
        for (const QString& keyword : keywords_) wanted = wanted || info.name().contains(keyword);
    } else {
        for (const QBluetoothUuid& uuid : info.serviceUuids()) {
            wanted = wanted || serviceUuids_.contains(BlueFilters::canonicalUuid(uuid.toString()));
        }
    }
    if (!wanted) return;
    const QString id = info.address().toString();
    // order_ records the first sighting, so an update changes a device's data but not its place in
    // the published list.
    if (!found_.contains(id)) order_ << id;
    found_.insert(id, info);
    QList<BleScanResult> results;
    for (const QString& key : order_) results << toResult(found_.value(key));
    emit scanResultsChanged(results);
}

void QtBleCentral::connectToDevice(const BleScanResult& device, int timeoutMs) {
    const QString id = device.remoteId;
    // The controller needs the full QBluetoothDeviceInfo, which BleScanResult does not carry. This
    // failure is emitted before the call returns.
    if (!found_.contains(id)) {
        emit connectFailed(id, QStringLiteral("device not found by the last scan"));
        return;
    }
    auto link = std::make_shared<Link>();
    // The link owns the controller and so every connection below; captures must not own it back.
    Link* raw = link.get();
    link->controller.reset(QLowEnergyController::createCentral(found_.value(id)));
    QLowEnergyController* controller = link->controller.get();
    // The map keeps the link alive after this function returns. A new attempt for the same address
    // replaces the earlier link in the map.
    links_.insert(id, link);
    // As a child of the controller the timer is destroyed with it, so it cannot fire for a
    // controller that is gone.
    auto* timer = new QTimer(controller);
    timer->setSingleShot(true);
    connect(timer, &QTimer::timeout, this, [this, id, controller] {
        controller->disconnectFromDevice();
        emit connectFailed(id, QStringLiteral("connection timed out"));
    });
    connect(controller, &QLowEnergyController::connected, this, [this, id, raw, timer] {
        timer->stop();
        raw->connected = true;
        emit connected(id);
    });
    connect(controller, &QLowEnergyController::errorOccurred, this, [this, id, raw, timer, controller] {
        // Once connected, an error is no longer a failed connection; a lost link is reported by
        // the disconnected handler.
        if (raw->connected) return;
        timer->stop();
        emit connectFailed(id, controller->errorString());
    });
    connect(controller, &QLowEnergyController::disconnected, this, [this, id, raw] {
        // A controller that never connected has already been answered with connectFailed, as after
        // a timeout, so no disconnected signal follows.
        if (!raw->connected) return;
        raw->connected = false;
        emit disconnected(id);
    });
    connect(controller, &QLowEnergyController::discoveryFinished, this, [this, id, raw] {
        raw->services.clear();
        for (const QBluetoothUuid& uuid : raw->controller->services()) {
            QLowEnergyService* service = raw->controller->createServiceObject(uuid, raw->controller.get());
            if (!service) continue;
            raw->services << service;
            connect(service, &QLowEnergyService::characteristicChanged, this,
                    [this, id](const QLowEnergyCharacteristic& characteristic, const QByteArray& value) {
                        emit valueNotified(id, characteristic.uuid().toString(QUuid::WithoutBraces), value);
                    });
        }
        // The full count is set before the first discoverDetails() call, which is why there are
        // two loops. With three services, two discovered and one failing, it goes 3, 2, 1, 0 and
        // finishDetails() runs once.
        raw->pendingDetails = int(raw->services.size());
        // Without services no detail signal would ever arrive, so the empty result is reported
        // right away.
        if (raw->pendingDetails == 0) {
            finishDetails(id);
            return;
        }
        for (QLowEnergyService* service : raw->services) {
            connect(service, &QLowEnergyService::stateChanged, this,
                    [this, id, raw](QLowEnergyService::ServiceState state) {
                        if (state != QLowEnergyService::RemoteServiceDiscovered) return;
                        if (--raw->pendingDetails == 0) finishDetails(id);
                    });
            connect(service, &QLowEnergyService::errorOccurred, this,
                    [this, id, raw](QLowEnergyService::ServiceError) {
                        // A service can also report errors after discovery, such as a failed
                        // descriptor write; the check keeps those from pushing the count below
                        // zero.
                        if (raw->pendingDetails > 0 && --raw->pendingDetails == 0) finishDetails(id);
                    });
            service->discoverDetails();
        }
    });
    // The limit covers the connection only, since the connected handler stops the timer before
    // services are discovered.
    timer->start(timeoutMs);
    controller->connectToDevice();
}

// Reports the services with whatever characteristics they have by now, so one whose details failed
// is still listed, possibly with none. The local shared pointer keeps the link alive while the
// listeners run.
void QtBleCentral::finishDetails(const QString& remoteId) {
    const std::shared_ptr<Link> link = links_.value(remoteId);
    if (!link) return;
    QList<BleServiceDescription> services;
    for (QLowEnergyService* service : link->services) {
        BleServiceDescription description{service->serviceUuid().toString(QUuid::WithoutBraces), {}};
        for (const QLowEnergyCharacteristic& characteristic : service->characteristics()) {
            description.characteristicUuids << characteristic.uuid().toString(QUuid::WithoutBraces);
        }
        services << description;
    }
    emit servicesDiscovered(remoteId, services);
}

void QtBleCentral::disconnectFromDevice(const QString& remoteId) {
    // The link stays in links_, because its controller must survive to deliver the disconnected
    // signal.
    if (const std::shared_ptr<Link> link = links_.value(remoteId)) link->controller->disconnectFromDevice();
}

void QtBleCentral::removeBond(const QString& remoteId) {
    const QBluetoothAddress address(remoteId);
    // Text that does not parse as an address gives a null address and is ignored.
    if (!local_.isValid() || address.isNull()) return;
    if (local_.pairingStatus(address) != QBluetoothLocalDevice::Unpaired) {
        local_.requestPairing(address, QBluetoothLocalDevice::Unpaired);
    }
}

void QtBleCentral::discoverServices(const QString& remoteId) {
    const std::shared_ptr<Link> link = links_.value(remoteId);
    // Also refuses a link whose connection is still being set up or has dropped, as it remains in
    // links_.
    if (!link || !link->connected) {
        emit serviceDiscoveryFailed(remoteId, QStringLiteral("not connected"));
        return;
    }
    link->controller->discoverServices();
}

void QtBleCentral::enableNotifications(const QString& remoteId, const QString& serviceUuid,
                                       const QString& characteristicUuid) {
    const std::shared_ptr<Link> link = links_.value(remoteId);
    if (!link) return;
    for (QLowEnergyService* service : link->services) {
        // Both sides are made canonical because the configured UUID may be short while Qt gives
        // the full text in braces.
        if (BlueFilters::canonicalUuid(service->serviceUuid().toString()) !=
            BlueFilters::canonicalUuid(serviceUuid)) {
            continue;
        }
        const QLowEnergyCharacteristic characteristic =
            service->characteristic(QBluetoothUuid(BlueFilters::canonicalUuid(characteristicUuid)));
        const QLowEnergyDescriptor config =
            characteristic.descriptor(QBluetoothUuid::DescriptorType::ClientCharacteristicConfiguration);
        // An unknown characteristic yields an invalid descriptor, so the request ends here without
        // a write or a signal.
        if (config.isValid())
            service->writeDescriptor(config, QLowEnergyCharacteristic::CCCDEnableNotification);
    }
}

}  // namespace kx
