#pragma once

namespace kx {

// Puts the content panels into the design frame's slots: the basics bar with the chrome's edit,
// layer and setting buttons, the property rows, the layer panel, the setting sheet and the
// add-text dialog of a double-tapped text. The application calls it once at start-up.
void installContentSlots();

}  // namespace kx
