// kx-bench-deps: kx_device kx_engraver_sim
// Streams raster jobs to the simulated engraver on a strict wire (every byte takes its time both
// ways, no credit for idle time) and reports the achieved rate as a share of the real wire rate
// (460800 baud, 8N1: 46,080 bytes/s), once with an instant link and once with the round-trip
// latency of a USB serial adapter. The link's own overhead (a round trip per packet, status
// queries) is what keeps it below 1. The simulator sits on a socket pair, so that an instant link
// is one: a pseudo-terminal hands every write to a kernel worker thread first, and that run is
// reported beside the others for comparison. A second bench streams a 120 MB job with no wire limit and
// reports how much the peak resident memory rose and how soon the first packet left.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <fstream>

#include "bench/peer_programs.h"
#include "device/device_model.h"
#include "device/pty_serial_backend.h"
#include "device/serial_device.h"
#include "foundation/util/file_folders.h"
#include "test_support/wait_until.h"
#include "tools/engraver-sim/engraver_simulator.h"

namespace {

using namespace kx;
using kxbench::reportRatio;

// Rows of a raster job as the pixel converter writes them: a move, then power changes along x.
// Written in pieces so that the job never sits in this process's memory whole; answers the number
// of lines the engraver must acknowledge (the final line feed leaves an empty last line).
std::uint64_t writeRasterJob(const QString& path, qint64 bytes) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) throw std::runtime_error("cannot write the job file");
    QByteArray chunk = "G90\nG21\nM03\nS0\n";
    std::uint64_t lines = 4;
    qint64 written = 0;
    int row = 0;
    while (written + chunk.size() < bytes) {
        chunk += "G0 X0 Y" + QByteArray::number(row * 0.1, 'f', 1) + "\n";
        ++lines;
        for (int x = 0; x < 40; ++x) {
            chunk += "G1 X" + QByteArray::number(x * 0.5, 'f', 1) + " S" +
                     QByteArray::number((x * 37 + row) % 1000) + "\n";
            ++lines;
        }
        ++row;
        if (chunk.size() > (1 << 20)) {
            written += file.write(chunk);
            chunk.clear();
        }
    }
    chunk += "M2\nM6\n";
    lines += 3;
    written += file.write(chunk);
    if (written != file.size()) throw std::runtime_error("short write of the job file");
    return lines;
}

// Resident set now and its peak since the last reset, in bytes (Linux).
qint64 statusField(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string key;
    while (status >> key) {
        if (key == field) {
            qint64 kb = 0;
            status >> kb;
            return kb * 1024;
        }
        status.ignore(1 << 12, '\n');
    }
    return -1;
}

bool resetPeakRss() {
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
    clear.flush();
    return bool(clear);
}

// The real transport and device model connected to a simulated engraver.
struct Link {
    sim::EngraverSimulator engraver;
    SerialDevice transport{std::make_shared<PtySerialBackend>()};
    DeviceModel model;
    QString error;

    explicit Link(const sim::SimOptions& options) : engraver(options) {
        if (!engraver.start()) {
            error = options.socketLink ? "no socket pair" : "no pseudo-terminal";
            return;
        }
        const QString port = QString::fromStdString(engraver.portPath());
        if (options.socketLink) {
            PtySerialBackend::addSocketPort(port, engraver.hostSocket());
        } else {
            PtySerialBackend::addPort(port);
        }
        model.initDeviceModel();
        transport.connectEventStream.listen([this](const auto& info) {
            if (!info || !*info || (*info)->connectState != DeviceConnectState::connected) return;
            const auto bean = *model.deviceLiveData.value();
            bean->serialDevice = &transport;
            bean->deviceInfo = *info;
            model.initDataListener();
        });
        transport.scanDevices();
        const auto list = transport.scanListStream.value().value_or(WrapDeviceInfoList{});
        if (list.isEmpty()) {
            error = "simulator not listed";
            return;
        }
        transport.connectDevice(list.first(), QStringLiteral("手动连接"));
        if (!waitUntil([&] { return model.isConnected(); }, 5000)) error = "no handshake";
    }
    ~Link() { PtySerialBackend::removeAllPorts(); }
};

// The link logs every packet; keeps those lines off the benchmark's report while alive.
class QuietStderr {
public:
    QuietStderr() {
        std::fflush(stderr);
        saved_ = ::dup(STDERR_FILENO);
        const int devNull = ::open("/dev/null", O_WRONLY);
        ::dup2(devNull, STDERR_FILENO);
        ::close(devNull);
    }
    ~QuietStderr() {
        std::fflush(stderr);
        ::dup2(saved_, STDERR_FILENO);
        ::close(saved_);
    }

private:
    int saved_ = -1;
};

void BM_StreamRasterJobOnStrictWire(benchmark::State& state) {
    const double latencyMs = double(state.range(0));
    const bool pseudoTerminal = state.range(1) != 0;
    QTemporaryDir dir;
    if (!dir.isValid()) return state.SkipWithError("no private temporary folder");
    setFileDirectoryForTesting(dir.path());
    const QString path = dir.filePath(QStringLiteral("job.nc"));
    const std::uint64_t lines = writeRasterJob(path, 1000 * 1000);
    for (auto _ : state) {
        sim::SimOptions options;
        options.bytesPerSecond = sim::EngraverSimulator::kWireRate;
        options.strictWire = true;
        options.latencyMs = latencyMs;
        options.recordTraffic = false;
        options.socketLink = !pseudoTerminal;
        Link link(options);
        if (!link.error.isEmpty()) return state.SkipWithError(link.error.toStdString().c_str());

        const std::uint64_t bytesBefore = link.engraver.bytesReceived();
        const std::uint64_t linesBefore = link.engraver.jobLinesAcknowledged();
        QElapsedTimer clock;
        QFuture<SendFileResult> result;
        {
            QuietStderr quiet;
            clock.start();
            result = link.model.sendFile(path, {});
            waitForFuture(result, 600000);
        }
        const double seconds = clock.nsecsElapsed() / 1e9;
        if (!result.isFinished() || result.result().outcome != SendFileResult::completed) {
            return state.SkipWithError("the job did not complete");
        }
        if (link.engraver.jobLinesAcknowledged() - linesBefore != lines) {
            return state.SkipWithError("the engraver did not get every line of the job");
        }
        const double sent = double(link.engraver.bytesReceived() - bytesBefore);
        const double share = sent / seconds / sim::EngraverSimulator::kWireRate;
        state.SetIterationTime(seconds);
        state.counters["bytes_per_s"] = sent / seconds;
        state.counters["wire_share"] = share;
        const std::string name = "stream_wire_share_latency_" + std::to_string(int(latencyMs)) + "ms";
        if (pseudoTerminal) {
            reportRatio(name + "_pseudo_terminal", share, "none, for comparison",
                        "the same over a pseudo-terminal, whose kernel hand-off adds about 0.1 ms a round trip");
        } else {
            reportRatio(name, share, latencyMs == 0 ? ">= 0.95" : ">= 0.75");
        }
    }
}
// {latency in ms, 1 for a pseudo-terminal in place of the socket pair}
BENCHMARK(BM_StreamRasterJobOnStrictWire)
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({0, 1})
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

void BM_StreamLargeJobMemory(benchmark::State& state) {
    QTemporaryDir dir;
    if (!dir.isValid()) return state.SkipWithError("no private temporary folder");
    setFileDirectoryForTesting(dir.path());
    const QString path = dir.filePath(QStringLiteral("job.nc"));
    const std::uint64_t lines = writeRasterJob(path, 120 * 1000 * 1000);
    for (auto _ : state) {
        sim::SimOptions options;
        options.strictWire = true;
        options.recordTraffic = false;
        Link link(options);
        if (!link.error.isEmpty()) return state.SkipWithError(link.error.toStdString().c_str());

        const std::uint64_t bytesBefore = link.engraver.bytesReceived();
        const std::uint64_t linesBefore = link.engraver.jobLinesAcknowledged();
        if (!resetPeakRss()) return state.SkipWithError("cannot reset the peak resident set");
        const qint64 rssBefore = statusField("VmRSS:");
        QElapsedTimer clock;
        QFuture<SendFileResult> result;
        double firstPacketMs = 0;
        {
            QuietStderr quiet;
            clock.start();
            result = link.model.sendFile(path, {});
            waitUntil([&] { return link.engraver.bytesReceived() > bytesBefore || result.isFinished(); },
                      600000);
            firstPacketMs = clock.nsecsElapsed() / 1e6;
            waitForFuture(result, 1800000);
        }
        const double seconds = clock.nsecsElapsed() / 1e9;
        const qint64 peakRise = statusField("VmHWM:") - rssBefore;
        if (!result.isFinished() || result.result().outcome != SendFileResult::completed) {
            return state.SkipWithError("the job did not complete");
        }
        if (link.engraver.jobLinesAcknowledged() - linesBefore != lines) {
            return state.SkipWithError("the engraver did not get every line of the job");
        }
        state.SetIterationTime(seconds);
        state.counters["peak_rss_rise_mb"] = peakRise / 1e6;
        state.counters["first_packet_ms"] = firstPacketMs;
        state.counters["bytes_per_s"] = double(link.engraver.bytesReceived() - bytesBefore) / seconds;
        reportRatio("stream_120mb_peak_rss_rise_mb", peakRise / 1e6, "<= 16");
        reportRatio("stream_120mb_first_packet_ms", firstPacketMs, "as soon as possible",
                    "time from the start of the job to the engraver's first byte");
    }
}
BENCHMARK(BM_StreamLargeJobMemory)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    return kxbench::runWithRatios(argc, argv);
}
