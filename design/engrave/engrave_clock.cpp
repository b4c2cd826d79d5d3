#include "design/engrave/engrave_clock.h"

#include <QDateTime>

namespace kx {

QtEngraveClock::QtEngraveClock() {
    timer_.setSingleShot(true);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
        // The callback may start the timer again with a new callback.
        auto callback = std::move(onTimeout_);
        onTimeout_ = nullptr;
        if (callback) callback();
    });
}

void QtEngraveClock::start(int ms, std::function<void()> onTimeout) {
    onTimeout_ = std::move(onTimeout);
    timer_.start(ms);
}

void QtEngraveClock::stop() {
    timer_.stop();
    onTimeout_ = nullptr;
}

qint64 QtEngraveClock::nowMs() const {
    return QDateTime::currentMSecsSinceEpoch();
}

}  // namespace kx
