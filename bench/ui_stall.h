// The longest the UI thread goes without turning its event loop: the largest gap between two
// timeouts of a 5 ms timer, counted from a chosen moment on.
#pragma once

#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>

namespace kxbench {

class UiStallWatch {
public:
    UiStallWatch() {
        clock_.start();
        QObject::connect(&ticker_, &QTimer::timeout, [this] {
            const qint64 now = clock_.elapsed();
            maxGap_ = std::max(maxGap_, now - lastTick_);
            lastTick_ = now;
        });
        ticker_.start(5);
    }

    qint64 now() const { return clock_.elapsed(); }
    // Forgets the gaps so far; a gap running now counts only from this moment.
    void restart() {
        lastTick_ = clock_.elapsed();
        maxGap_ = 0;
    }
    // The longest gap since the last restart, the one running now included.
    qint64 maxGap() const { return std::max(maxGap_, clock_.elapsed() - lastTick_); }
    // The same without the gap running now.
    qint64 closedGap() const { return maxGap_; }
    void stop() { ticker_.stop(); }

private:
    QElapsedTimer clock_;
    QTimer ticker_;
    qint64 lastTick_ = 0;
    qint64 maxGap_ = 0;
};

}  // namespace kxbench
