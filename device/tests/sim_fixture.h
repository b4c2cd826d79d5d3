#pragma once

#include <gtest/gtest.h>

#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <memory>

#include "device/device_model.h"
#include "device/device_timings.h"
#include "device/pty_serial_backend.h"
#include "device/serial_device.h"
#include "device/tests/tq_status_fixture.h"
#include "device/tq_helper.h"
#include "test_support/wait_until.h"
#include "tools/engraver-sim/engraver_simulator.h"

namespace kx {

inline void spin(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// The device link against the simulated engraver on a pseudo-terminal: the real transport, the
// real device model, and the bookkeeping the connect screen does on a new connection.
class SimFixture : public ::testing::Test {
protected:
    void SetUp() override {
        test::TqStatusFixture::reset();
        PtySerialBackend::removeAllPorts();
        DeviceTimings fast;
        // Ten checks: a busy machine may take a while to pass the greeting through the terminal.
        fast.handshakeCheckMs = 100;
        fast.connectFailPauseMs = 50;
        fast.scanDurationMs = 100;
        fast.portWatchMs = 50;
        fast.vibrateResetDelayMs = 50;
        fast.upgradeRequestMs = 50;
        fast.upgradeHeaderPauseMs = 10;
        fast.upgradeReadyTimeoutMs = 1000;
        fast.upgradePacketTimeoutMs = 1000;
        // Long enough that a starved test process is not taken for a silent engraver.
        fast.jobSilenceTimeoutMs = 3000;
        DeviceTimings::current() = fast;
        ASSERT_TRUE(dir.isValid());
    }

    void TearDown() override {
        model.reset();
        transport.reset();
        sim.reset();
        PtySerialBackend::removeAllPorts();
        DeviceTimings::current() = DeviceTimings{};
    }

    void startSim(sim::SimOptions options = {}) {
        sim = std::make_unique<sim::EngraverSimulator>(options);
        std::string error;
        ASSERT_TRUE(sim->start(&error)) << error;
        const QString port = QString::fromStdString(sim->portPath());
        if (options.socketLink) {
            PtySerialBackend::addSocketPort(port, sim->hostSocket());
        } else {
            PtySerialBackend::addPort(port);
        }
    }

    void makeLink() {
        transport = std::make_unique<SerialDevice>(std::make_shared<PtySerialBackend>());
        model = std::make_unique<DeviceModel>();
        model->initDeviceModel();
        transport->connectEventStream.listen(
            [this](const std::optional<WrapDeviceInfoPtr>& info) {
                if (!info || !*info || (*info)->connectState != DeviceConnectState::connected) return;
                const auto bean = *model->deviceLiveData.value();
                bean->serialDevice = transport.get();
                bean->deviceInfo = *info;
                model->initDataListener();
            },
            false);
    }

    WrapDeviceInfoPtr scanOne() {
        transport->scanDevices();
        const auto list = transport->scanListStream.value().value_or(WrapDeviceInfoList{});
        return list.isEmpty() ? nullptr : list.first();
    }

    // Simulator, link, scan and handshake; the fresh engraver's reset banner has been read. Its
    // failures end only this helper: call it inside ASSERT_NO_FATAL_FAILURE, or a test whose
    // handshake timed out goes on with no engraver.
    void connectSim(sim::SimOptions options = {}) {
        ASSERT_NO_FATAL_FAILURE(startSim(options));
        makeLink();
        const WrapDeviceInfoPtr info = scanOne();
        ASSERT_TRUE(info);
        transport->connectDevice(info, QStringLiteral("手动连接"));
        ASSERT_TRUE(waitUntil([&] { return model->isConnected(); }));
        ASSERT_TRUE(waitUntil([&] { return sim->resets() == 1 && !transport->isHandshakeResetPending(); }));
    }

    QString writeFile(const QString& name, const QByteArray& bytes) {
        const QString path = dir.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }

    template <typename T>
    static bool finishes(const QFuture<T>& future, int timeoutMs = kWaitLimitMs) {
        return waitForFuture(future, timeoutMs);
    }

    QTemporaryDir dir;
    std::unique_ptr<sim::EngraverSimulator> sim;
    std::unique_ptr<SerialDevice> transport;
    std::unique_ptr<DeviceModel> model;
};

// A raster-like job: short G-code lines with the header and footer of a real job.
inline QByteArray makeJob(qsizetype bytes) {
    QByteArray job = "G90\nG21\nM03\nS0\n";
    int y = 0;
    while (job.size() < bytes) {
        job += "G1 X" + QByteArray::number(y % 400) + ".25 Y" + QByteArray::number(y / 400) + " S" +
               QByteArray::number(y % 1000) + "\n";
        ++y;
    }
    job += "M2\nM6\n";
    return job;
}

}  // namespace kx
