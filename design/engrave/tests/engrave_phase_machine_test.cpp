/*
 * Drives the engraving flow through whole jobs and compares what it does with an expected list of
 * timed lines. The fixture stores a phase, builds a session and a machine over the fakes, and
 * turns signals and device commands into one trace, so the order between them is checked too.
 * Tests move the flow in three ways: by advancing the virtual clock, by calling the writer's and
 * stream's callbacks, and by setting the engraver's reported status. Times in the expected lines
 * are virtual milliseconds since the fixture was created.
 */
#include "design/engrave/engrave_phase_machine.h"

#include <gtest/gtest.h>

#include <QHash>

#include "design/engrave/tests/engrave_phase_fakes.h"
#include "design/engrave/tests/engrave_test_support.h"
#include "device/tests/tq_status_fixture.h"
#include "foundation/store/qvs_ex.h"
#include "project/product/tq_canvas_keys.h"

namespace kx {
namespace {

using enum EngraveType;

// Phases in the trace by name.
QString phaseName(EngraveType type) {
    static const QHash<EngraveType, QString> names{{parameters, "parameters"},
                                                   {generating, "generating"},
                                                   {sending, "sending"},
                                                   {engraving, "engraving"},
                                                   {paused, "paused"},
                                                   {finished, "finished"},
                                                   {transferError, "transferError"},
                                                   {joinRunning, "joinRunning"},
                                                   {joinHeld, "joinHeld"},
                                                   {exited, "exited"}};
    return names.value(type, QString::number(int(type)));
}

// The flow on a virtual clock with a fake link and writer; every phase, progress, command and
// signal goes into one trace of "time what" lines.
class EngravePhaseTrace : public test::EngraveStoreTest {
protected:
    // The phase must be in the store before the session is built, since the session gets no phase
    // argument and starts from the stored one. The clock, the trace and lastProgress carry over
    // from an earlier make() in the same test.
    void make(EngraveType stored, int selectCount) {
        // The old machine goes first because it refers to the session that is replaced below.
        machine.reset();
        QvsStringEx::qvsPut(QString::fromLatin1(TqCanvasKeys::kEngraveType), int(stored));
        session = std::make_unique<EngraveSession>();
        machine = std::make_unique<EngravePhaseMachine>(*session, clock, device, assembler,
                                                        root() + "/job.nc", selectCount);
        QObject::connect(machine.get(), &EngravePhaseMachine::phaseChanged,
                         [this](EngraveType type) { note(phaseName(type)); });
        QObject::connect(machine.get(), &EngravePhaseMachine::changed, [this] {
            // A changed signal that leaves the progress as it was adds no line, so an expected
            // trace shows a percentage once per change.
            if (machine->stateProgress() != lastProgress) {
                lastProgress = machine->stateProgress();
                note(QString::number(lastProgress) + '%');
            }
        });
        QObject::connect(machine.get(), &EngravePhaseMachine::jobEnded, [this] { note("finished layer"); });
        QObject::connect(machine.get(), &EngravePhaseMachine::closeRequested, [this] { note("close"); });
        QObject::connect(machine.get(), &EngravePhaseMachine::nothingSelected,
                         [this] { note("toast nothing selected"); });
        QObject::connect(machine.get(), &EngravePhaseMachine::generationFailed,
                         [this](const QString& m) { note("generation failed " + m); });
        QObject::connect(machine.get(), &EngravePhaseMachine::transferFailed,
                         [this](const QString& m) { note("transfer failed " + m); });
        device.onCommand = [this](const QString& name) { note(name); };
    }
    void note(const QString& what) { trace << QString::number(clock.nowMs()) + ' ' + what; }
    // The trace so far, cleared for the next step.
    QStringList take() {
        QStringList out;
        out.swap(trace);
        return out;
    }
    // From the parameters to an engraving job whose stream runs.
    void runToEngraving() {
        // Finishes all elements at 0 ms, so the tick at 100 enters sending, the one at 200 writes
        // the footer and opens the stream, and engraving begins at 245. Tests that call this on a
        // fresh fixture therefore count their times from 245.
        make(parameters, 3);
        machine->open();
        machine->start();
        clock.advance(0);
        for (int i = 0; i < 3; ++i) assembler.elementDone();
        clock.advance(100 + 100 + 45);
        ASSERT_EQ(session->phase(), engraving);
        take();
    }

    // Declared ahead of the session and the machine, so that the machine is destroyed first, while
    // the clock, device and writer it refers to still exist.
    test::VirtualClock clock;
    test::FakeEngraveDevice device;
    test::FakeAssembler assembler;
    std::unique_ptr<EngraveSession> session;
    std::unique_ptr<EngravePhaseMachine> machine;
    QStringList trace;
    int lastProgress = 0;
};

TEST_F(EngravePhaseTrace, AJobRunsFromGenerationToTheFinishedLayer) {
    make(parameters, 3);
    machine->open();
    clock.advance(0);
    machine->start();
    // Advancing by 0 runs a shot that is already due without moving the time, which is how the
    // writer gets started at 0 ms.
    clock.advance(0);
    EXPECT_EQ(take(), QStringList({"0 generating"}));
    EXPECT_EQ(assembler.starts, 1);

    for (int i = 0; i < 3; ++i) {
        assembler.elementDone();
        clock.advance(100);
    }
    // One and two of three elements give 33 and 66, so the percentage is cut off, not rounded.
    // Sending starts on the tick after the last element, and its own progress starts again at 0.
    EXPECT_EQ(take(), QStringList({"0 33%", "100 66%", "200 100%", "300 sending", "300 0%"}));

    clock.advance(100);  // the sending tick writes the end and starts the stream
    EXPECT_EQ(assembler.footers, 1);
    EXPECT_EQ(device.sentFiles, QStringList{root() + "/job.nc"});
    test::TqStatusFixture::set(TqHelper::deviceState, DeviceState::DEVICE_STATE_ENGRAVE);
    // The link calls back as the stream begins; that alone moves nothing.
    device.progress(1.0);
    clock.advance(45);
    EXPECT_EQ(take(), QStringList({"445 engraving"}));

    // Set without advancing the clock, so the 40% is stamped 445, the moment of the report.
    test::TqStatusFixture::set(TqHelper::sendProgress, 40);
    clock.advance(100);
    test::TqStatusFixture::set(TqHelper::sendProgress, 100);
    // The end of the stream makes the flow ask for the engraver's status at once, at 545, instead
    // of waiting for the next regular query.
    device.endStream(SendFileResult::completed);
    clock.advance(100);
    // Every line acknowledged, but the engraver still burns: the phase waits for it.
    // The progress follows the engraver's reports as they come.
    EXPECT_EQ(take(), QStringList({"445 40%", "545 100%", "545 QUERY_DEVICE_INFO"}));
    EXPECT_EQ(session->phase(), engraving);

    // The idle report alone ends the phase, with no tick in between. The bar already stands at
    // 100, so no percentage line follows.
    test::TqStatusFixture::set(TqHelper::deviceState, DeviceState::DEVICE_STATE_IDLE);
    EXPECT_EQ(take(), QStringList({"645 finished"}));
    // Stops one millisecond short to pin the finished phase at exactly 2000 ms: 645 + 2000 = 2645.
    clock.advance(1999);
    EXPECT_TRUE(take().isEmpty());
    clock.advance(1);
    EXPECT_EQ(take(),
              QStringList({"2645 QUERY_DEVICE_INFO", "2645 0%", "2645 exited", "2645 finished layer"}));
    EXPECT_FALSE(clock.isActive());
}

// The progress is the engraver's sendProgress as reported, taken when it changes rather than on
// a tick; a paused job holds its bar, and continuing takes the value as it stands.
TEST_F(EngravePhaseTrace, TheEngravingProgressFollowsTheReportedSendProgress) {
    runToEngraving();
    test::TqStatusFixture::set(TqHelper::deviceState, DeviceState::DEVICE_STATE_ENGRAVE);
    test::TqStatusFixture::set(TqHelper::sendProgress, 30);
    EXPECT_EQ(take(), QStringList({"245 30%"}));
    EXPECT_EQ(machine->stateProgress(), 30);

    machine->pauseOrContinue();
    // Reported while paused, so it must leave no line; the 55% appears only at 1245, after the job
    // continues.
    test::TqStatusFixture::set(TqHelper::sendProgress, 55);
    clock.advance(1000);
    EXPECT_EQ(take(), QStringList({"245 paused", "245 ACTION_ENGRAVE_HOLD"}));
    EXPECT_EQ(machine->stateProgress(), 30);

    machine->pauseOrContinue();
    EXPECT_EQ(take(), QStringList({"1245 engraving", "1245 55%", "1245 ACTION_ENGRAVE_CONTINUE"}));
    // Ticks alone move nothing.
    clock.advance(300);
    EXPECT_TRUE(take().filter("%").isEmpty());
    test::TqStatusFixture::set(TqHelper::sendProgress, 56);
    EXPECT_EQ(take(), QStringList({"1545 56%"}));
}

TEST_F(EngravePhaseTrace, TheEngravingPhaseAsksForTheStatusEveryFifteenTicks) {
    runToEngraving();
    test::TqStatusFixture::set(TqHelper::deviceState, DeviceState::DEVICE_STATE_ENGRAVE);
    // Engraving begins at 245 and its first tick comes 45 ms later, at 290. With 100 ms between
    // ticks the fifteenth falls at 1690 and the thirtieth at 3190, the last moment this advance
    // covers.
    clock.advance(45 + 100 * 29);
    const QStringList queries = take().filter("QUERY_DEVICE_INFO");
    EXPECT_EQ(queries, QStringList({"1690 QUERY_DEVICE_INFO", "3190 QUERY_DEVICE_INFO"}));
}

TEST_F(EngravePhaseTrace, ATransferGoesWrongIntoTheErrorPhaseAndRetransmitSendsTheFileAgain) {
    struct Case {
        const char* name;
        std::function<void(test::FakeEngraveDevice&)> fault;
        QStringList expected;
    };
    const Case cases[] = {
        {"engraver restarted",
         [](test::FakeEngraveDevice&) {
             test::TqStatusFixture::set(TqHelper::deviceState, DeviceState::DEVICE_STATE_RESET);
         },
         {"transferError", "transfer failed the engraver restarted", "ACTION_STOP_SEND_FILE"}},
        {"stream failed",
         [](test::FakeEngraveDevice& d) { d.endStream(SendFileResult::failed, "unplugged"); },
         {"transferError", "transfer failed unplugged", "ACTION_STOP_SEND_FILE"}},
    };
    for (const Case& c : cases) {
        // Status, writer, file list and lastProgress outlive a round, and make() does not reset
        // them; a leftover count would upset the totals checked at the end.
        test::TqStatusFixture::reset();
        assembler = {};
        device.sentFiles.clear();
        lastProgress = 0;
        make(parameters, 3);
        machine->start();
        clock.advance(0);
        for (int i = 0; i < 3; ++i) assembler.elementDone();
        clock.advance(200);  // into sending, and the stream starts
        take();
        // The stream is open but the 45 ms to engraving have not passed, so the fault hits the
        // sending phase.
        c.fault(device);
        clock.advance(45);
        QStringList got;
        // The clock runs on from case to case, so the time in front of each line is cut off before
        // comparing.
        for (const QString& line : take()) got << line.section(' ', 1);
        EXPECT_EQ(got, c.expected) << c.name;
        EXPECT_FALSE(clock.isActive()) << c.name;

        // In the error phase this call sends again: it sets the engraver's status back to idle,
        // which matters after the reported restart, then has the footer written and the file sent
        // a second time.
        machine->pauseOrContinue();  // retransmit
        EXPECT_EQ(TqHelper::deviceState, DeviceState::DEVICE_STATE_IDLE) << c.name;
        EXPECT_EQ(assembler.footers, 2) << c.name;
        EXPECT_EQ(device.sentFiles.size(), 2) << c.name;
        // Ends the flow before the next round resets the status and overwrites the writer it
        // refers to.
        machine.reset();
    }
}

TEST_F(EngravePhaseTrace, StopAfterATransferErrorClosesTheLayerAndResetsTheEngraver) {
    runToEngraving();
    device.endStream(SendFileResult::failed, "refused");
    take();
    // From the error phase, stop asks for the layer to close directly; there is no finished phase
    // and no two-second wait.
    machine->stop();
    EXPECT_EQ(take(), QStringList({"245 ACTION_ENGRAVE_RESET", "245 close"}));
}

TEST_F(EngravePhaseTrace, PauseHoldsTheEngraverAndTicksNoMoreUntilContinue) {
    runToEngraving();
    test::TqStatusFixture::set(TqHelper::deviceState, DeviceState::DEVICE_STATE_ENGRAVE);
    machine->pauseOrContinue();
    EXPECT_EQ(take(), QStringList({"245 paused", "245 ACTION_ENGRAVE_HOLD"}));
    EXPECT_FALSE(clock.isActive());
    // With no shot pending this moves only the time, which is why the next lines are stamped 5245.
    clock.advance(5000);
    machine->pauseOrContinue();
    EXPECT_EQ(take(), QStringList({"5245 engraving", "5245 ACTION_ENGRAVE_CONTINUE"}));
    EXPECT_TRUE(clock.isActive());
}

TEST_F(EngravePhaseTrace, StopWhileEngravingFinishesTheJobAndResetsTheEngraver) {
    runToEngraving();
    test::TqStatusFixture::set(TqHelper::deviceState, DeviceState::DEVICE_STATE_ENGRAVE);
    machine->stop();
    // The stream's end as stopped adds no line of its own. Unlike a completed stream, the stop
    // goes to finished at 245 although the engraver still reports engraving.
    device.endStream(SendFileResult::stopped);
    clock.advance(2000);
    EXPECT_EQ(take(),
              QStringList({"245 finished", "245 100%", "245 ACTION_ENGRAVE_RESET", "2245 QUERY_DEVICE_INFO",
                           "2245 0%", "2245 exited", "2245 finished layer"}));
}

TEST_F(EngravePhaseTrace, ExitFromEachPhaseStoresExitedAndStopsOnlyARunningTransfer) {
    struct Case {
        EngraveType phase;
        QStringList commands;
    };
    const Case cases[] = {
        {parameters, {}},
        {generating, {}},
        {sending, {"ACTION_STOP_SEND_FILE", "ACTION_ENGRAVE_RESET"}},
        {engraving, {"ACTION_STOP_SEND_FILE", "ACTION_ENGRAVE_RESET"}},
        {paused, {}},
        {finished, {}},
        {transferError, {}},
    };
    for (const Case& c : cases) {
        make(c.phase, 1);
        machine->open();
        // Leaves out whatever opening the phase sent, so the list holds the commands of exit()
        // alone.
        device.commands.clear();
        machine->exit();
        EXPECT_EQ(device.commands, c.commands) << int(c.phase);
        EXPECT_EQ(session->phase(), exited) << int(c.phase);
        EXPECT_FALSE(clock.isActive()) << int(c.phase);
        machine.reset();
    }
}

TEST_F(EngravePhaseTrace, NothingSelectedStaysOnTheParametersWithoutTicking) {
    make(parameters, 0);
    machine->open();
    EXPECT_FALSE(clock.isActive());
    machine->start();
    EXPECT_EQ(take(), QStringList({"0 toast nothing selected"}));
    EXPECT_EQ(session->phase(), parameters);
    EXPECT_FALSE(clock.isActive());
    EXPECT_EQ(assembler.starts, 0);
}

TEST_F(EngravePhaseTrace, AFailedGenerationGoesBackToTheParametersAndSendsNothing) {
    assembler.count = 2;
    make(parameters, 2);
    machine->start();
    clock.advance(0);
    assembler.elementDone();
    // Arrives with one of two elements done. The bar drops from 50% to 0 before the phase changes,
    // and the following 1000 ms must bring neither a footer nor a transfer.
    assembler.failed(QStringLiteral("the conversion failed"));
    clock.advance(1000);
    EXPECT_EQ(take(), QStringList({"0 generating", "0 50%", "0 0%", "0 parameters",
                                   "0 generation failed the conversion failed"}));
    EXPECT_TRUE(device.sentFiles.isEmpty());
    EXPECT_EQ(assembler.footers, 0);
    // A second start writes the file afresh.
    machine->start();
    clock.advance(0);
    EXPECT_EQ(assembler.starts, 2);
}

TEST_F(EngravePhaseTrace, JoiningAHeldJobOpensPausedAndAnIdleEngraverEndsItAfterTwentyTicks) {
    // Joining takes a job that already runs, so a selection count of 0 does not stop it as it
    // would on the parameters.
    make(joinHeld, 0);
    machine->open();
    clock.advance(0);
    EXPECT_EQ(take(), QStringList({"0 paused"}));
    EXPECT_FALSE(clock.isActive());

    machine->pauseOrContinue();
    clock.advance(100 * 21);
    // Here the first tick falls at 0, so the fifteenth, with its query, is at 1400. The job ends
    // at 2100 with the counter at 21, once twenty ticks have gone by.
    EXPECT_EQ(take(), QStringList({"0 engraving", "0 ACTION_ENGRAVE_CONTINUE", "1400 QUERY_DEVICE_INFO",
                                   "2100 finished", "2100 100%"}));
    EXPECT_EQ(machine->stateTick(), 21);
    clock.advance(2000);
    EXPECT_EQ(session->phase(), exited);
}

TEST_F(EngravePhaseTrace, AJoinedJobWaitsWhileTheLinkStillStreams) {
    device.sending = true;
    make(joinRunning, 0);
    machine->open();
    // Forty ticks are well past the twenty that end an idle joined job, so only the running stream
    // holds the phase. Once it stops, a single tick is enough to finish.
    clock.advance(100 * 40);
    EXPECT_EQ(session->phase(), engraving);
    device.sending = false;
    clock.advance(100);
    EXPECT_EQ(session->phase(), finished);
}

TEST_F(EngravePhaseTrace, NothingRunsAfterTheFlowIsGone) {
    runToEngraving();
    machine.reset();
    // The fake still holds the stream's promise, so its result, the restart report and the clock
    // all fire with the machine gone. The session outlives it and must keep the phase it had.
    device.endStream(SendFileResult::completed);
    test::TqStatusFixture::set(TqHelper::deviceState, DeviceState::DEVICE_STATE_RESET);
    clock.advance(10000);
    EXPECT_TRUE(take().isEmpty());
    EXPECT_EQ(session->phase(), engraving);
}

}  // namespace
}  // namespace kx
