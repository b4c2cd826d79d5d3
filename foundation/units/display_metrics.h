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

// Work on a worker thread must not read the windows, which belong to the UI thread: for the life
// of this object, conversions on the thread that made it use the ratio taken on the UI thread
// before the work left it.
class PinnedRatio {
public:
    explicit PinnedRatio(double ratio);
    ~PinnedRatio();
    PinnedRatio(const PinnedRatio&) = delete;
    PinnedRatio& operator=(const PinnedRatio&) = delete;

private:
    double previous_;
};

}  // namespace DisplayMetrics

}  // namespace kx
