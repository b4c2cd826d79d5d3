#pragma once

#include <QtGlobal>
#include <memory>
#include <vector>

namespace kx {

// The engraving flow's phases, as kept under "engraveType" in the key-value store. EngravePhase
// owns the phase of this process.
namespace EngraveType {
enum Phase : int {
    parameters = 20009,
    generating = 20010,
    sending = 20011,
    engraving = 20012,
    paused = 20013,
    finished = 20014,
    transferError = 20015,
    // Opening the layer over a job the engraver already runs or holds.
    joinRunning = 20017,
    joinHeld = 20018,
    exited = 20099,
};
}  // namespace EngraveType

}  // namespace kx

namespace kx {

class ElementPainter;

// When the current job's engraving layer was opened, in milliseconds since the epoch; the
// finished layer shows the time since. The elements the job was written from outlive the layer
// that wrote it, since a running job can be left and joined again from the design page.
struct EngraveSession {
    static inline qint64 engraveStartTime = 0;
    static inline std::vector<std::weak_ptr<ElementPainter>> jobElements;
};

}  // namespace kx
