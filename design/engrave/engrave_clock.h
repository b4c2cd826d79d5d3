#pragma once

#include <QTimer>
#include <QtGlobal>
#include <functional>

namespace kx {

// The one timer that drives the engraving flow. Starting it again replaces the pending shot, so
// the flow never runs two tick chains at once.
class EngraveClock {
public:
    virtual ~EngraveClock() = default;

    virtual void start(int ms, std::function<void()> onTimeout) = 0;
    virtual void stop() = 0;
    virtual bool isActive() const = 0;
    virtual qint64 nowMs() const = 0;
};

// The clock of the running program: a single-shot QTimer owned by the clock, so a shot never
// outlives it.
class QtEngraveClock : public EngraveClock {
public:
    QtEngraveClock();

    void start(int ms, std::function<void()> onTimeout) override;
    void stop() override;
    bool isActive() const override { return timer_.isActive(); }
    qint64 nowMs() const override;

private:
    QTimer timer_;
    std::function<void()> onTimeout_;
};

}  // namespace kx
