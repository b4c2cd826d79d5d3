/*
 * Runs an engraving job as a chain of clock ticks: each tick acts on the session's phase and arms
 * the next one, and phases that wait for a button arm nothing. stateDoIt_ records that the
 * one-time step of generating, sending or finished is done, so it must be false when one of them
 * begins. Assembler callbacks, the stream's result and engraver state signals arrive between ticks
 * and may move the phase themselves. Session, clock, device and assembler are held by reference
 * and must outlive the machine.
 */
#include "design/engrave/engrave_phase_machine.h"

#include <QCoreApplication>
#include <QPointer>

#include "device/device_model.h"
#include "device/tq_helper.h"
#include "foundation/log/l.h"

namespace kx {

namespace {

// Weak references, so the list handed to the session keeps no element alive.
std::vector<std::weak_ptr<ElementPainter>> weakList(const ElementList& elements) {
    return {elements.begin(), elements.end()};
}

}  // namespace

EngravePhaseMachine::EngravePhaseMachine(EngraveSession& session, EngraveClock& clock, EngraveDevice& device,
                                         EngraveJobAssembler& assembler, QString jobFilePath, int selectCount,
                                         QObject* parent)
    : QObject(parent),
      session_(session),
      clock_(clock),
      device_(device),
      assembler_(assembler),
      jobFilePath_(std::move(jobFilePath)),
      selectCount_(selectCount) {
    // The end of a job is noticed as soon as the state changes, without waiting for a tick.
    connect(&TqHelper::notifier(), &TqHelperNotifier::deviceStateChanged, this,
            &EngravePhaseMachine::onStatusChanged);
    connect(&TqHelper::notifier(), &TqHelperNotifier::sendProgressChanged, this,
            &EngravePhaseMachine::followSendProgress);
}

EngravePhaseMachine::~EngravePhaseMachine() {
    // The pending shot holds a bare this, and the clock lives on after the machine.
    clock_.stop();
}

// Call it after the session's transition: followSendProgress checks the session's phase and would
// skip the update if engraving were not set yet.
void EngravePhaseMachine::entered(EngraveType type) {
    emit phaseChanged(type);
    if (type == EngraveType::engraving) followSendProgress();
}

void EngravePhaseMachine::followSendProgress() {
    // Only while engraving: the other phases show their own progress, and a pause holds it.
    if (session_.phase() == EngraveType::engraving && stateProgress_ != TqHelper::sendProgress) {
        setProgress(TqHelper::sendProgress);
    }
}

// Signals only a real change of the number, so code that moves the phase also emits changed()
// itself.
void EngravePhaseMachine::setProgress(int progress) {
    if (progress == stateProgress_) return;
    stateProgress_ = progress;
    emit changed();
}

// Run before entering engraving, not after: entered() then takes over the engraver's progress,
// which a later reset would put back to 0.
void EngravePhaseMachine::resetPhaseFields() {
    stateDoIt_ = false;
    stateTick_ = 0;
    setProgress(0);
}

void EngravePhaseMachine::arm(int ms) {
    clock_.start(ms, [this] { tick(); });
}

void EngravePhaseMachine::runTick() {
    // A tick run out of turn replaces the pending one: there is only ever one chain.
    clock_.stop();
    tick();
}

// A joined job is already with the engraver, so it needs no selection. In the parameters phase the
// armed tick does nothing and the chain ends there.
void EngravePhaseMachine::open() {
    const EngraveType type = session_.phase();
    const bool joining = type == EngraveType::joinRunning || type == EngraveType::joinHeld;
    if (selectCount_ < 1 && !joining) {
        L::i(QStringLiteral("没有选择元素"));
        return;
    }
    if (joining) {
        session_.takeOverJoinedJob();
        entered(session_.phase());
    }
    arm(0);
}

// From parameters this begins a job; from any other phase it ends the layer. tickFinished relies
// on the second path to close a finished job.
void EngravePhaseMachine::start() {
    const EngraveType type = session_.phase();
    if (type == EngraveType::sending) device_.sendCommand(CommandType::ACTION_STOP_SEND_FILE);
    if (type == EngraveType::parameters) {
        if (selectCount_ < 1) {
            L::i(QStringLiteral("没有选择元素"));
            emit nothingSelected();
            return;
        }
        // Clearing stateDoIt_ makes the first generating tick start the assembler.
        resetPhaseFields();
        session_.startGenerating(weakList(assembler_.jobElements()));
        entered(EngraveType::generating);
        emit changed();
        arm(0);
        return;
    }
    clock_.stop();
    setProgress(0);
    session_.exit();
    entered(EngraveType::exited);
    emit jobEnded();
}

// After a transfer error the cleared stateDoIt_ lets the tick send the file again. On a pause,
// runTick cancels the pending shot and the paused phase arms none, so ticking rests until continue
// starts a new chain.
void EngravePhaseMachine::pauseOrContinue() {
    const EngraveType type = session_.phase();
    if (type == EngraveType::transferError) {
        device_.forgetJob();
        resetPhaseFields();
        session_.startSending();
        entered(EngraveType::sending);
    } else if (type == EngraveType::engraving) {
        session_.pause();
        entered(EngraveType::paused);
        device_.sendCommand(CommandType::ACTION_ENGRAVE_HOLD);
    } else {
        session_.engrave();
        entered(EngraveType::engraving);
        device_.sendCommand(CommandType::ACTION_ENGRAVE_CONTINUE);
    }
    emit changed();
    runTick();
}

// After a transfer error the layer closes at once. Otherwise the finished phase runs its usual
// course: 100 percent, the delay, then start() ends the job. A stream result that comes later is
// stored but moves nothing.
void EngravePhaseMachine::stop() {
    if (session_.phase() == EngraveType::transferError) {
        device_.forgetJob();
        clock_.stop();
        device_.sendCommand(CommandType::ACTION_ENGRAVE_RESET);
        emit closeRequested();
        return;
    }
    session_.finish();
    entered(EngraveType::finished);
    stateDoIt_ = false;
    runTick();
    device_.sendCommand(CommandType::ACTION_ENGRAVE_RESET);
}

void EngravePhaseMachine::exit() {
    const EngraveType type = session_.phase();
    // Leaving from any other phase, paused included, sends the engraver no command.
    if (type == EngraveType::sending || type == EngraveType::engraving) {
        device_.sendCommand(CommandType::ACTION_STOP_SEND_FILE);
        device_.sendCommand(CommandType::ACTION_ENGRAVE_RESET);
    }
    // Stored at once: the layer closes right after, and nothing of it runs later.
    clock_.stop();
    session_.exit();
    entered(EngraveType::exited);
    L::i(QStringLiteral("Engraving engrave Exit."));
}

void EngravePhaseMachine::tick() {
    switch (session_.phase()) {
        case EngraveType::generating:
            return tickGenerating();
        case EngraveType::sending:
            return tickSending();
        case EngraveType::engraving:
            return tickEngraving();
        case EngraveType::finished:
            return tickFinished();
        // Runs once per error and arms nothing; the phase then waits for retransmit or stop.
        case EngraveType::transferError:
            L::w(QStringLiteral("Engraving engraveFileException 文件传输异常，中止传输."));
            setProgress(0);
            device_.sendCommand(CommandType::ACTION_STOP_SEND_FILE);
            emit changed();
            return;
        case EngraveType::exited:
            L::i(QStringLiteral("Engraving engrave Exit."));
            return;
        default:
            // Paused and every other phase wait for a button.
            return;
    }
}

// The first tick starts the assembler; later ticks only wait for its callbacks to bring the
// progress to 100.
void EngravePhaseMachine::tickGenerating() {
    L::i(QStringLiteral("Engraving engraveGcode _stateProgress:%1 _stateDoIt:%2")
             .arg(stateProgress_)
             .arg(stateDoIt_));
    if (!stateDoIt_) {
        stateDoIt_ = true;
        stateTick_ = 0;
        // Callbacks may run inside assembler_.start, before the count is returned; -1 makes them
        // count blocks without dividing.
        generationCount_ = -1;
        const QPointer<EngravePhaseMachine> self(this);
        auto onDone = [self] {
            if (!self || self->session_.phase() != EngraveType::generating) return;
            ++self->stateTick_;
            // Vector blocks report while the count is not known yet.
            if (self->generationCount_ > 0) {
                // Integer division reaches 100 only with the last block: three blocks give 33, 66,
                // 100.
                self->setProgress(self->stateTick_ * 100 / self->generationCount_);
            }
        };
        auto onFailed = [self](const QString& message) {
            if (!self || self->session_.phase() != EngraveType::generating) return;
            self->clock_.stop();
            self->resetPhaseFields();
            self->session_.returnToParameters();
            self->entered(EngraveType::parameters);
            emit self->generationFailed(message);
            emit self->changed();
        };
        const int count = assembler_.start(jobFilePath_, onDone, onFailed);
        // A callback or a slot may have failed the job or deleted the machine during the call, so
        // the guard comes before any member is touched.
        if (!self || session_.phase() != EngraveType::generating) return;
        if (count < 1) {
            // The selection went away since the layer opened.
            resetPhaseFields();
            session_.returnToParameters();
            entered(EngraveType::parameters);
            emit nothingSelected();
            emit changed();
            return;
        }
        generationCount_ = count;
        // Catches up on blocks reported during start: two of four done gives 2 * 100 / 4 = 50.
        setProgress(stateTick_ * 100 / count);
    }
    if (stateProgress_ >= 100) {
        session_.startSending();
        entered(EngraveType::sending);
        // The tick armed below already runs in the sending phase and must do its one-time step.
        stateDoIt_ = false;
        setProgress(0);
    }
    arm(kGeneratingTickMs);
}

// The first tick starts the stream and the second, 45 ms later, goes on to engraving without
// waiting for the stream to end. Most streams therefore finish in the engraving phase, where
// onSendResult handles them.
void EngravePhaseMachine::tickSending() {
    if (!stateDoIt_) {
        stateDoIt_ = true;
        if (!assembler_.appendFooter(jobFilePath_)) {
            return enterTransferError(QStringLiteral("the end of the job file could not be written"));
        }
        L::i(QStringLiteral("Engraving engraveSend sendFile length:%1").arg(jobFilePath_.length()));
        ownJob_ = true;
        // A failed result left from an earlier attempt would send the next tick straight back to
        // the transfer error.
        sendResult_.reset();
        // Numbers the attempt: after a retransmit a late answer carrying 1 no longer matches
        // sendRun_ at 2 and is dropped.
        const int run = ++sendRun_;
        // The link calls this when streaming begins and when the engraver reports an end while the
        // stream runs; neither ends a phase, the result does.
        auto progress = [](double value) {
            L::i(QStringLiteral("Engraving 当前进度 nowProgress:%1").arg(int(value * 100)));
        };
        // The machine may go (its layer closed) before the stream ends; a context must outlive the
        // future, so the answer goes to the application and finds the machine through a guard.
        QPointer<EngravePhaseMachine> self(this);
        // An exception skips the then step and is turned into a failed result, so both endings
        // pass through onSendResult.
        device_.sendFile(jobFilePath_, progress)
            .then(QCoreApplication::instance(),
                  [self, run](const SendFileResult& result) {
                      if (self && run == self->sendRun_) self->onSendResult(result);
                  })
            .onFailed(QCoreApplication::instance(), [self, run](const std::exception& e) {
                if (self && run == self->sendRun_)
                    self->onSendResult({SendFileResult::failed, QString::fromUtf8(e.what())});
            });
        arm(kSendingTickMs);
        return;
    }
    const bool failed = sendResult_ && sendResult_->outcome == SendFileResult::failed;
    if (failed || TqHelper::deviceState == DeviceState::DEVICE_STATE_RESET) {
        return enterTransferError(failed ? sendResult_->error : QStringLiteral("the engraver restarted"));
    }
    resetPhaseFields();
    session_.engrave();
    entered(EngraveType::engraving);
    emit changed();
    // A very short job may be over already.
    if (engraveEnded()) return enterFinished();
    arm(kSendingTickMs);
}

void EngravePhaseMachine::tickEngraving() {
    // Returns without arming: another arm() would replace the finish delay that enterFinished has
    // just set.
    if (engraveEnded()) return enterFinished();
    ++stateTick_;
    // Every 15 ticks of 100 ms, so about every 1.5 seconds.
    if (stateTick_ % kQueryEveryTicks == 0) device_.sendCommand(CommandType::QUERY_DEVICE_INFO);
    arm(kEngravingTickMs);
}

// The first pass shows 100 percent and waits two seconds; the second calls start(), which exits
// the session and emits jobEnded.
void EngravePhaseMachine::tickFinished() {
    if (!stateDoIt_) {
        stateDoIt_ = true;
        setProgress(100);
        device_.clearJobProgress();
        emit changed();
        arm(kFinishDelayMs);
        return;
    }
    L::i(QStringLiteral("Engraving engraveEnd 关闭窗口并显示结束窗口"));
    device_.sendCommand(CommandType::QUERY_DEVICE_INFO);
    start();
}

// An idle engraver alone proves nothing, since it may be idle before the first lines reach it. For
// a joined job stateTick_ counts engraving ticks, not idle ones, and must reach 21, about two
// seconds.
bool EngravePhaseMachine::engraveEnded() const {
    if (TqHelper::deviceState != DeviceState::DEVICE_STATE_IDLE) return false;
    // Our own stream ends with its result; the engraver then burns what it holds until idle.
    if (ownJob_) return sendResult_ && sendResult_->outcome != SendFileResult::failed;
    // A joined job has no result here: a link that no longer streams and an engraver idle for
    // a while end it.
    return !device_.isSending() && stateTick_ > kIdleTicksBeforeEnd;
}

// The phase moves first, so a state signal raised meanwhile finds it no longer engraving and
// cannot finish the job twice.
void EngravePhaseMachine::enterFinished() {
    session_.finish();
    entered(EngraveType::finished);
    setProgress(100);
    stateDoIt_ = false;
    runTick();
}

void EngravePhaseMachine::enterTransferError(const QString& message) {
    L::e(QStringLiteral("Engraving 文件传输失败: ") + message);
    resetPhaseFields();
    session_.failTransfer();
    entered(EngraveType::transferError);
    emit transferFailed(message);
    // Drops the pending tick of the old phase and runs the error tick, which tells the engraver to
    // stop receiving.
    runTick();
}

void EngravePhaseMachine::onSendResult(const SendFileResult& result) {
    // Kept before the phase check: a stream completed during a pause is still known when engraving
    // continues, and engraveEnded() needs it.
    sendResult_ = result;
    L::i(QStringLiteral("Engraving sendFile result:%1 %2").arg(int(result.outcome)).arg(result.error));
    const EngraveType type = session_.phase();
    if (type != EngraveType::sending && type != EngraveType::engraving && type != EngraveType::paused) return;
    // Applies while paused too, so a broken stream shows without waiting for continue.
    if (result.outcome == SendFileResult::failed) return enterTransferError(result.error);
    // Every line is with the engraver; ask where it stands rather than trust an older report.
    if (result.outcome == SendFileResult::completed) device_.sendCommand(CommandType::QUERY_DEVICE_INFO);
    if (session_.phase() == EngraveType::engraving && engraveEnded()) enterFinished();
}

void EngravePhaseMachine::onStatusChanged() {
    if (session_.phase() == EngraveType::engraving && engraveEnded()) enterFinished();
}

}  // namespace kx
