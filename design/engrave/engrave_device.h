#pragma once

#include <QFuture>
#include <QString>
#include <functional>

#include "device/device_enums.h"
#include "device/device_model.h"

namespace kx {

// What the engraving flow needs of the engraver link. The engraver's live state is read from
// TqHelper, whose signals say when it changed; what the flow needs changed there it asks for.
class EngraveDevice {
public:
    virtual ~EngraveDevice() = default;

    virtual bool isConnected() const = 0;
    // Whether the link is streaming a job, ours or one started before the layer opened.
    virtual bool isSending() const = 0;
    virtual void sendCommand(CommandType type) = 0;
    virtual QFuture<SendFileResult> sendFile(const QString& path, std::function<void(double)> progress) = 0;
    // The user has given up the failed transfer: the engraver no longer counts as busy with it.
    virtual void forgetJob() = 0;
    // The finished job's progress is no longer shown.
    virtual void clearJobProgress() = 0;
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
    void forgetJob() override { model_.forgetJob(); }
    void clearJobProgress() override { model_.clearJobProgress(); }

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
    void forgetJob() override {}
    void clearJobProgress() override {}
};

}  // namespace kx
