// kx-bench-deps: kx_foundation
// Every subsystem logs on its hot paths: what a dropped level-2 line costs, and what one topic-log
// line costs next to a bare append of the same text to an open file.
#include <benchmark/benchmark.h>

#include <QFile>
#include <QTemporaryDir>
#include <iomanip>
#include <source_location>

#include "foundation/file_log/log_ex.h"
#include "foundation/log/l.h"
#include "foundation/time/time_ex.h"
#include "foundation/util/file_folders.h"

namespace {

void BM_DroppedDebugLine(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(kx::L::d(QStringLiteral("pointer moved")));
}
BENCHMARK(BM_DroppedDebugLine);

// What the dropped line would cost if it were built: the line of a printed level, without printing.
void BM_BuiltLine(benchmark::State& state) {
    const kx::LogMessage message = kx::toLogMessage(QStringLiteral("pointer moved"));
    for (auto _ : state)
        benchmark::DoNotOptimize(kx::L::buildLine(message, 2, std::source_location::current()));
}
BENCHMARK(BM_BuiltLine);

// A dropped topic-log line stays cheap too, apart from its file write.
void BM_DroppedTopicLogLine(benchmark::State& state) {
    QTemporaryDir dir;
    kx::setFileDirectoryForTesting(dir.path());
    for (auto _ : state) kx::LogEx::writeToLog(QStringLiteral("sent 64 bytes"), kx::LogEx::kBleLog, 2);
    kx::setFileDirectoryForTesting({});
}
BENCHMARK(BM_DroppedTopicLogLine);

void BM_TopicLogLine(benchmark::State& state) {
    QTemporaryDir dir;
    kx::setFileDirectoryForTesting(dir.path());
    for (auto _ : state) kx::LogEx::writeToLog(QStringLiteral("sent 64 bytes"), kx::LogEx::kBleLog);
    kx::setFileDirectoryForTesting({});
}
BENCHMARK(BM_TopicLogLine);

// The peer: the same stamped line appended to a file kept open.
void BM_BareAppendBaseline(benchmark::State& state) {
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("ble.log")));
    file.open(QIODevice::WriteOnly | QIODevice::Append);
    for (auto _ : state) {
        file.write((kx::nowTimeString() + QStringLiteral(" sent 64 bytes\n")).toUtf8());
        file.flush();
    }
}
BENCHMARK(BM_BareAppendBaseline);

// One ratio line: how many dropped lines cost as much as building one line.
class DroppedLineReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.run_name.function_name == "BM_DroppedDebugLine") dropped_ = run.GetAdjustedCPUTime();
            if (run.run_name.function_name == "BM_BuiltLine") built_ = run.GetAdjustedCPUTime();
        }
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        if (dropped_ > 0 && built_ > 0)
            GetOutputStream() << "ratio logger-built-line/dropped-line " << std::fixed << std::setprecision(2)
                              << built_ / dropped_ << " (target >= 10)  # a dropped line costs "
                              << std::setprecision(1) << dropped_ << " ns\n";
    }

private:
    double dropped_ = 0;
    double built_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    DroppedLineReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
