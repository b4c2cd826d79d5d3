#pragma once

#include <QFuture>
#include <QString>
#include <functional>

#include "device/device_enums.h"
#include "device/device_model.h"

namespace kx {

// What the engraving flow needs of the engraver link. The engraver's live state is read from
// TqHelper, whose deviceStateChanged says when it changed.
class EngraveDevice {
public:
    virtual ~EngraveDevice() = default;

    virtual bool isConnected() const = 0;
    // Whether the link is streaming a job, ours or one started before the layer opened.
    virtual bool isSending() const = 0;
    virtual void sendCommand(CommandType type) = 0;
    virtual QFuture<SendFileResult> sendFile(const QString& path, std::function<void(double)> progress) = 0;
};

// The flow over the process-wide device model.
class DeviceModelEngraveDevice : public EngraveDevice {
public:
    explicit DeviceModelEngraveDevice(DeviceModel& model) : model_(model) {}

    bool isConnected() const override { return model_.isConnected(); }
    bool isSending() const override { return model_.isSending; }
    void sendCommand(CommandType type) override;
    QFuture<SendFileResult> sendFile(const QString& path, std::function<void(double)> progress) override {
        return model_.sendFile(path, std::move(progress));
    }

private:
    DeviceModel& model_;
};

}  // namespace kx

namespace kx {

// Stands in while the design page has set no device model: nothing is connected, nothing is sent.
class OfflineEngraveDevice : public EngraveDevice {
public:
    bool isConnected() const override { return false; }
    bool isSending() const override { return false; }
    void sendCommand(CommandType) override {}
    QFuture<SendFileResult> sendFile(const QString&, std::function<void(double)>) override;
};

}  // namespace kx
