#pragma once

#include <QObject>
#include <QString>
#include <QtGlobal>
#include <memory>
#include <vector>

#include "design/engrave/engrave_type.h"

namespace kx {

class ElementPainter;

// One engraving job as the design page knows it: its phase, when it started and the elements it
// was written from. It outlives the design page, so a job left running is joined again from a new
// page. The phase is kept under "engraveType" in the key-value store, where it outlives the
// process; the session is the one writer of that key, and it announces every change.
class EngraveSession : public QObject {
    Q_OBJECT
public:
    explicit EngraveSession(QObject* parent = nullptr);

    // The phase now: as stored when the store was opened, then as last changed.
    EngraveType phase() const;
    // When the current job's engraving layer was opened for a new job, in milliseconds since the
    // epoch; the finished layer shows the time since.
    qint64 engraveStartTime() const { return engraveStartTime_; }
    // The elements the job was written from; those still alive.
    const std::vector<std::weak_ptr<ElementPainter>>& jobElements() const { return jobElements_; }

    // The transitions. Each stores its phase; observers hear of it only when the phase differs.
    // The engraving layer opens for a new job: the parameters show, and the job's time starts.
    void openNewJob(qint64 nowMs);
    // The engraving layer opens over a job the engraver already runs or holds.
    void joinRunningJob();
    void joinHeldJob();
    // The opened layer takes over a joined job as engraving or paused; other phases stay.
    void takeOverJoinedJob();
    // Start: the job file is written from the elements.
    void startGenerating(std::vector<std::weak_ptr<ElementPainter>> elements);
    // The job file could not be written, or there was nothing to write: back to the parameters.
    void returnToParameters();
    // The file is written (or is sent again after a transfer error): it streams to the engraver.
    void startSending();
    // The stream is under way, or a paused job continues.
    void engrave();
    void pause();
    // The engraver is done, or the user stopped it.
    void finish();
    void failTransfer();
    // The layer is left, or the job ended and the finished layer takes over.
    void exit();

signals:
    void phaseChanged(kx::EngraveType phase);

private:
    void store(EngraveType phase);
    void loadFromStore() const;

    mutable EngraveType phase_ = EngraveType::none;
    // The store the phase was read from; another one (a test's fresh folder) is read anew.
    mutable QString loadedFrom_;
    mutable bool loaded_ = false;
    qint64 engraveStartTime_ = 0;
    std::vector<std::weak_ptr<ElementPainter>> jobElements_;
};

}  // namespace kx
