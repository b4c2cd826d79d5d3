#pragma once

#include "app/shell_hooks.h"

namespace kx {

// The real design page for a request from the home page.
ShellHooks::CreationPageFactory designCreationPageFactory();

// Fills the design page's slots and the shell's creation-page hook with the real screens, so the
// design frame, its panels, the engraving flow and the connect screen meet. Idempotent.
void wireDesignScreens();

}  // namespace kx
