#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "device/device_errors.h"
#include "device/lib_serial_port_backend.h"
#include "device/tests/sim_fixture.h"

namespace kx {
namespace {

class SerialLink : public SimFixture {};

TEST_F(SerialLink, ScanListsOnlyTheEngraversUsbBridge) {
    startSim();
    sim::EngraverSimulator other;
    ASSERT_TRUE(other.start());
    PtySerialBackend::addPort(QString::fromStdString(other.portPath()), 0x0403, 0x6001);
    makeLink();
    transport->scanDevices();
    EXPECT_EQ(transport->scanningStream.value(), true);
    const auto list = transport->scanListStream.value().value_or(WrapDeviceInfoList{});
    ASSERT_EQ(list.size(), 1);
    EXPECT_EQ(list[0]->deviceId, QString::fromStdString(sim->portPath()));
    EXPECT_EQ(list[0]->deviceType, DeviceConnectType::serial);
    EXPECT_EQ(list[0]->connectState, DeviceConnectState::disconnect);
    EXPECT_EQ(transport->getDeviceInfoList().size(), 1);
    // The scan ends by itself; only then may a new one start.
    EXPECT_TRUE(waitUntil([&] { return transport->scanningStream.value() == false; }));
}

TEST_F(SerialLink, ScanWithoutEngraverListsNothing) {
    makeLink();
    transport->scanDevices();
    EXPECT_TRUE(transport->scanListStream.value().value_or(WrapDeviceInfoList{}).isEmpty());
}

TEST_F(SerialLink, WatcherDisconnectsAPulledEngraverAndKeepsListingIt) {
    ASSERT_NO_FATAL_FAILURE(connectSim());
    const WrapDeviceInfoPtr info = model->deviceInfo();
    ASSERT_TRUE(waitUntil([&] { return transport->scanningStream.value() == false; }));
    sim->unplug();
    ASSERT_TRUE(waitUntil([&] { return info->connectState == DeviceConnectState::disconnect; }));
    EXPECT_FALSE(transport->isDeviceConnected(info->deviceId));
    EXPECT_FALSE(TqHelper::currentSerialPort);
    // The connect screen keeps showing it, with a connect button.
    const auto connected = transport->connectedStream.value().value_or(WrapDeviceInfoList{});
    ASSERT_EQ(connected.size(), 1);
    EXPECT_EQ(connected[0]->connectState, DeviceConnectState::disconnect);
    // No ports left: the scan list keeps its last entries.
    EXPECT_EQ(transport->scanListStream.value().value_or(WrapDeviceInfoList{}).size(), 1);
    EXPECT_THROW(transport->writeData(info, "@\n"), DeviceNotConnectedException);
}

TEST_F(SerialLink, HandshakeReplySplitOverTwoChunksConnectsAndKeepsTheName) {
    startSim();
    sim->setFault(sim::Fault::splitReply);
    makeLink();
    const WrapDeviceInfoPtr info = scanOne();
    ASSERT_TRUE(info);
    transport->connectDevice(info, QStringLiteral("手动连接"));
    ASSERT_TRUE(waitUntil([&] { return model->isConnected(); }));
    // The name selects the engraver's frame commands: both halves of the answer must reach the
    // status listener installed on connection.
    EXPECT_EQ(TqHelper::deviceName, QStringLiteral("LaserM16-KX0001"));
    EXPECT_EQ(model->nickName(), QStringLiteral("LaserM16-KX0001"));
}

TEST_F(SerialLink, RefusesRecordsThatAreNotSerialPorts) {
    makeLink();
    auto info = std::make_shared<WrapDeviceInfo>();
    info->deviceId = QStringLiteral("AA:BB");
    info->deviceType = DeviceConnectType::blueBle;
    EXPECT_THROW(transport->connectDevice(info, QStringLiteral("手动连接")), RInvalidException);
    EXPECT_TRUE(transport->pendingStream.value().value_or(WrapDeviceInfoList{}).isEmpty());
    EXPECT_THROW(transport->writeData(nullptr, "@\n"), NoSupport);
}

TEST(LibSerialPort, ListsPortsAndRefusesAMissingOne) {
    LibSerialPortBackend backend;
    const QStringList names = backend.listPortNames();
    for (const QString& name : names) EXPECT_FALSE(name.isEmpty());
    QString error;
    EXPECT_EQ(backend.open(QStringLiteral("/dev/ttyKX-missing"), &error), nullptr);
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(backend.portInfo(QStringLiteral("/dev/ttyKX-missing")));

    // A machine without the engraver's bridge scans to an empty list.
    SerialDevice device;
    device.scanDevices();
    for (const auto& info : device.scanListStream.value().value_or(WrapDeviceInfoList{})) {
        EXPECT_EQ(info->scanData.vendorId, SerialDevice::kVendorId);
        EXPECT_EQ(info->scanData.productId, SerialDevice::kProductId);
    }
}

// Bytes armed on a connection go out from its reader the moment the awaited "ok" lines have come,
// and in any doubt not at all; never after something the owner wrote later (a packet after a reset
// would run on). The far end of a socket pair plays the engraver, answering in the chunks given.
TEST(ArmedWrite, LeavesOnlyOnExactlyTheAwaitedAnswers) {
    struct Case {
        const char* name;
        QList<QByteArray> chunks;
        bool ownerWritesFirst;
        bool sent;
    };
    const QList<Case> cases = {
        {"both answers", {"ok\nok\n"}, false, true},
        {"answers over two chunks, one with CR LF", {"ok\n", "ok\r\n"}, false, true},
        {"an answer short", {"ok\n"}, false, false},
        {"a refusal among them", {"ok\nerror:20\n"}, false, false},
        {"one answer too many", {"ok\nok\nok\n"}, false, false},
        {"a line begun after them", {"ok\nok\no"}, false, false},
        {"an answer of another kind", {"ok\n<Idle,T:35>\nok\n"}, false, false},
        {"the owner wrote in between", {"ok\nok\n"}, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int ends[2];
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
        const QString name = QStringLiteral("armed-write-test");
        PtySerialBackend::addSocketPort(name, ends[1]);
        QString error;
        std::unique_ptr<SerialConnection> link = PtySerialBackend().open(name, &error);
        ASSERT_TRUE(link) << error.toStdString();
        QByteArray heard;
        QObject::connect(link.get(), &SerialConnection::dataReceived,
                         [&](const QByteArray& b) { heard += b; });
        std::optional<QString> report;
        link->armWrite("NEXT\n", 2, [&](const QString& e) { report = e; });
        if (c.ownerWritesFirst) link->write("R\n");
        for (const QByteArray& chunk : c.chunks) {
            ASSERT_EQ(::write(ends[0], chunk.constData(), size_t(chunk.size())), chunk.size());
            const QByteArray until = heard + chunk;
            ASSERT_TRUE(waitUntil([&] { return heard == until; }));
        }
        // A marker: whatever the reader sent went out before it.
        link->write("X\n");
        QByteArray written;
        while (!written.endsWith("X\n")) {
            pollfd p{ends[0], POLLIN, 0};
            ASSERT_EQ(::poll(&p, 1, 5000), 1);
            char buffer[64];
            const ssize_t n = ::read(ends[0], buffer, sizeof buffer);
            ASSERT_GT(n, 0);
            written.append(buffer, n);
        }
        EXPECT_EQ(written, QByteArray(c.ownerWritesFirst ? "R\n" : "") + (c.sent ? "NEXT\n" : "") + "X\n");
        if (c.sent) {
            EXPECT_TRUE(waitUntil([&] { return report.has_value(); }));
        }
        EXPECT_EQ(report, c.sent ? std::optional<QString>(QString()) : std::nullopt);
        EXPECT_EQ(link->withdrawArmedWrite(), c.sent);
        link.reset();
        PtySerialBackend::removePort(name);
        ::close(ends[0]);
        ::close(ends[1]);
    }
}

}  // namespace
}  // namespace kx
