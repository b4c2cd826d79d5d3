// kx-bench-deps: kx_device kx_engraver_sim
// Streams a 10 MB raster job to the simulated engraver reading at the real wire rate (460800 baud,
// 8N1: 46,080 bytes/s) and reports the achieved rate as a fraction of it. The link's own overhead
// (round trips per packet, pacing, status queries) is what keeps it below 1.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include "device/device_model.h"
#include "device/pty_serial_backend.h"
#include "device/serial_device.h"
#include "foundation/util/file_folders.h"
#include "test_support/wait_until.h"
#include "tools/engraver-sim/engraver_simulator.h"

namespace {

using namespace kx;

// Rows of a raster job as the pixel converter writes them: a move, then power changes along x.
QByteArray rasterJob(qsizetype bytes) {
    QByteArray job = "G90\nG21\nM03\nS0\n";
    int row = 0;
    while (job.size() < bytes) {
        job += "G0 X0 Y" + QByteArray::number(row * 0.1, 'f', 1) + "\n";
        for (int x = 0; x < 40 && job.size() < bytes; ++x) {
            job += "G1 X" + QByteArray::number(x * 0.5, 'f', 1) + " S" +
                   QByteArray::number((x * 37 + row) % 1000) + "\n";
        }
        ++row;
    }
    job += "M2\nM6\n";
    return job;
}

void BM_StreamRasterJobAtWireRate(benchmark::State& state) {
    QTemporaryDir dir;
    setFileDirectoryForTesting(dir.path());
    const QByteArray job = rasterJob(10 * 1000 * 1000);
    const QString path = dir.filePath(QStringLiteral("job.nc"));
    {
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(job);
    }
    for (auto _ : state) {
        sim::SimOptions options;
        options.bytesPerSecond = sim::EngraverSimulator::kWireRate;
        options.recordTraffic = false;
        sim::EngraverSimulator engraver(options);
        if (!engraver.start()) return state.SkipWithError("no pseudo-terminal");
        PtySerialBackend::addPort(QString::fromStdString(engraver.portPath()));
        SerialDevice transport(std::make_shared<PtySerialBackend>());
        DeviceModel model;
        model.initDeviceModel();
        transport.connectEventStream.listen([&](const auto& info) {
            if (!info || !*info || (*info)->connectState != DeviceConnectState::connected) return;
            const auto bean = *model.deviceLiveData.value();
            bean->serialDevice = &transport;
            bean->deviceInfo = *info;
            model.initDataListener();
        });
        transport.scanDevices();
        const auto list = transport.scanListStream.value().value_or(WrapDeviceInfoList{});
        if (list.isEmpty()) return state.SkipWithError("simulator not listed");
        transport.connectDevice(list.first(), QStringLiteral("手动连接"));
        if (!waitUntil([&] { return model.isConnected(); }, 5000)) return state.SkipWithError("no handshake");

        // The link logs every packet; keep those lines off the benchmark's report.
        fflush(stderr);
        const int savedErr = dup(STDERR_FILENO);
        const int devNull = open("/dev/null", O_WRONLY);
        dup2(devNull, STDERR_FILENO);
        const std::uint64_t before = engraver.bytesReceived();
        QElapsedTimer clock;
        clock.start();
        auto result = model.sendFile(path, {});
        waitForFuture(result, 600000);
        const double seconds = clock.nsecsElapsed() / 1e9;
        fflush(stderr);
        dup2(savedErr, STDERR_FILENO);
        close(devNull);
        close(savedErr);

        if (!result.isFinished() || result.result().outcome != SendFileResult::completed) {
            return state.SkipWithError("the job did not complete");
        }
        const double sent = double(engraver.bytesReceived() - before);
        state.SetIterationTime(seconds);
        state.counters["bytes_per_s"] = sent / seconds;
        state.counters["wire_fraction"] = sent / seconds / sim::EngraverSimulator::kWireRate;
        state.SetBytesProcessed(state.bytes_processed() + std::int64_t(sent));
        PtySerialBackend::removeAllPorts();
    }
}
BENCHMARK(BM_StreamRasterJobAtWireRate)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
