#pragma once

#include <functional>

#include "design/host/design_engraver_link.h"

namespace kx::test {

// The engraver for tests: a test answers the link state and the device model and takes the
// commands; unset, the product's device model answers as in the program. The session is the
// link's own.
class FakeDesignEngraverLink : public DesignEngraverLink {
public:
    std::function<DeviceConnectState()> onConnectState;
    std::function<QFuture<void>(CommandType, const QList<int>&)> onSendCommand;
    std::function<DeviceModel*()> onDeviceModel;

    DeviceConnectState connectState(KXProduct& product) override {
        return onConnectState ? onConnectState() : real_.connectState(product);
    }
    QFuture<void> sendCommand(KXProduct& product, CommandType type,
                              const QList<int>& parameters = {}) override {
        return onSendCommand ? onSendCommand(type, parameters) : real_.sendCommand(product, type, parameters);
    }
    DeviceModel* deviceModel(KXProduct& product) override {
        return onDeviceModel ? onDeviceModel() : real_.deviceModel(product);
    }
    // The link's own session, as the program's link holds one.
    EngraveSession& engraveSession() override { return real_.engraveSession(); }

private:
    ProductEngraverLink real_;
};

}  // namespace kx::test
