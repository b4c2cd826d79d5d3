#pragma once

namespace kx {

// Fills the design page's slots and the shell's creation-page hook with the real screens, so the
// design frame, its panels, the engraving flow and the connect screen meet. Idempotent.
void wireDesignScreens();

}  // namespace kx
