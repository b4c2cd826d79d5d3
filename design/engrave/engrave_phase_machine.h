#pragma once

#include <QFuture>
#include <QObject>
#include <QString>
#include <optional>

#include "design/engrave/engrave_clock.h"
#include "design/engrave/engrave_device.h"
#include "design/engrave/engrave_session.h"
#include "design/engrave/engrave_type.h"
#include "design/engrave/job_gcode_assembler.h"

namespace kx {

// The phases of one engraving job, from the parameters to the end, without any widget. The phase
// moves through the session's transitions; one clock drives the ticks; the job file is written by
// the assembler and streamed by the device. While engraving, the progress follows the engraver's
// sendProgress. The end of a stream is taken from its result and the engraver's state, never from
// a progress value.
class EngravePhaseMachine : public QObject {
    Q_OBJECT
public:
    static constexpr int kGeneratingTickMs = 100;
    static constexpr int kSendingTickMs = 45;
    static constexpr int kEngravingTickMs = 100;
    static constexpr int kFinishDelayMs = 2000;
    // Ticks a joined job waits before an idle engraver counts as done.
    static constexpr int kIdleTicksBeforeEnd = 20;
    static constexpr int kQueryEveryTicks = 15;

    EngravePhaseMachine(EngraveSession& session, EngraveClock& clock, EngraveDevice& device,
                        EngraveJobAssembler& assembler, QString jobFilePath, int selectCount,
                        QObject* parent = nullptr);
    ~EngravePhaseMachine() override;

    EngraveType engraveType() const { return session_.phase(); }
    int stateProgress() const { return stateProgress_; }
    int stateTick() const { return stateTick_; }
    const QString& jobFilePath() const { return jobFilePath_; }

    // Opening: joins a running or held job, or waits for start; nothing ticks without a selection.
    void open();
    // The start button, and the end of a finished job.
    void start();
    // Pause in the engraving phase, retransmit after a transfer error, continue otherwise.
    void pauseOrContinue();
    void stop();
    // The back button; the layer closes right after.
    void exit();

signals:
    // The phase or the progress changed; views refresh.
    void changed();
    void phaseChanged(kx::EngraveType engraveType);
    // The job is over: the layer closes and the finished layer opens.
    void jobEnded();
    // Stop after a transfer error: the layer closes.
    void closeRequested();
    // Start was pressed with nothing selected.
    void nothingSelected();
    // The job file could not be written whole; nothing was sent.
    void generationFailed(const QString& message);
    // The stream could not be started or failed.
    void transferFailed(const QString& message);

private:
    // After each transition: observers hear of the phase, and engraving takes the progress as
    // it stands.
    void entered(EngraveType type);
    void followSendProgress();
    void runTick();
    void tick();
    void arm(int ms);
    void tickGenerating();
    void tickSending();
    void tickEngraving();
    void tickFinished();
    void enterFinished();
    void enterTransferError(const QString& message);
    void onSendResult(const SendFileResult& result);
    void onStatusChanged();
    bool engraveEnded() const;
    void resetPhaseFields();
    void setProgress(int progress);

    EngraveSession& session_;
    EngraveClock& clock_;
    EngraveDevice& device_;
    EngraveJobAssembler& assembler_;
    QString jobFilePath_;
    int selectCount_;

    int stateProgress_ = 0;
    bool stateDoIt_ = false;
    int stateTick_ = 0;
    int generationCount_ = 0;
    // Our own stream in this layer and how it ended; none while it runs or without one.
    bool ownJob_ = false;
    int sendRun_ = 0;
    std::optional<SendFileResult> sendResult_;
};

}  // namespace kx
