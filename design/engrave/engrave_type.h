#pragma once

namespace kx {

// The engraving flow's phases, as kept under "engraveType" in the key-value store. A stored
// number that names none of them stays what it is: it shows the default view and ticks nothing.
enum class EngraveType : int {
    // Nothing stored yet.
    none = 0,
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

}  // namespace kx
