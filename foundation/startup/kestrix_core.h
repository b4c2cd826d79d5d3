#pragma once

namespace kx {

// Points the write-file hook at the topic file logs (time-stamped lines and the 2 MiB restart for
// names ending with ".log") and sends every logger line of level 3 and above to "l.log".
void initKestrixCore();

}  // namespace kx
