#include <QDir>
#include <QElapsedTimer>
#include <QSignalSpy>

#include "device/device_errors.h"
#include "device/tests/sim_fixture.h"
#include "device/tests/tq_status_fixture.h"
#include "foundation/util/file_ex.h"
#include "foundation/util/file_folders.h"

namespace kx {
namespace {

using S = DeviceState;

// Waits for a state that later events may briefly leave again (a stale status report arriving
// after a reset), until it holds at the end of a round of events.
template <typename Predicate>
bool settles(Predicate predicate, int timeoutMs = kWaitLimitMs) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < timeoutMs) {
        if (waitUntil(predicate, int(timeoutMs - clock.elapsed()))) return true;
    }
    return false;
}

class DeviceLink : public SimFixture {};

std::string traffic(const sim::EngraverSimulator& s) {
    return s.traffic();
}

TEST_F(DeviceLink, HandshakeConnectsAndAFreshEngraverIsNotShownAsReset) {
    ASSERT_NO_FATAL_FAILURE(connectSim());
    const auto lines = sim->lines();
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0], "##");
    EXPECT_EQ(lines[1], "#N");
    // The reset after the handshake is our own: its banner is no unexpected restart.
    EXPECT_EQ(traffic(*sim).back(), '\x18');
    EXPECT_EQ(TqHelper::deviceState, S::DEVICE_STATE_IDLE);
    EXPECT_EQ(TqHelper::currentSerialPort, QString::fromStdString(sim->portPath()));
    // The name comes from the greeting reply, replayed to the listener installed on connection.
    EXPECT_EQ(TqHelper::deviceName, QStringLiteral("LaserM16-KX0001"));
    EXPECT_EQ(model->nickName(), QStringLiteral("LaserM16-KX0001"));
    EXPECT_TRUE(transport->isDeviceConnected(model->deviceInfo()->deviceId));
}

TEST_F(DeviceLink, SilentEngraverFailsTheHandshakeAndTellsTheCaller) {
    sim::SimOptions options;
    options.answerGreeting = false;
    startSim(options);
    makeLink();
    const WrapDeviceInfoPtr info = scanOne();
    ASSERT_TRUE(info);
    QFuture<ConnectOutcome> outcome = transport->connectDevice(info, QStringLiteral("手动连接"));
    EXPECT_EQ(info->connectState, DeviceConnectState::connecting);
    EXPECT_TRUE(transport->isDeviceConnecting(info->deviceId));
    ASSERT_TRUE(finishes(outcome));
    EXPECT_EQ(outcome.result(), ConnectOutcome::failed);
    EXPECT_EQ(info->connectState, DeviceConnectState::disconnect);
    EXPECT_FALSE(transport->isDeviceConnecting(info->deviceId));
    EXPECT_FALSE(model->isConnected());
    EXPECT_EQ(sim->greetings(), 1);
    // Connecting again goes through the whole handshake once more.
    transport->connectDevice(info, QStringLiteral("手动连接"));
    EXPECT_TRUE(waitUntil([&] { return sim->greetings() == 2; }));
}

TEST_F(DeviceLink, ConnectingAConnectedDeviceDoesNothing) {
    ASSERT_NO_FATAL_FAILURE(connectSim());
    const QFuture<ConnectOutcome> outcome =
        transport->connectDevice(model->deviceInfo(), QStringLiteral("手动连接"));
    ASSERT_TRUE(outcome.isFinished());
    EXPECT_EQ(outcome.result(), ConnectOutcome::ignored);
    spin(100);
    EXPECT_EQ(sim->greetings(), 1);
    EXPECT_TRUE(model->isConnected());
}

TEST_F(DeviceLink, CommandsReachTheEngraverAsTheirBytes) {
    ASSERT_NO_FATAL_FAILURE(connectSim());
    const std::size_t before = traffic(*sim).size();
    auto preview = model->sendCommand(CommandType::ACTION_ENGRAVE_PREVIEW, {50, 10, 20, 30, 40});
    ASSERT_TRUE(finishes(preview));
    auto lift = model->sendCommand(CommandType::ACTION_CONTROL_LIFT, {4});
    ASSERT_TRUE(finishes(lift));
    ASSERT_TRUE(waitUntil([&] { return sim->state() == "Preview"; }));
    const std::string expected = "M10001 S[$6*10/100] F72000 X10 Y20 W30 H40\nM10015\n";
    ASSERT_TRUE(waitUntil([&] { return traffic(*sim).size() >= before + expected.size(); }));
    EXPECT_EQ(traffic(*sim).substr(before), expected);

    auto tooFew = model->sendCommand(CommandType::ACTION_ENGRAVE_PREVIEW, {50});
    ASSERT_TRUE(finishes(tooFew));
    EXPECT_THROW(tooFew.waitForFinished(), RException);
    auto unknown = model->sendCommand(static_cast<CommandType>(14));
    EXPECT_THROW(unknown.waitForFinished(), NoSupport);
}

TEST_F(DeviceLink, StatusAndFirmwareReportsFillTheSharedStatus) {
    ASSERT_NO_FATAL_FAILURE(connectSim());
    QSignalSpy changes(&TqHelper::notifier(), &TqHelperNotifier::statusChanged);
    ASSERT_TRUE(finishes(model->sendCommand(CommandType::QUERY_DEVICE_INFO)));
    ASSERT_TRUE(finishes(model->sendCommand(CommandType::QUERY_FLASH_DATA)));
    ASSERT_TRUE(waitUntil([&] { return TqHelper::firmwareVersion.has_value() && TqHelper::temperature; }));
    EXPECT_EQ(TqHelper::temperature, 35);
    EXPECT_EQ(TqHelper::macAddress, QStringLiteral("A0:B1:C2:D3:E4:F5"));
    EXPECT_EQ(TqHelper::deviceFree, DeviceFree::DEVICE_FREE_FREE);
    EXPECT_EQ(TqHelper::rs485, false);
    EXPECT_EQ(TqHelper::firmwareVersion, QStringLiteral("1.2.3"));
    EXPECT_EQ(TqHelper::audioHint, true);
    // Screens observe the status instead of polling it; a write that changes nothing is no news.
    EXPECT_GE(changes.count(), 2);
    changes.clear();
    test::TqStatusFixture::set(TqHelper::temperature, 35);
    EXPECT_EQ(changes.count(), 0);
    test::TqStatusFixture::set(TqHelper::temperature, 36);
    EXPECT_EQ(changes.count(), 1);
}

TEST_F(DeviceLink, OnlyAnUnaskedResetBannerCountsAsARestart) {
    ASSERT_NO_FATAL_FAILURE(connectSim());
    ASSERT_TRUE(finishes(model->sendCommand(CommandType::ACTION_ENGRAVE_RESET)));
    ASSERT_TRUE(waitUntil([&] { return sim->resets() == 2 && !model->isResetExpected; }));
    EXPECT_EQ(TqHelper::deviceState, S::DEVICE_STATE_IDLE);
    // The engraver restarting on its own (here: reset behind the model's back).
    transport->writeData(model->deviceInfo(), QByteArray(1, char(0x18)));
    EXPECT_TRUE(waitUntil([&] { return TqHelper::deviceState == S::DEVICE_STATE_RESET; }));
}

TEST_F(DeviceLink, NothingHappensWithoutAConnectedEngraver) {
    startSim();
    makeLink();
    auto future = model->sendCommand(CommandType::ACTION_ENGRAVE_RESET);
    EXPECT_TRUE(future.isFinished());
    EXPECT_FALSE(model->isResetExpected);
    EXPECT_EQ(TqHelper::deviceState, S::DEVICE_STATE_IDLE);
    model->sendCommand(CommandType::ACTION_ENGRAVE_HOLD);
    EXPECT_FALSE(model->isPaused);
    EXPECT_THROW(model->upgradeFirmware(writeFile("fw.bin", "x"), {}).waitForFinished(),
                 DeviceNotConnectedException);
}

TEST_F(DeviceLink, VibrateHoldResetsTheEngraverShortlyAfter) {
    ASSERT_NO_FATAL_FAILURE(connectSim());
    // The hold lasts only until the model's reset a moment later, which on a busy machine can come
    // within the same round of events: every state the link reports is kept, not polled for.
    bool held = false;
    QObject watch;
    QObject::connect(&TqHelper::notifier(), &TqHelperNotifier::deviceStateChanged, &watch, [&] {
        if (TqHelper::deviceState == S::DEVICE_STATE_VIBRATE_HOLD) held = true;
    });
    sim->setFault(sim::Fault::vibrateHold);
    ASSERT_TRUE(finishes(model->sendCommand(CommandType::QUERY_DEVICE_INFO)));
    ASSERT_TRUE(waitUntil([&] { return held; }));
    // A status report sent before the reset may still arrive after its banner and say "hold" once
    // more; what matters is that the engraver is reset and settles idle.
    sim->setFault(sim::Fault::none);
    EXPECT_TRUE(settles([&] {
        return sim->resets() >= 2 && !model->isResetExpected && TqHelper::deviceState == S::DEVICE_STATE_IDLE;
    }));
}

// Job streaming.

class JobStream : public SimFixture {
protected:
    struct Run {
        QFuture<SendFileResult> future;
        std::shared_ptr<QList<double>> calls = std::make_shared<QList<double>>();
    };

    Run send(const QByteArray& job) {
        Run run;
        auto calls = run.calls;
        run.future = model->sendFile(writeFile("job.nc", job), [calls](double v) { calls->append(v); });
        return run;
    }

    // A job that has not ended by the limit fails the test; asking its future for the result would
    // block the event loop the stream needs, and so wait for ever.
    SendFileResult resultOf(const Run& run, int timeoutMs = kWaitLimitMs) {
        if (!finishes(run.future, timeoutMs)) {
            ADD_FAILURE() << "the job did not end within " << timeoutMs << " ms";
            return {SendFileResult::failed, QStringLiteral("the job did not end")};
        }
        return run.future.result();
    }

    // Streams a job to the simulator and compares what it received, status queries aside.
    void expectEveryLineInOrder(const sim::SimOptions& options);

    void waitForProgress(int percent) {
        ASSERT_TRUE(waitUntil([&] { return TqHelper::sendProgress >= percent; }));
    }
};

TEST_F(JobStream, StreamsAMultiMegabyteJobToCompletion) {
    ASSERT_NO_FATAL_FAILURE(connectSim());
    const QByteArray job = makeJob(2 * 1024 * 1024);
    const std::size_t before = traffic(*sim).size();
    QList<int> progress;
    QTimer sampler;
    QObject::connect(&sampler, &QTimer::timeout, [&] { progress << TqHelper::sendProgress; });
    sampler.start(5);
    Run run = send(job);
    // Sending has begun: the callback hears 1.0 before the first packet.
    EXPECT_EQ(*run.calls, QList<double>{1.0});
    EXPECT_TRUE(model->isSending);
    // Thousands of round trips through the terminal: 12 s alone under ASan, over a minute beside
    // a full ctest -j 16 on a busy machine.
    const SendFileResult result = resultOf(run, 5 * kWaitLimitMs);
    EXPECT_EQ(result.outcome, SendFileResult::completed) << result.error.toStdString();
    EXPECT_EQ(TqHelper::sendProgress, 100);
    EXPECT_FALSE(model->isSending);
    EXPECT_FALSE(model->progressCallback);
    // Every line arrived in order, the final empty one included; status queries went in between.
    std::string received = traffic(*sim).substr(before);
    std::string withoutQueries;
    for (std::size_t pos = 0; pos < received.size();) {
        const std::size_t end = received.find('\n', pos);
        const std::string line = received.substr(pos, end - pos + 1);
        if (line != "@\n") withoutQueries += line;
        pos = end + 1;
    }
    EXPECT_EQ(withoutQueries, job.toStdString() + "\n");
    EXPECT_EQ(sim->jobLinesAcknowledged(), std::uint64_t(job.count('\n') + 1));
    ASSERT_FALSE(progress.isEmpty());
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    EXPECT_GT(std::count_if(progress.begin(), progress.end(), [](int p) { return p > 0 && p < 100; }), 3);
}

TEST_F(JobStream, HoldKeepsPacketsBackUntilContinue) {
    sim::SimOptions options;
    options.bytesPerSecond = 200000;
    ASSERT_NO_FATAL_FAILURE(connectSim(options));
    Run run = send(makeJob(100 * 1024));
    waitForProgress(10);
    ASSERT_TRUE(finishes(model->sendCommand(CommandType::ACTION_ENGRAVE_HOLD)));
    EXPECT_TRUE(waitUntil([&] { return sim->state() == "User hold"; }));
    spin(50);
    const auto heldAt = sim->bytesReceived();
    const int progressAt = TqHelper::sendProgress;
    spin(200);
    EXPECT_EQ(sim->bytesReceived(), heldAt);
    EXPECT_EQ(TqHelper::sendProgress, progressAt);
    EXPECT_FALSE(run.future.isFinished());
    ASSERT_TRUE(finishes(model->sendCommand(CommandType::ACTION_ENGRAVE_CONTINUE)));
    EXPECT_EQ(resultOf(run).outcome, SendFileResult::completed);
}

TEST_F(JobStream, HoldDuringAStatusQueryKeepsTheNextPacketBack) {
    // A status query after every packet, left unanswered, so the stream waits on each one.
    DeviceTimings::current().statusQueryIntervalMs = 0;
    DeviceTimings::current().statusAnswerWaitMs = 1000;
    DeviceTimings::current().jobSilenceTimeoutMs = 60000;
    ASSERT_NO_FATAL_FAILURE(connectSim());
    sim->setFault(sim::Fault::noStatus);
    Run run = send(makeJob(4 * 1024));
    auto queried = [&] {
        const auto lines = sim->lines();
        return std::find(lines.begin(), lines.end(), "@") != lines.end();
    };
    ASSERT_TRUE(waitUntil(queried));
    ASSERT_TRUE(finishes(model->sendCommand(CommandType::ACTION_ENGRAVE_HOLD)));
    ASSERT_TRUE(waitUntil([&] { return sim->state() == "User hold"; }));
    const auto heldAt = sim->bytesReceived();
    spin(DeviceTimings::current().statusAnswerWaitMs + 300);
    EXPECT_EQ(sim->bytesReceived(), heldAt);
    EXPECT_FALSE(run.future.isFinished());
    sim->setFault(sim::Fault::none);
    ASSERT_TRUE(finishes(model->sendCommand(CommandType::ACTION_ENGRAVE_CONTINUE)));
    EXPECT_EQ(resultOf(run).outcome, SendFileResult::completed);
}

TEST_F(JobStream, StopAndResetEndTheStreamWithoutClaimingItDone) {
    for (const CommandType command :
         {CommandType::ACTION_STOP_SEND_FILE, CommandType::ACTION_ENGRAVE_RESET}) {
        SCOPED_TRACE(toString(command).toStdString());
        sim::SimOptions options;
        options.bytesPerSecond = 200000;
        ASSERT_NO_FATAL_FAILURE(connectSim(options));
        Run run = send(makeJob(200 * 1024));
        waitForProgress(5);
        model->sendCommand(command);
        const SendFileResult result = resultOf(run);
        EXPECT_EQ(result.outcome, SendFileResult::stopped);
        EXPECT_LT(TqHelper::sendProgress, 100);
        EXPECT_FALSE(model->isSending);
        EXPECT_FALSE(model->progressCallback);
        if (command == CommandType::ACTION_ENGRAVE_RESET) {
            // A status report sent before the reset may still arrive after its banner and say
            // "run" once more; what matters is that the engraver is reset and settles idle.
            EXPECT_TRUE(settles([&] {
                return sim->resets() == 2 && !model->isResetExpected &&
                       TqHelper::deviceState == S::DEVICE_STATE_IDLE;
            }));
        }
        // Nothing more goes out once the stream has ended.
        spin(30);
        const auto after = sim->bytesReceived();
        spin(100);
        EXPECT_EQ(sim->bytesReceived(), after);
        TearDown();
        SetUp();
    }
}

TEST_F(JobStream, AStrictWireWithLatencyCarriesEveryLineInOrder) {
    sim::SimOptions options;
    options.bytesPerSecond = 200000;
    options.strictWire = true;
    options.latencyMs = 1;
    expectEveryLineInOrder(options);
}

// As the stream bench links the simulator: packets leave from the link's reader as soon as the
// answers are in, and none may be lost, doubled or reordered.
TEST_F(JobStream, AStrictWireOnASocketPairCarriesEveryLineInOrder) {
    sim::SimOptions options;
    options.bytesPerSecond = 200000;
    options.strictWire = true;
    options.socketLink = true;
    expectEveryLineInOrder(options);
}

void JobStream::expectEveryLineInOrder(const sim::SimOptions& options) {
    ASSERT_NO_FATAL_FAILURE(connectSim(options));
    const QByteArray job = makeJob(100 * 1024);
    const std::size_t before = traffic(*sim).size();
    const std::uint64_t answeredBefore = sim->jobLinesAcknowledged();
    Run run = send(job);
    // Thousands of round trips through the terminal: 12 s alone under ASan, over a minute beside
    // a full ctest -j 16 on a busy machine.
    const SendFileResult result = resultOf(run, 5 * kWaitLimitMs);
    EXPECT_EQ(result.outcome, SendFileResult::completed) << result.error.toStdString();
    EXPECT_EQ(sim->jobLinesAcknowledged() - answeredBefore, std::uint64_t(job.count('\n') + 1));
    std::string received = traffic(*sim).substr(before);
    std::string withoutQueries;
    for (std::size_t pos = 0; pos < received.size();) {
        const std::size_t end = received.find('\n', pos);
        const std::string line = received.substr(pos, end - pos + 1);
        if (line != "@\n") withoutQueries += line;
        pos = end + 1;
    }
    EXPECT_EQ(withoutQueries, job.toStdString() + "\n");
}

TEST_F(JobStream, NoisyRepliesStillCarryTheirAcknowledgements) {
    for (const bool strict : {false, true})
        for (const sim::Fault fault : {sim::Fault::garbageByte, sim::Fault::splitReply}) {
            SCOPED_TRACE(::testing::Message() << int(fault) << (strict ? " strict wire" : ""));
            sim::SimOptions options;
            options.strictWire = strict;
            options.latencyMs = strict ? 1 : 0;
            ASSERT_NO_FATAL_FAILURE(connectSim(options));
            sim->setFault(fault);
            Run run = send(makeJob(5 * 1024));
            const SendFileResult result = resultOf(run);
            EXPECT_EQ(result.outcome, SendFileResult::completed) << result.error.toStdString();
            EXPECT_EQ(TqHelper::sendProgress, 100);
            TearDown();
            SetUp();
        }
}

// An engraver that puts a 64 KB line in front of each reply: from the greeting on, every buffer
// keeps only the start of such a line, says so once in "ble.log", and still reads the reply after it.
TEST_F(JobStream, OverlongLinesAreCutShortAndTheRepliesAfterThemStillCount) {
    constexpr qsizetype limit = ReplyGatherer::kLineLimit;
    const QString bleLog = QDir(fileFolder(QStringLiteral("log"))).filePath(QStringLiteral("ble.log"));
    QFile::remove(bleLog);
    auto logged = [&](const char* buffer) {
        return int(FileEx::readStringSync(bleLog).value_or(QString()).count(
            QString::fromLatin1(buffer) + QStringLiteral(" line longer than")));
    };
    startSim();
    sim->setFault(sim::Fault::overlongLine);
    makeLink();
    // The greeting's answer is published whole; after it, the reader's chunks.
    qsizetype largestPublished = 0;
    qsizetype largestPending = 0;
    transport->deviceDataStream.listen([&](const std::optional<QByteArray>& chunk) {
        if (chunk) largestPublished = std::max(largestPublished, chunk->size());
        largestPending = std::max(largestPending, model->receiveBuffer.pending().size());
    });
    const WrapDeviceInfoPtr info = scanOne();
    ASSERT_TRUE(info);
    transport->connectDevice(info, QStringLiteral("手动连接"));
    ASSERT_TRUE(waitUntil([&] { return model->isConnected(); }));
    EXPECT_EQ(TqHelper::deviceName, QStringLiteral("LaserM16-KX0001"));

    Run run = send(makeJob(5 * 1024));
    const SendFileResult result = resultOf(run);
    EXPECT_EQ(result.outcome, SendFileResult::completed) << result.error.toStdString();

    // A plain answer last: every overlong line before it has been read.
    sim->setFault(sim::Fault::none);
    model->sendCommand(CommandType::QUERY_FLASH_DATA);
    ASSERT_TRUE(waitUntil([&] { return TqHelper::firmwareVersion == QStringLiteral("1.2.3"); }));
    EXPECT_LE(largestPublished, 3 * limit);
    EXPECT_LE(largestPending, 2 * limit);
    // The greeting's line was the link's to cut; every later one the status reader's.
    EXPECT_EQ(logged("greeting or upgrade answer"), 1);
    EXPECT_EQ(logged("reply"), sim->overlongLines() - 1);
    EXPECT_GT(sim->overlongLines(), 10);

    // The firmware upgrade's answers go through the link's buffer. An overlong line there may be
    // taken for a refusal, so only that the upgrade ends and the line was cut is certain.
    sim->setFault(sim::Fault::overlongLine);
    auto upgrade = model->upgradeFirmware(writeFile("fw.bin", QByteArray(9000, 'f')), {});
    ASSERT_TRUE(finishes(upgrade));
    EXPECT_GE(logged("greeting or upgrade answer"), 2);
}

TEST_F(JobStream, AnEngraverThatStopsAnsweringOrRefusesFailsTheJobAndIsStopped) {
    struct Case {
        const char* name;
        sim::Fault fault;
        const char* error;
    };
    const Case cases[] = {
        {"silence", sim::Fault::silence, "not answered"},
        {"error replies", sim::Fault::errorReply, "refused"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(connectSim());
        Run run = send(makeJob(50 * 1024));
        waitForProgress(2);
        sim->setFault(c.fault);
        const SendFileResult result = resultOf(run);
        EXPECT_EQ(result.outcome, SendFileResult::failed);
        EXPECT_TRUE(result.error.contains(QLatin1String(c.error))) << result.error.toStdString();
        EXPECT_LT(TqHelper::sendProgress, 100);
        EXPECT_FALSE(model->isSending);
        // The engraver is reset so it does not go on with half a job, and shows as reset.
        EXPECT_TRUE(waitUntil([&] { return sim->resets() == 2; }));
        EXPECT_EQ(TqHelper::deviceState, S::DEVICE_STATE_RESET);
        TearDown();
        SetUp();
    }
}

TEST_F(JobStream, ShakenEngraverEndsTheJobAsFailedAndIsReset) {
    DeviceTimings::current().statusQueryIntervalMs = 20;
    sim::SimOptions options;
    options.bytesPerSecond = 200000;
    ASSERT_NO_FATAL_FAILURE(connectSim(options));
    Run run = send(makeJob(200 * 1024));
    waitForProgress(5);
    sim->setFault(sim::Fault::vibrateHold);
    const SendFileResult result = resultOf(run);
    EXPECT_EQ(result.outcome, SendFileResult::failed);
    EXPECT_TRUE(result.error.contains(QLatin1String("shaken"))) << result.error.toStdString();
    // A status report sent before the reset may still arrive after its banner and say "hold" once
    // more; what matters is that the engraver is reset and settles idle.
    sim->setFault(sim::Fault::none);
    EXPECT_TRUE(settles([&] {
        return sim->resets() >= 2 && !model->isResetExpected && TqHelper::deviceState == S::DEVICE_STATE_IDLE;
    }));
}

TEST_F(JobStream, EngraverRestartingMidJobFailsIt) {
    sim::SimOptions options;
    options.bytesPerSecond = 200000;
    ASSERT_NO_FATAL_FAILURE(connectSim(options));
    Run run = send(makeJob(200 * 1024));
    waitForProgress(5);
    transport->writeData(model->deviceInfo(), QByteArray(1, char(0x18)));
    const SendFileResult result = resultOf(run);
    EXPECT_EQ(result.outcome, SendFileResult::failed);
    EXPECT_TRUE(result.error.contains(QLatin1String("restarted")));
    EXPECT_EQ(TqHelper::deviceState, S::DEVICE_STATE_RESET);
}

TEST_F(JobStream, UnpluggingMidJobFailsItWhenTheReaderSeesTheHangUp) {
    // Neither the port watcher nor the silence limit may be the one that notices.
    DeviceTimings::current().portWatchMs = 3600 * 1000;
    DeviceTimings::current().jobSilenceTimeoutMs = 3600 * 1000;
    sim::SimOptions options;
    options.bytesPerSecond = 200000;
    ASSERT_NO_FATAL_FAILURE(connectSim(options));
    spin(DeviceTimings::current().scanDurationMs + 20);
    Run run = send(makeJob(500 * 1024));
    waitForProgress(5);
    sim->unplug();
    const SendFileResult result = resultOf(run);
    EXPECT_EQ(result.outcome, SendFileResult::failed);
    // Whichever comes first: the failed write or the reader's hang-up.
    EXPECT_TRUE(result.error.contains(QLatin1String("disconnected")) ||
                result.error.contains(QLatin1String("write")))
        << result.error.toStdString();
    EXPECT_FALSE(model->isSending);
    EXPECT_TRUE(waitUntil([&] { return !model->isConnected(); }));
    EXPECT_FALSE(TqHelper::currentSerialPort);
    EXPECT_FALSE(transport->isDeviceConnected(model->deviceInfo()->deviceId));
    // The connect screen keeps listing it, with a connect button.
    const auto connected = transport->connectedStream.value().value_or(WrapDeviceInfoList{});
    ASSERT_EQ(connected.size(), 1);
    EXPECT_EQ(connected[0]->connectState, DeviceConnectState::disconnect);
}

TEST_F(JobStream, TimeOnHoldIsNotSilence) {
    sim::SimOptions options;
    options.bytesPerSecond = 200000;
    ASSERT_NO_FATAL_FAILURE(connectSim(options));
    Run run = send(makeJob(100 * 1024));
    waitForProgress(10);
    ASSERT_TRUE(finishes(model->sendCommand(CommandType::ACTION_ENGRAVE_HOLD)));
    // Longer than the silence limit: the hold neither ends the job nor stretches the limit.
    const int holdMs = DeviceTimings::current().jobSilenceTimeoutMs + 500;
    spin(holdMs);
    const int heldAt = TqHelper::sendProgress;
    ASSERT_TRUE(finishes(model->sendCommand(CommandType::ACTION_ENGRAVE_CONTINUE)));
    waitForProgress(heldAt + 5);
    EXPECT_LT(model->jobSilenceLimitMs(), 4 * holdMs);
    EXPECT_EQ(resultOf(run).outcome, SendFileResult::completed);
}

TEST_F(JobStream, AnExtraOkDoesNotCountForALineStillUnanswered) {
    // A status query after every packet, each answered with an "ok" too, up to the last packet;
    // none after it, whose wait for the answer would give the last line time to be answered anyway.
    DeviceTimings::current().statusQueryIntervalMs = 0;
    // The query's own "ok" may reach us a little after its report when the machine is busy.
    DeviceTimings::current().statusQueryPauseMs = 100;
    QObject context;
    QObject::connect(&TqHelper::notifier(), &TqHelperNotifier::statusChanged, &context, [] {
        if (TqHelper::sendProgress >= 100) DeviceTimings::current().statusQueryIntervalMs = 3600 * 1000;
    });
    sim::SimOptions options;
    options.bytesPerSecond = 20000;
    ASSERT_NO_FATAL_FAILURE(connectSim(options));
    sim->setFault(sim::Fault::extraOk);
    // The last line is long, so the engraver takes a while to answer it.
    QByteArray job = makeJob(4 * 1024) + "G1 X1 Y1";
    while (job.size() - job.lastIndexOf('\n') < 190) job += " X1 Y1";
    Run run = send(job);
    std::uint64_t answeredWhenDone = 0;
    run.future.then(&context, [&](const SendFileResult&) { answeredWhenDone = sim->jobLinesAcknowledged(); });
    const SendFileResult result = resultOf(run);
    EXPECT_EQ(result.outcome, SendFileResult::completed) << result.error.toStdString();
    ASSERT_TRUE(waitUntil([&] { return answeredWhenDone > 0; }));
    // Done means every line was answered.
    EXPECT_EQ(answeredWhenDone, std::uint64_t(job.count('\n') + 1));
}

TEST_F(JobStream, RefusesJobsThatCannotBeSentBeforeSendingAnything) {
    ASSERT_NO_FATAL_FAILURE(connectSim());
    const auto before = sim->bytesReceived();
    const QByteArray tooLong = "G90\n" + QByteArray(250, 'X') + "\nM2\n";
    int calls = 0;
    auto refused = model->sendFile(writeFile("long.nc", tooLong), [&](double) { ++calls; });
    EXPECT_THROW(refused.waitForFinished(), RException);
    // The job is read in pieces as it goes, yet a long line at its very end still stops it first.
    const QByteArray longAtEnd = makeJob(4 * 1024 * 1024) + "\n" + QByteArray(250, 'X');
    auto refusedLate = model->sendFile(writeFile("long-end.nc", longAtEnd), [&](double) { ++calls; });
    EXPECT_THROW(refusedLate.waitForFinished(), RException);
    auto missing = model->sendFile(dir.filePath("missing.nc"), [&](double) { ++calls; });
    EXPECT_THROW(missing.waitForFinished(), RException);
    EXPECT_EQ(calls, 0);
    EXPECT_FALSE(model->isSending);
    spin(50);
    EXPECT_EQ(sim->bytesReceived(), before);

    Run run = send(makeJob(50 * 1024));
    auto second = model->sendFile(writeFile("second.nc", "G90\n"), {});
    EXPECT_THROW(second.waitForFinished(), RException);
    EXPECT_EQ(resultOf(run).outcome, SendFileResult::completed);
}

TEST_F(JobStream, QueryDuringAJobWritesNothingAndShowsEngraving) {
    sim::SimOptions options;
    options.bytesPerSecond = 200000;
    ASSERT_NO_FATAL_FAILURE(connectSim(options));
    Run run = send(makeJob(50 * 1024));
    waitForProgress(2);
    test::TqStatusFixture::set(TqHelper::deviceState, S::DEVICE_STATE_IDLE);
    auto query = model->sendCommand(CommandType::QUERY_DEVICE_INFO);
    EXPECT_TRUE(query.isFinished());
    EXPECT_EQ(TqHelper::deviceState, S::DEVICE_STATE_ENGRAVE);
    EXPECT_EQ(resultOf(run).outcome, SendFileResult::completed);
}

// Firmware upgrade.

class FirmwareUpgrade : public SimFixture {};

TEST_F(FirmwareUpgrade, SendsTheImageInCheckedPackets) {
    ASSERT_NO_FATAL_FAILURE(connectSim());
    // A finished job's callback must not hear the upgrade's "end".
    int jobCalls = 0;
    auto job = model->sendFile(writeFile("job.nc", "G90\nG1 X1\n"), [&](double) { ++jobCalls; });
    ASSERT_TRUE(finishes(job));
    ASSERT_EQ(job.result().outcome, SendFileResult::completed);

    QByteArray image(10000, '\0');
    for (int i = 0; i < image.size(); ++i) image[i] = char((i * 31 + 7) & 0xFF);
    QList<double> progress;
    auto upgrade = model->upgradeFirmware(writeFile("fw.bin", image), [&](double v) { progress << v; });
    ASSERT_TRUE(finishes(upgrade));
    EXPECT_NO_THROW(upgrade.waitForFinished());
    EXPECT_EQ(progress, (QList<double>{0.4094, 0.8188, 1.0}));
    EXPECT_TRUE(sim->firmwareComplete());
    EXPECT_EQ(sim->firmwareChecksumErrors(), 0);
    const auto received = sim->firmwareImage();
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(received.data()), qsizetype(received.size())), image);
    const auto lines = sim->lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "M10003"), lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "M1 E10000"), lines.end());
    EXPECT_TRUE(waitUntil([&] { return !transport->isUpgrading; }));
    EXPECT_EQ(jobCalls, 1);
}

TEST_F(FirmwareUpgrade, EveryOtherWriteIsRefusedUntilItEnds) {
    ASSERT_NO_FATAL_FAILURE(connectSim());
    QByteArray image(10000, '\0');
    for (int i = 0; i < image.size(); ++i) image[i] = char((i * 13 + 5) & 0xFF);
    const QString jobPath = writeFile("job.nc", "G90\nG1 X1\n");
    QStringList refused;
    // Each way another screen could write, tried once the request is out and once mid-image.
    auto tryEveryWrite = [&](const QString& when) {
        try {
            transport->writeData(model->deviceInfo(), "@\n");
        } catch (const RException&) {
            refused << when + QStringLiteral(" write");
        }
        for (const CommandType command :
             {CommandType::QUERY_DEVICE_INFO, CommandType::ACTION_ENGRAVE_RESET}) {
            auto future = model->sendCommand(command);
            try {
                if (future.isFinished()) future.waitForFinished();
            } catch (const RException&) {
                refused << when + QStringLiteral(" ") + toString(command);
            }
        }
        auto job = model->sendFile(jobPath, {});
        try {
            if (job.isFinished()) job.waitForFinished();
        } catch (const RException&) {
            refused << when + QStringLiteral(" job");
        }
    };
    bool triedMidImage = false;
    auto upgrade = model->upgradeFirmware(writeFile("fw.bin", image), [&](double) {
        if (!std::exchange(triedMidImage, true)) tryEveryWrite(QStringLiteral("image"));
    });
    EXPECT_TRUE(model->isUpgradingFirmware());
    tryEveryWrite(QStringLiteral("request"));
    ASSERT_TRUE(finishes(upgrade));
    EXPECT_NO_THROW(upgrade.waitForFinished());
    EXPECT_EQ(refused, (QStringList{"request CommandType.QUERY_DEVICE_INFO",
                                    "request CommandType.ACTION_ENGRAVE_RESET", "request job", "image write",
                                    "image CommandType.QUERY_DEVICE_INFO",
                                    "image CommandType.ACTION_ENGRAVE_RESET", "image job"}));
    EXPECT_FALSE(model->isResetExpected);
    EXPECT_EQ(sim->firmwareChecksumErrors(), 0);
    const auto received = sim->firmwareImage();
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(received.data()), qsizetype(received.size())), image);
    // Afterwards the link is free again.
    EXPECT_FALSE(model->isUpgradingFirmware());
    auto query = model->sendCommand(CommandType::QUERY_DEVICE_INFO);
    ASSERT_TRUE(finishes(query));
    EXPECT_NO_THROW(query.waitForFinished());
}

TEST_F(FirmwareUpgrade, GivesUpOnAnEngraverThatDoesNotCooperate) {
    struct Case {
        const char* name;
        sim::Fault fault;
    };
    for (const Case& c :
         {Case{"never ready", sim::Fault::silence}, Case{"refuses packets", sim::Fault::errorReply}}) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(connectSim());
        sim->setFault(c.fault);
        auto upgrade = model->upgradeFirmware(writeFile("fw.bin", QByteArray(9000, 'f')), {});
        ASSERT_TRUE(finishes(upgrade));
        EXPECT_THROW(upgrade.waitForFinished(), RException);
        EXPECT_FALSE(transport->isUpgrading);
        TearDown();
        SetUp();
    }
}

}  // namespace
}  // namespace kx
