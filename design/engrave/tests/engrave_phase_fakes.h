#pragma once

#include <QCoreApplication>
#include <QPromise>
#include <QStringList>
#include <memory>
#include <optional>

#include "design/engrave/engrave_clock.h"
#include "design/engrave/engrave_device.h"
#include "design/engrave/job_gcode_assembler.h"
#include "device/tests/tq_status_fixture.h"
#include "device/tq_helper.h"

namespace kx::test {

// Time that moves only when the test says so.
class VirtualClock : public EngraveClock {
public:
    void start(int ms, std::function<void()> onTimeout) override {
        due_ = now_ + ms;
        callback_ = std::move(onTimeout);
    }
    void stop() override {
        due_.reset();
        callback_ = nullptr;
    }
    bool isActive() const override { return due_.has_value(); }
    qint64 nowMs() const override { return now_; }

    // Runs every shot that falls due within the next ms, at its own time.
    void advance(qint64 ms) {
        const qint64 target = now_ + ms;
        while (due_ && *due_ <= target) {
            now_ = *due_;
            auto callback = std::move(callback_);
            due_.reset();
            callback_ = nullptr;
            callback();
        }
        now_ = target;
    }

private:
    qint64 now_ = 0;
    std::optional<qint64> due_;
    std::function<void()> callback_;
};

// The link as the flow sees it; the test decides how each stream ends. What the flow asks of the
// engraver's status is done as the device model does it.
class FakeEngraveDevice : public EngraveDevice {
public:
    bool connected = true;
    bool sending = false;
    QStringList commands;
    QStringList sentFiles;
    std::shared_ptr<QPromise<SendFileResult>> stream;
    std::function<void(double)> progress;
    std::function<void(const QString&)> onCommand;

    bool isConnected() const override { return connected; }
    bool isSending() const override { return sending; }
    void sendCommand(CommandType type) override {
        const QString name = toString(type).section(QLatin1Char('.'), -1);
        commands << name;
        if (onCommand) onCommand(name);
    }
    QFuture<SendFileResult> sendFile(const QString& path, std::function<void(double)> callback) override {
        sentFiles << path;
        progress = std::move(callback);
        stream = std::make_shared<QPromise<SendFileResult>>();
        stream->start();
        return stream->future();
    }
    void forgetJob() override { TqStatusFixture::set(TqHelper::deviceState, DeviceState::DEVICE_STATE_IDLE); }
    void clearJobProgress() override { TqStatusFixture::set(TqHelper::sendProgress, 0); }
    void endStream(SendFileResult::Outcome outcome, const QString& error = {}) {
        stream->addResult(SendFileResult{outcome, error});
        stream->finish();
        // The flow hears of the result through a queued continuation.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
};

// A job writer whose elements finish when the test says so.
class FakeAssembler : public EngraveJobAssembler {
public:
    int count = 3;
    int starts = 0;
    int footers = 0;
    bool footerFails = false;
    ElementDone elementDone;
    Failed failed;

    int start(const QString&, ElementDone onElementDone, Failed onFailed) override {
        ++starts;
        elementDone = std::move(onElementDone);
        failed = std::move(onFailed);
        return count;
    }
    bool appendFooter(const QString&) override {
        ++footers;
        return !footerFails;
    }
    ElementList jobElements() const override { return {}; }
};

}  // namespace kx::test
