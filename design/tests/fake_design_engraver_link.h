#pragma once

#include <functional>

#include "design/host/design_engraver_link.h"

namespace kx::test {

// The engraver for tests: a test answers the link state and takes the commands; unset, the
// product's device model answers as in the program.
class FakeDesignEngraverLink : public DesignEngraverLink {
public:
    std::function<DeviceConnectState()> onConnectState;
    std::function<QFuture<void>(CommandType, const QList<int>&)> onSendCommand;

    DeviceConnectState connectState(KXProduct& product) override {
        return onConnectState ? onConnectState() : real_.connectState(product);
    }
    QFuture<void> sendCommand(KXProduct& product, CommandType type,
                              const QList<int>& parameters = {}) override {
        return onSendCommand ? onSendCommand(type, parameters) : real_.sendCommand(product, type, parameters);
    }

private:
    ProductEngraverLink real_;
};

}  // namespace kx::test
