#pragma once

#include <functional>

namespace kx {

// What unit conversions and frame-step scaling read from the display, afresh at every call so a
// window moved to another screen takes effect at once. Tests and the application may replace
// the sources; an empty function restores the default, which reads the application's first
// visible window (else the primary screen), and 1.0 and 60 Hz without one.
namespace DisplayMetrics {

using Source = std::function<double()>;

double devicePixelRatio();
double refreshRate();

void setDevicePixelRatioSource(Source source);
void setRefreshRateSource(Source source);

}  // namespace DisplayMetrics

}  // namespace kx
