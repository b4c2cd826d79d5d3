#include "design/engrave/engrave_phase_machine.h"

#include <QPointer>

#include "design/engrave/engrave_phase.h"
#include "device/device_model.h"
#include "device/tq_helper.h"
#include "foundation/log/l.h"

namespace kx {

using namespace EngraveType;

EngravePhaseMachine::EngravePhaseMachine(EngraveClock& clock, EngraveDevice& device,
                                         EngraveJobAssembler& assembler, QString jobFilePath, int selectCount,
                                         QObject* parent)
    : QObject(parent),
      clock_(clock),
      device_(device),
      assembler_(assembler),
      jobFilePath_(std::move(jobFilePath)),
      selectCount_(selectCount) {
    connect(&TqHelper::notifier(), &TqHelperNotifier::deviceStateChanged, this,
            &EngravePhaseMachine::onStatusChanged);
}

EngravePhaseMachine::~EngravePhaseMachine() {
    clock_.stop();
}

void EngravePhaseMachine::store(int type) {
    EngravePhase::set(type);
    emit phaseChanged(type);
}

void EngravePhaseMachine::setProgress(int progress) {
    if (progress == stateProgress_) return;
    stateProgress_ = progress;
    emit changed();
}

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

void EngravePhaseMachine::open() {
    const int type = EngravePhase::current();
    if (selectCount_ < 1 && type != joinRunning && type != joinHeld) {
        L::i(QStringLiteral("没有选择元素"));
        return;
    }
    if (type == joinRunning) store(engraving);
    if (type == joinHeld) store(paused);
    arm(0);
}

void EngravePhaseMachine::start() {
    const int type = EngravePhase::current();
    if (type == sending) device_.sendCommand(CommandType::ACTION_STOP_SEND_FILE);
    if (type == parameters) {
        if (selectCount_ < 1) {
            L::i(QStringLiteral("没有选择元素"));
            emit nothingSelected();
            return;
        }
        resetPhaseFields();
        store(generating);
        emit changed();
        arm(0);
        return;
    }
    clock_.stop();
    setProgress(0);
    store(exited);
    emit jobEnded();
}

void EngravePhaseMachine::pauseOrContinue() {
    const int type = EngravePhase::current();
    if (type == transferError) {
        DeviceModel::markIdle();
        resetPhaseFields();
        store(sending);
    } else if (type == engraving) {
        store(paused);
        device_.sendCommand(CommandType::ACTION_ENGRAVE_HOLD);
    } else {
        store(engraving);
        device_.sendCommand(CommandType::ACTION_ENGRAVE_CONTINUE);
    }
    emit changed();
    runTick();
}

void EngravePhaseMachine::stop() {
    if (EngravePhase::current() == transferError) {
        DeviceModel::markIdle();
        clock_.stop();
        device_.sendCommand(CommandType::ACTION_ENGRAVE_RESET);
        emit closeRequested();
        return;
    }
    store(finished);
    stateDoIt_ = false;
    runTick();
    device_.sendCommand(CommandType::ACTION_ENGRAVE_RESET);
}

void EngravePhaseMachine::exit() {
    const int type = EngravePhase::current();
    if (type == sending || type == engraving) {
        device_.sendCommand(CommandType::ACTION_STOP_SEND_FILE);
        device_.sendCommand(CommandType::ACTION_ENGRAVE_RESET);
    }
    // Stored at once: the layer closes right after, and nothing of it runs later.
    clock_.stop();
    store(exited);
    L::i(QStringLiteral("Engraving engrave Exit."));
}

void EngravePhaseMachine::tick() {
    switch (EngravePhase::current()) {
        case generating:
            return tickGenerating();
        case sending:
            return tickSending();
        case engraving:
            return tickEngraving();
        case finished:
            return tickFinished();
        case transferError:
            L::w(QStringLiteral("Engraving engraveFileException 文件传输异常，中止传输."));
            setProgress(0);
            device_.sendCommand(CommandType::ACTION_STOP_SEND_FILE);
            emit changed();
            return;
        case exited:
            L::i(QStringLiteral("Engraving engrave Exit."));
            return;
        default:
            // Paused and every other phase wait for a button.
            return;
    }
}

void EngravePhaseMachine::tickGenerating() {
    L::i(QStringLiteral("Engraving engraveGcode _stateProgress:%1 _stateDoIt:%2")
             .arg(stateProgress_)
             .arg(stateDoIt_));
    if (!stateDoIt_) {
        stateDoIt_ = true;
        stateTick_ = 0;
        generationCount_ = -1;
        const QPointer<EngravePhaseMachine> self(this);
        auto onDone = [self] {
            if (!self || EngravePhase::current() != generating) return;
            ++self->stateTick_;
            // Vector blocks report while the count is not known yet.
            if (self->generationCount_ > 0) {
                self->setProgress(self->stateTick_ * 100 / self->generationCount_);
            }
        };
        auto onFailed = [self](const QString& message) {
            if (!self || EngravePhase::current() != generating) return;
            self->clock_.stop();
            self->resetPhaseFields();
            self->store(parameters);
            emit self->generationFailed(message);
            emit self->changed();
        };
        const int count = assembler_.start(jobFilePath_, onDone, onFailed);
        if (!self || EngravePhase::current() != generating) return;
        if (count < 1) {
            // The selection went away since the layer opened.
            resetPhaseFields();
            store(parameters);
            emit nothingSelected();
            emit changed();
            return;
        }
        generationCount_ = count;
        setProgress(stateTick_ * 100 / count);
    }
    if (stateProgress_ >= 100) {
        store(sending);
        stateDoIt_ = false;
        setProgress(0);
    }
    arm(kGeneratingTickMs);
}

void EngravePhaseMachine::tickSending() {
    if (!stateDoIt_) {
        stateDoIt_ = true;
        if (!assembler_.appendFooter(jobFilePath_)) {
            return enterTransferError(QStringLiteral("the end of the job file could not be written"));
        }
        L::i(QStringLiteral("Engraving engraveSend sendFile length:%1").arg(jobFilePath_.length()));
        DeviceModel::setSendProgress(0);
        ownJob_ = true;
        sendResult_.reset();
        const int run = ++sendRun_;
        // The link calls this when streaming begins and when the engraver reports an end while the
        // stream runs; neither ends a phase, the result does.
        auto progress = [](double value) {
            L::i(QStringLiteral("Engraving 当前进度 nowProgress:%1").arg(int(value * 100)));
        };
        device_.sendFile(jobFilePath_, progress)
            .then(this,
                  [this, run](const SendFileResult& result) {
                      if (run == sendRun_) onSendResult(result);
                  })
            .onFailed(this, [this, run](const std::exception& e) {
                if (run == sendRun_) onSendResult({SendFileResult::failed, QString::fromUtf8(e.what())});
            });
        arm(kSendingTickMs);
        return;
    }
    const bool failed = sendResult_ && sendResult_->outcome == SendFileResult::failed;
    if (failed || TqHelper::deviceState == DeviceState::DEVICE_STATE_RESET) {
        return enterTransferError(failed ? sendResult_->error : QStringLiteral("the engraver restarted"));
    }
    store(engraving);
    resetPhaseFields();
    emit changed();
    if (engraveEnded()) return enterFinished();
    arm(kSendingTickMs);
}

void EngravePhaseMachine::tickEngraving() {
    if (stateProgress_ != TqHelper::sendProgress) setProgress(TqHelper::sendProgress);
    if (engraveEnded()) return enterFinished();
    ++stateTick_;
    if (stateTick_ % kQueryEveryTicks == 0) device_.sendCommand(CommandType::QUERY_DEVICE_INFO);
    arm(kEngravingTickMs);
}

void EngravePhaseMachine::tickFinished() {
    if (!stateDoIt_) {
        stateDoIt_ = true;
        setProgress(100);
        DeviceModel::setSendProgress(0);
        emit changed();
        arm(kFinishDelayMs);
        return;
    }
    L::i(QStringLiteral("Engraving engraveEnd 关闭窗口并显示结束窗口"));
    device_.sendCommand(CommandType::QUERY_DEVICE_INFO);
    start();
}

bool EngravePhaseMachine::engraveEnded() const {
    if (TqHelper::deviceState != DeviceState::DEVICE_STATE_IDLE) return false;
    // Our own stream ends with its result; the engraver then burns what it holds until idle.
    if (ownJob_) return sendResult_ && sendResult_->outcome != SendFileResult::failed;
    // A joined job has no result here: a link that no longer streams and an engraver idle for
    // a while end it.
    return !device_.isSending() && stateTick_ > kIdleTicksBeforeEnd;
}

void EngravePhaseMachine::enterFinished() {
    store(finished);
    DeviceModel::setSendProgress(100);
    setProgress(100);
    stateDoIt_ = false;
    runTick();
}

void EngravePhaseMachine::enterTransferError(const QString& message) {
    L::e(QStringLiteral("Engraving 文件传输失败: ") + message);
    resetPhaseFields();
    store(transferError);
    emit transferFailed(message);
    runTick();
}

void EngravePhaseMachine::onSendResult(const SendFileResult& result) {
    sendResult_ = result;
    L::i(QStringLiteral("Engraving sendFile result:%1 %2").arg(int(result.outcome)).arg(result.error));
    const int type = EngravePhase::current();
    if (type != sending && type != engraving && type != paused) return;
    if (result.outcome == SendFileResult::failed) return enterTransferError(result.error);
    // Every line is with the engraver; ask where it stands rather than trust an older report.
    if (result.outcome == SendFileResult::completed) device_.sendCommand(CommandType::QUERY_DEVICE_INFO);
    if (EngravePhase::current() == engraving && engraveEnded()) enterFinished();
}

void EngravePhaseMachine::onStatusChanged() {
    if (EngravePhase::current() == engraving && engraveEnded()) enterFinished();
}

}  // namespace kx
