#pragma once

#include <QFuture>
#include <QList>

#include "design/engrave/engrave_session.h"
#include "device/device_enums.h"

namespace kx {

class DeviceModel;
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

    // The product's device model; none before the design page has set one.
    virtual DeviceModel* deviceModel(KXProduct& product) = 0;
    // The one engraving session of the product: it outlives the design page.
    virtual EngraveSession& engraveSession() = 0;
};

// The engraver as the product's device model sees it: disconnect without a model, and a command
// that cannot be sent is logged. It holds the engraving session: the program makes one link beside
// its one product.
class ProductEngraverLink : public DesignEngraverLink {
public:
    DeviceConnectState connectState(KXProduct& product) override;
    QFuture<void> sendCommand(KXProduct& product, CommandType type,
                              const QList<int>& parameters = {}) override;
    DeviceModel* deviceModel(KXProduct& product) override;
    EngraveSession& engraveSession() override { return engraveSession_; }

private:
    EngraveSession engraveSession_;
};

}  // namespace kx
