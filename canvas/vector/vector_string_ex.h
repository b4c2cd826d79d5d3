#pragma once

#include <QStringView>

namespace kx::VectorStringEx {

// G-code names its units or distance mode somewhere (upper case "G90", "G91", "G20" or "G21").
bool isGCodeContent(QStringView text);
// Any text holding a closing svg tag, whether or not the rest is valid.
bool isSvgContent(QStringView text);

}  // namespace kx::VectorStringEx
