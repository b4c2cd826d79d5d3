/*
 * Runs one entry's life on a single 0 to 1 animation, played forward to come in and backward to
 * leave. The constructor calls the builder for step 0 and starts the way in. When a run ends,
 * onFinished() starts a waiting hide, sets the auto-hide timer or, after the way out, calls
 * dismiss(), which unregisters the entry, tells listeners and schedules the deletion.
 */
#include "foundation/overlay/overlay_animated.h"

#include "foundation/overlay/overlay_manage.h"

namespace kx {

OverlayAnimated::OverlayAnimated(QString key, int displayDuration, QEasingCurve curve, Builder builder,
                                 TimerSource& timers)
    : key_(std::move(key)),
      displayDuration_(displayDuration),
      curve_(curve),
      builder_(std::move(builder)),
      timers_(&timers) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    animation_.setStartValue(0.0);
    animation_.setEndValue(1.0);
    animation_.setDuration(animationDuration);
    animation_.setCurrentTime(0);
    connect(&animation_, &QVariantAnimation::valueChanged, this, [this] {
        const double p = progress();
        if (builder_) builder_(this, p);
        emit progressChanged(p);
    });
    connect(&animation_, &QVariantAnimation::finished, this, &OverlayAnimated::onFinished);
    if (builder_) builder_(this, 0.0);
    showAnimated();
}

OverlayAnimated::~OverlayAnimated() {
    autoHide_.cancel();
    if (registry_) registry_->entryGoing(this);
}

double OverlayAnimated::progress() const {
    return curve_.valueForProgress(animation_.currentValue().toDouble());
}

void OverlayAnimated::showAnimated() {
    autoHide_.cancel();
    hideAfterShow_ = false;
    const int at = animation_.currentTime();
    animation_.stop();
    animation_.setDirection(QAbstractAnimation::Forward);
    animation_.start();
    // start() jumps to its direction's starting end, so the old position is restored afterwards:
    // caught at 120 ms on the way out, the entry needs 180 ms to come back in.
    animation_.setCurrentTime(at);
}

void OverlayAnimated::hideAnimated() {
    if (dismissed_) return;
    if (animation_.state() == QAbstractAnimation::Running &&
        animation_.direction() == QAbstractAnimation::Forward) {
        hideAfterShow_ = true;
        return;
    }
    autoHide_.cancel();
    // A way out already running goes on from where it is; a resting entry starts from the full
    // 300.
    const int at =
        animation_.state() == QAbstractAnimation::Running ? animation_.currentTime() : animationDuration;
    animation_.stop();
    animation_.setDirection(QAbstractAnimation::Backward);
    animation_.start();
    animation_.setCurrentTime(at);
}

void OverlayAnimated::onFinished() {
    if (animation_.direction() == QAbstractAnimation::Backward) {
        dismiss();
        return;
    }
    if (hideAfterShow_) {
        hideAfterShow_ = false;
        hideAnimated();
        return;
    }
    if (displayDuration_ > 0) {
        QPointer<OverlayAnimated> self(this);
        autoHide_ = timers_->start(displayDuration_, [self] {
            if (self) self->hideAnimated();
        });
    }
}

void OverlayAnimated::dismiss() {
    if (dismissed_) return;
    // Another entry may hold the key by now, and that one must stay registered.
    if (!removed_ && registry_ && registry_->overlayEntry(key_) == this) {
        registry_->removeOverlayEntry(key_);
    }
    registry_ = nullptr;
    removed_ = true;
    // Set before the signal, because the registry's listener drops entries that report themselves
    // dismissed.
    dismissed_ = true;
    autoHide_.cancel();
    hide();
    emit dismissed();
    deleteLater();
}

}  // namespace kx
