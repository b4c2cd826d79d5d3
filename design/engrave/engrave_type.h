#pragma once

#include <QtGlobal>
#include <memory>
#include <vector>

namespace kx {

// The engraving flow's phase, kept in the key-value store under "engraveType" so that every
// screen of the workspace sees the same phase.
namespace EngraveType {
inline constexpr int parameters = 20009;
inline constexpr int generating = 20010;
inline constexpr int sending = 20011;
inline constexpr int engraving = 20012;
inline constexpr int paused = 20013;
inline constexpr int finished = 20014;
inline constexpr int transferError = 20015;
// Opening the layer over a job the engraver already runs or holds.
inline constexpr int joinRunning = 20017;
inline constexpr int joinHeld = 20018;
inline constexpr int exited = 20099;

int read();
void write(int type);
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
