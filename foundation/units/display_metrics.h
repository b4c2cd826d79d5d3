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

// How often devicePixelRatio() asked the source or the windows on this thread, pins aside; for
// tests that count what one action costs.
int unpinnedRatioReads();

// Work on a worker thread must not read the windows, which belong to the UI thread: for the life
// of this object, conversions on the thread that made it use the ratio taken on the UI thread
// before the work left it.
//
// Made without a ratio, it pins what the display says now, or what an outer pin on this thread
// already holds: one user action on the canvas converts thousands of values, and walking the
// windows for each of them stalled it.
class PinnedRatio {
public:
    PinnedRatio();
    explicit PinnedRatio(double ratio);
    ~PinnedRatio();
    PinnedRatio(const PinnedRatio&) = delete;
    PinnedRatio& operator=(const PinnedRatio&) = delete;

private:
    double previous_;
};

}  // namespace DisplayMetrics

}  // namespace kx
