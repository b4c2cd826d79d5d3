// kx-bench-deps: kx_foundation
// Every subsystem logs on its hot paths: what a dropped level-2 line costs, and what one topic-log
// line costs next to a bare append of the same text to an open file.
#include <benchmark/benchmark.h>

#include <QFile>
#include <QTemporaryDir>

#include "foundation/file_log/log_ex.h"
#include "foundation/log/l.h"
#include "foundation/time/time_ex.h"
#include "foundation/util/file_folders.h"

namespace {

void BM_DroppedDebugLine(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(kx::L::d(QStringLiteral("pointer moved")));
}
BENCHMARK(BM_DroppedDebugLine);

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

}  // namespace

BENCHMARK_MAIN();
