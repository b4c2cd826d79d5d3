#pragma once

#include <QFuture>
#include <QList>

#include "device/device_enums.h"

namespace kx {

class KXProduct;

// The engraver as the design screens reach it.
class DesignEngraverLink {
public:
    virtual ~DesignEngraverLink() = default;

    // The link state of the current engraver.
    virtual DeviceConnectState connectState(KXProduct& product) = 0;
    // Sends one command to the engraver; a failure is logged, never thrown.
    virtual QFuture<void> sendCommand(KXProduct& product, CommandType type,
                                      const QList<int>& parameters = {}) = 0;

    bool isConnected(KXProduct& product) { return connectState(product) == DeviceConnectState::connected; }
};

// The engraver as the product's device model sees it: disconnect without a model, and a command
// that cannot be sent is logged.
class ProductEngraverLink : public DesignEngraverLink {
public:
    DeviceConnectState connectState(KXProduct& product) override;
    QFuture<void> sendCommand(KXProduct& product, CommandType type,
                              const QList<int>& parameters = {}) override;
};

}  // namespace kx
