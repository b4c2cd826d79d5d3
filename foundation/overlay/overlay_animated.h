#pragma once

#include <QEasingCurve>
#include <QVariantAnimation>
#include <QWidget>
#include <functional>

#include "foundation/nav/timer_source.h"

namespace kx {

class OverlayManage;

enum class OverlayAnimate { topSlide, opacity, bottomSlide, scale };
enum class OverlayPosition { center, top, bottom };

// One animated entry over the window: 300 ms in, shown for its display duration (0: until
// hidden), 300 ms out, then it leaves the configuration's registry and deletes itself. The
// builder is called with the curved progress on every step, so it can place or fade its content.
class OverlayAnimated : public QWidget {
    Q_OBJECT
public:
    using Builder = std::function<void(OverlayAnimated* entry, double progress)>;
    static constexpr int animationDuration = 300;

    OverlayAnimated(QString key, int displayDuration, QEasingCurve curve, Builder builder,
                    TimerSource& timers = defaultTimerSource());
    ~OverlayAnimated() override;

    const QString& key() const { return key_; }
    int displayDuration() const { return displayDuration_; }
    // The curved progress, 0 to 1.
    double progress() const;
    bool isDismissed() const { return dismissed_; }
    bool isRemoved() const { return removed_; }

    // Plays the way in (again) from where the animation stands and calls off a pending auto-hide.
    void showAnimated();
    // Plays the way out, after the way in has finished when it is still running.
    void hideAnimated();
    // Leaves the registry and the window at once; only the first call counts.
    void dismiss();

signals:
    void progressChanged(double progress);
    void dismissed();

private:
    void onFinished();

    QString key_;
    int displayDuration_;
    QEasingCurve curve_;
    Builder builder_;
    TimerSource* timers_;
    QVariantAnimation animation_;
    TimerHandle autoHide_;
    bool hideAfterShow_ = false;
    bool removed_ = false;
    bool dismissed_ = false;
    // The registry that holds the entry under its key, which it leaves when dismissed.
    OverlayManage* registry_ = nullptr;
    friend class OverlayManage;
};

}  // namespace kx
