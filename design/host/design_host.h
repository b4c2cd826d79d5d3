#pragma once

#include "design/host/design_dialogs.h"
#include "design/host/design_engraver_link.h"
#include "design/host/design_panels.h"

namespace kx {

// Everything the design page reaches beyond its canvas, in the three pieces a screen may need:
// the panels its layout builds, the dialogs its screens open and the engraver. The page is made
// with the whole; every other screen takes only the piece it uses. The pieces outlive the page.
struct DesignHost {
    DesignPanels& panels;
    DesignDialogs& dialogs;
    DesignEngraverLink& engraver;
};

}  // namespace kx
